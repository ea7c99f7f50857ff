#pragma once

#include <QString>

class QWidget;

namespace testing_support {

// Saves what the window shows as <name>.png in the folder named by DV_SCREENSHOTS, when set.
void saveScreenshot(QWidget& window, const QString& name);

} // namespace testing_support
