#include "common/displayloss.h"

#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList g_passedOn;

void keep(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_passedOn << message;
}

// Qt's two warnings as it ends the process for a broken display, and one of another kind.
const char* const kWarnings[] = {"The X11 connection broke: I/O error (code 1)",
                                 "The X11 connection broke (error 1). Did the X11 server die?",
                                 "QWidget::repaint: Recursive repaint detected"};

} // namespace

// The warning that Qt writes before it ends the process runs the work before the end once,
// whatever the logging rules (QT_LOGGING_RULES, a qtlogging.ini, or set in code before or after the
// watch began) say of warnings; what they silence stays silent, and holds again once the watch goes.
TEST(DisplayLossWatch, SeesTheDisplayGoWhateverTheLoggingRulesSay)
{
    struct Case
    {
        const char* rules;
        bool setWhileWatching;
        bool shown;
    };
    const Case cases[] = {
        {"", false, true},
        {"default.warning=false", false, false},
        {"*.warning=false", false, false},
        {"default.warning=false", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + (c.setWhileWatching ? ", set while watching" : ""));
        const QtMessageHandler previous = qInstallMessageHandler(keep);
        g_passedOn.clear();
        if (!c.setWhileWatching)
            QLoggingCategory::setFilterRules(QLatin1String(c.rules));
        int ends = 0;
        {
            DisplayLossWatch watch([&ends] { ++ends; });
            if (c.setWhileWatching)
                QLoggingCategory::setFilterRules(QLatin1String(c.rules));
            for (const char* warning : kWarnings)
                qWarning("%s", warning);
        }
        qWarning("after the watch");
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        EXPECT_EQ(ends, 1);
        const QStringList all{kWarnings[0], kWarnings[1], kWarnings[2], "after the watch"};
        EXPECT_EQ(g_passedOn, c.shown ? all : QStringList());
    }
}
