// The event log's boxes as the program shows them, on real message boxes, offscreen.
#include "app/prompts.h"
#include "common/shownpart.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using testing_support::TestState;

// A line of any length costs each box the part a view shows of it: the diagnostic box of a line
// written at start-up, and the box of a log that cannot be written.
TEST(AppLogBoxes, ShowABoundedPartOfALongLine)
{
    TestState t;
    WidgetPrompt prompt;
    t.state.prompt = &prompt;
    QStringList shown;
    QTimer operatorHand;
    operatorHand.setInterval(10);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->windowTitle() + QStringLiteral(": ") + box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    operatorHand.start();
    const QString text(100'000, QLatin1Char('d'));

    t.state.diags_active = true;
    t.log->Writelog(text);
    t.state.diags_active = false;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Diag RT: ") + shownText(t.log->composeLine(text)));

    t.state.appSettings.LogPath = t.sandbox.file(QStringLiteral("missing/"));
    t.log->Writelog(text);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Writelog: ") + shownText(text) + QStringLiteral("\r\n")))
        << shown[1].left(80).toStdString();
    EXPECT_LT(shown[1].size(), 4200);
}
