#include "widgetsupport.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testing_support {

void saveScreenshot(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("DV_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(name + QLatin1String(".png")));
}

} // namespace testing_support
