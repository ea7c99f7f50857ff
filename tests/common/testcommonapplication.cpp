/*
 * Checks that a window of this process is found by its whole caption, ignoring letter case,
 * whether or not it was ever shown.
 */
#include "common/ui/application.h"

#include <QWidget>

#include <gtest/gtest.h>
#include <memory>

TEST(IsAppRunning, FindsOurWindowsByCaptionInAnyLetterCaseHiddenOrNot)
{
    auto hidden = std::make_unique<QWidget>();
    hidden->setWindowTitle(QStringLiteral("frmMain"));
    QWidget shown;
    shown.setWindowTitle(QStringLiteral("Dovrane: Citrix"));
    shown.show();
    EXPECT_TRUE(cls_application().isAppRunning(QStringLiteral("DOVRANE: citrix")));
    EXPECT_TRUE(cls_application().isAppRunning(QStringLiteral("FRMMAIN")));
    EXPECT_FALSE(cls_application().isAppRunning(QStringLiteral("Dovrane")));
    // Destroying the widget is what takes its caption out of the search.
    hidden.reset();
    EXPECT_FALSE(cls_application().isAppRunning(QStringLiteral("frmMain")));
}
