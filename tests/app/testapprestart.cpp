// A client restart behind the real host window against a loopback server: the connection is
// dropped and made again, the client initialised anew, and what waited in the send queue leaves
// once, in order, after the new login; a password that was not to be remembered logs in again
// from memory.
#include "app/clientrestart.h"
#include "common/appstate.h"
#include "connection/hostwindow.h"
#include "connection/loginform.h"
#include "connection/serversocket.h"
#include "connection/ui/loginwindow.h"
#include "connectiontestkit.h"
#include "localdb/localdatabases.h"
#include "messages/msgrecord.h"
#include "messages/sendqueue.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "settings/crypto.h"
#include "settings/settingsfakes.h"
#include "startup/startup.h"
#include "startup/startupservices.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using connection_testkit::spinUntil;

namespace {

// The start-up's database steps on the local files; nothing else.
class LocalStartup final : public StartupServices
{
public:
    explicit LocalStartup(AppState& state) : m_state(state), m_databases(state) {}

    void create_language_component() override {}
    void settleCompactionLeftovers() override { m_databases.settleLeftovers(); }
    void dbMake_check_Archive_database(const QString& path) override
    {
        cls_dbmake(m_state).dbMake_check_Archive_database(path);
    }
    void dbMake_check_core_database(const QString& path) override
    {
        cls_dbmake(m_state).dbMake_check_core_database(path);
    }
    void dbMake_check_message_database(const QString& path) override
    {
        cls_dbmake(m_state).dbMake_check_message_database(path);
    }
    void database_check(const QString& path) override { cls_dbmake_system(m_state).database_check(path); }
    void db_compact_and_repair_archive() override { m_databases.db_compact_and_repair_archive(); }
    void db_compact_and_repair_core() override { m_databases.db_compact_and_repair_core(); }
    void db_compact_and_repair_messages() override { m_databases.db_compact_and_repair_messages(); }
    void db_compact_and_repair_system() override { m_databases.db_compact_and_repair_system(); }
    void purge_data(const QDateTime&) override {}
    void delete_connection_profiles() override { m_databases.delete_connection_profiles(); }
    void db_get_user_profile(const QString&, user_profile&) override {}
    void db_load_db_version() override {}
    void db_load_servers() override {}
    void start_alarm_player() override {}
    bool show_login_window() override { return true; }
    bool ending() const override { return false; }

private:
    AppState& m_state;
    LocalDatabases m_databases;
};

QString queuedLine(const char* id, const char* text)
{
    msg_record m;
    m.packet_code = "MSG";
    m.message_id = id;
    m.message_text = text;
    m.message_from = "OP01";
    m.message_to = "AA01";
    QString line;
    msg_to_packet(m, line);
    return line;
}

// The client as start-up leaves it, a loopback server that answers every login, and the host
// window, loaded and ticked by hand on the fake clock.
class AppRestart : public ::testing::Test
{
protected:
    AppRestart()
    {
        initialise();
        peer.loginAnswer = "LGT\tOP01\t\t\t2026/03/13\t10:15:09";
        recorder.servers = {connection_testkit::localServer(peer.port())};
    }

    // The sandbox has neither a server list nor a provisioned directory: start-up takes it for a
    // first run, which the client here is not.
    void initialise()
    {
        startup.initialise_client();
        state.registration_mode = false;
    }

    void load()
    {
        host = std::make_unique<HostWindow>(state, socket, recorder.services(), false);
        host->Form_Load();
    }

    bool tickUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 400; ++i) {
            if (spinUntil(condition, 20))
                return true;
            t.clock.advanceMs(HostWindow::kTickMs);
            host->tmrSystem_Timer();
        }
        return condition();
    }

    testing_support::TestState t;
    AppState& state = t.state;
    LocalStartup services{state};
    ClientStartup startup{state, services};
    connection_testkit::LoopbackPeer peer;
    connection_testkit::RecordingServices recorder;
    TcpServerSocket socket;
    std::unique_ptr<HostWindow> host;
};

} // namespace

TEST_F(AppRestart, QueuedLinesLeaveOnceInOrderAfterTheNewLogin)
{
    state.server_index = 0;
    state.login_request.user_name = "operator";
    state.login_request.password = "pw";
    load();
    ASSERT_TRUE(tickUntil([&] { return state.wsConn[0].LOGIN_STATE == LOGIN_OK; }));

    // The tick is held while the lines wait, so none leaves before the restart.
    const QStringList lines = {queuedLine("ID-1", "one"), queuedLine("ID-2", "two"),
                               queuedLine("ID-3", "three")};
    for (const QString& line : lines)
        store_pending_message(state, 0, line);
    state.msgStackQueued.push_back(QueuedMessage{"Ann", "Default", "AA01", "IN-1", "kept", "", ""});
    state.exit_requested = -1;
    host->flags().delta_ready = true;
    const qsizetype before = t.logTexts().size();

    QStringList order;
    restart_client(state, {[&] { order << "console and tray"; }, [&] { return host.get(); },
                           [&] {
                               order << "host window gone";
                               host.reset();
                           },
                           [&] {
                               order << "initialise";
                               initialise();
                           },
                           [&] {
                               order << "load";
                               load();
                           }});
    EXPECT_EQ(order, QStringList({"console and tray", "host window gone", "initialise", "load"}));
    EXPECT_EQ(state.exit_requested, 0);
    EXPECT_FALSE(host->flags().delta_ready);
    ASSERT_EQ(state.msgStackQueued.size(), 1u) << "the new host window takes over the stored messages";
    EXPECT_EQ(state.msgStackQueued[0].text, "kept");

    ASSERT_TRUE(tickUntil(
        [&] { return peer.connectionCount() == 2 && peer.packets(1).filter("MSG\t").size() == 3; }));
    // A few more ticks: nothing leaves twice.
    for (int i = 0; i < 8; ++i) {
        t.clock.advanceMs(HostWindow::kTickMs);
        host->tmrSystem_Timer();
        spinUntil([] { return false; }, 20);
    }
    QStringList sent;
    for (const QString& packet : peer.allPackets())
        if (packet.startsWith("MSG\t"))
            sent << packet;
    EXPECT_EQ(sent, lines) << "each once, in order";
    EXPECT_TRUE(peer.packets(0).filter("MSG\t").isEmpty());
    const QStringList second = peer.packets(1);
    EXPECT_TRUE(second.value(0).startsWith("LGR\toperator\t")) << second.join('|').toStdString();
    EXPECT_EQ(second.mid(second.size() - 3), lines) << "after the new login";

    const QStringList log = t.logTexts().mid(before);
    const qsizetype terminated = log.indexOf("dovrane Terminated");
    const qsizetype initialised = log.indexOf(QRegularExpression("initialise_client\\(\\) .*"));
    ASSERT_GE(terminated, 0);
    ASSERT_GE(initialised, 0);
    EXPECT_LT(terminated, initialised);
}

// "Remember Me" left clear: the settings file keeps the user name and no password, and the
// password typed logs in again from memory after the server closed the link and after a client
// restart, which reads the settings file anew.
TEST_F(AppRestart, AnUnrememberedPasswordLogsInAgainFromMemoryOnly)
{
    LoginForm form(state, recorder);
    form.Form_Load({}, {});
    LoginWindow window(form);
    QSignalSpy confirmed(&window, &LoginWindow::loginConfirmed);
    window.show();
    ASSERT_FALSE(window.findChild<QCheckBox*>("chkRememberMe")->isChecked());
    QTest::keyClicks(window.userName(), "operator");
    QTest::keyClicks(window.password(), "pw 7");
    QTest::mouseClick(window.okButton(), Qt::LeftButton);
    ASSERT_EQ(confirmed.count(), 1);
    window.hide();
    EXPECT_EQ(testing_support::iniValue(state, "loginremember"), "0");
    EXPECT_EQ(testing_support::iniValue(state, "loginpassword"), "");
    EXPECT_EQ(
        modFunctions::decrypt(*state.log, state.appSettings.crypto,
                              modFunctions::hex_to_text(testing_support::iniValue(state, "loginusername"))),
        "operator");

    const auto loggedInOn = [&](int connection) {
        tickUntil(
            [&] { return peer.connectionCount() > connection && state.wsConn[0].LOGIN_STATE == LOGIN_OK; });
        return peer.packets(connection).value(0);
    };
    const QString request = "LGR\toperator\tpw 7\t1\t2.7.1017\t0\t0";
    load();
    EXPECT_EQ(loggedInOn(0), request);
    peer.closeNewest();
    ASSERT_TRUE(spinUntil([&] { return state.wsConn[0].LOGIN_STATE != LOGIN_OK; }));
    EXPECT_EQ(loggedInOn(1), request) << "the reconnection";
    restart_client(
        state,
        {{}, [&] { return host.get(); }, [&] { host.reset(); }, [&] { initialise(); }, [&] { load(); }});
    EXPECT_EQ(loggedInOn(2), request) << "the restart";
    EXPECT_EQ(testing_support::iniValue(state, "loginpassword"), "");
}
