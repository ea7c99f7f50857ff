// What one alert costs the message database's disk with the program's console on screen: the
// alert is stored by one commit that waits for the disk; the responders the console rebuilds for
// the case it puts on show wait for none.
#include "cases/walsyncs.h"
#include "messages/codes.h"
#include "programconsole.h"
#include "support/ownclock.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace cases_test;

namespace {

// The program's console on screen over databases opened after the syncs are counted: a
// connection keeps the file system it was opened with.
struct AppAlertCommits : ::testing::Test
{
    AppAlertCommits()
    {
        p.host.setCases(p.cases);
        p.host.loadConsole();
        console().show();
        QApplication::processEvents();
    }
    ~AppAlertCommits() override { p.host.unload(); }

    frmZRVConsole& console() { return *p.host.window(); }
    QTableView* grid(const char* name) { return console().findChild<QTableView*>(name); }
    // The responders listed, each as name and I.D.
    QStringList responders()
    {
        QAbstractItemModel* rows = grid("grid_responders")->model();
        QStringList listed;
        for (int row = 0; row < rows->rowCount(); ++row)
            listed << rows->index(row, 1).data().toString() + " " + rows->index(row, 3).data().toString();
        return listed;
    }

    WalSyncs walSyncs;
    ProgramConsole p;
};

} // namespace

// A red case opened by one alert, whose team of two has no responders stored yet: its
// responders are rebuilt and listed as the case comes on show, the message database's log is
// synced once for it all, and the database is left waiting for the disk on each commit again.
TEST_F(AppAlertCommits, ARedCaseOpenedWithItsRespondersIsOneDurableCommit)
{
    p.k.addTeamMember("T001", "TM01", "Alice Able");
    p.k.addTeamMember("T001", "TM02", "Bob Baker");
    // The first commit to a log started anew syncs the log's header as well as its frames: an
    // alert before, of a case whose team has nobody, has started the log.
    msg_record before = alert("CASE-D0", MEDIA_CASE_OPENED, ALERT_RED);
    before.zrv_team_id = "T000";
    p.receive(before);
    ASSERT_TRUE(testing_support::waitForOwn(
        [&] { return p.k.t.logTexts().contains("get_case_alerts() Case CASE-D0 loaded successfully"); },
        5000));

    const int syncsBefore = walSyncs.count();
    p.receive(alert("CASE-D1", MEDIA_CASE_OPENED, ALERT_RED));
    const QStringList team{"Alice Able TM01", "Bob Baker TM02"};
    ASSERT_TRUE(testing_support::waitForOwn([&] { return responders() == team; }, 5000))
        << responders().join(", ").toStdString();
    EXPECT_EQ(walSyncs.count() - syncsBefore, 1);

    QTableView* cases = grid("grid_opencases");
    EXPECT_EQ(cases->model()->index(cases->currentIndex().row(), 3).data().toString().toStdString(),
              "CASE-D1");
    EXPECT_EQ(p.k.count(p.k.message(), "SELECT COUNT(*) FROM alertcase_responders WHERE case_id = 'CASE-D1'"),
              2);
    EXPECT_EQ(p.k.value(p.k.message(), "PRAGMA synchronous").toStdString(), "2");
}
