// The event log's boxes as the program shows them, on real message boxes, offscreen.
#include "app/appservices.h"
#include "app/prompts.h"
#include "common/shownpart.h"
#include "common/terminationsignals.h"
#include "startup/startup.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using testing_support::TestState;

namespace {

// The program's exit ends every event loop of the process, and no new one (a box's) runs until
// the application's own loop has: it runs once here, so that the next boxes wait again.
void runTheApplicationLoopOnce()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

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

// SIGTERM while a diagnostic box of a first start is up, deep inside a step: the program's exit
// closes the box, and nothing more of the step runs, neither what it would make nor a line
// after the exit's own.
TEST(AppLogBoxes, SigtermInADiagnosticsBoxEndsTheStepItCameIn)
{
    const struct
    {
        // The box the signal comes in.
        const char* box;
        // What the rest of the step would have made, if anything but log lines: a file, or a
        // table in it.
        const char* file;
        const char* table;
    } cases[] = {
        {"is_file()OpenFile FAILED ", "kv_archive.mdb", nullptr},
        {"dbMake_check_core_database() Creating New ", "kv_core_client.mdb", "actions"},
        {"db_compact_and_repair_core: START", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        TestState t;
        t.state.programFolder = qEnvironmentVariable("DV_BIN");
        WidgetPrompt prompt;
        t.state.prompt = &prompt;
        bool signalled = false;
        bool windowOpen = true;
        {
            AppServices services(t.state);
            TerminationSignals terminations;
            ASSERT_TRUE(terminations.active());
            QObject::connect(&terminations, &TerminationSignals::received,
                             [&services](int signalNumber) { services.endOnSignal(signalNumber); });

            // The operator closes each box until the chosen one; that one stays up for the signal.
            QTimer operatorHand;
            operatorHand.setInterval(10);
            QObject::connect(&operatorHand, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || signalled)
                    return;
                if (box->text().section(QLatin1Char('\t'), 1).startsWith(QLatin1String(c.box))) {
                    signalled = true;
                    ::kill(::getpid(), SIGTERM);
                    return;
                }
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
            operatorHand.start();

            ClientStartup startup(t.state, services);
            startup.Main({QStringLiteral("/-diags")}, &windowOpen);
        }
        runTheApplicationLoopOnce();
        ASSERT_TRUE(signalled);
        EXPECT_FALSE(windowOpen);
        const QStringList texts = t.logTexts();
        EXPECT_EQ(texts.mid(texts.size() - 3).join(QLatin1Char('|')).toStdString(),
                  "dovrane ending on SIGTERM|dovrane Terminated| ")
            << texts.join(QLatin1Char('\n')).toStdString();
        if (!c.file)
            continue;
        const QString file = t.state.appSettings.SysPath + QLatin1String(c.file);
        if (!c.table) {
            EXPECT_FALSE(QFileInfo::exists(file));
            continue;
        }
        SQLite::Database db(file.toStdString());
        EXPECT_FALSE(db.tableExists(c.table));
    }
}
