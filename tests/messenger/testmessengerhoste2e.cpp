// The user-tree menu's remote commands behind the real host window, received by a loopback
// alerting server: the user item's "Send Remote Command" and the location item, field by field.
#include "connection/hostwindow.h"
#include "connection/remotecommands.h"
#include "connection/serversocket.h"
#include "connectiontestkit.h"
#include "localdb/localdbfixture.h"
#include "messages/msgrecord.h"
#include "messenger/directorytrees.h"
#include "messenger/hostmessenger.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using connection_testkit::spinUntil;
using localdb::Db;

// The commands leave through the window's timer and a real socket, so nothing reaches the server
// until the test clock and timer are driven by hand. The expected fields are read back from the
// received packets, not from the sender's state.
TEST(MessengerHostE2e, RemoteCommandsFromTheUserMenuReachTheServer)
{
    localdb_test::LocalFiles f;
    AppState& state = f.state();
    // Both locations are called North, so only the location id can tell them apart; a lookup by
    // name would take in Ann as well as Bob.
    for (const auto& [id, name] : {std::pair{"L1", "North"}, std::pair{"L2", "North"}})
        f.run(Db::System, "INSERT INTO c_locations (location_id, location_name) VALUES (?, ?)", {id, name});
    for (const auto& [id, location] : {std::pair{"D1", "L1"}, std::pair{"D2", "L2"}})
        f.run(
            Db::System,
            "INSERT INTO c_departments (department_id, department_name, location_id) VALUES (?, 'Sales', ?)",
            {id, location});
    // Both users have the same two phone numbers and differ in comm_rc_2, so the number in each
    // packet shows which flag decided: 0711 for Ann, 0722 for Bob.
    for (const auto& [id, name, location, department, rc2] :
         {std::tuple{"AA01", "Ann", "L1", "D1", false}, std::tuple{"BB02", "Bob", "L2", "D2", true}})
        f.run(
            Db::System,
            "INSERT INTO c_users (public_id, account_name, profile_type, location, department, loc_request, "
            "phone_1, phone_2, comm_rc_1, comm_rc_2) VALUES (?, ?, 0, ?, ?, 'LOC?', '0711', '0722', -1, ?)",
            {id, name, location, department, rc2});
    state.lUser.public_id = "OP01";
    state.lUser.account_name = "Operator";
    state.servers.assign(1, server_record());
    state.servers[0].server_id = "01";
    state.server_index = 0;
    state.default_msg_type.message_type_text = "Normal";

    connection_testkit::LoopbackPeer peer;
    peer.loginAnswer = "LGT\tOP01\t\t\t2026/03/13\t10:15:09";
    connection_testkit::RecordingServices recorder;
    recorder.servers = {connection_testkit::localServer(peer.port())};
    state.login_request.user_name = "operator";
    state.login_request.password = "pw";
    TcpServerSocket socket;
    RemoteCommands commands(state, f.databases);
    HostMessenger messenger(state, f.access, commands, {});
    HostServices services = recorder.services();
    // The services keep a plain pointer to the local messenger. The host is declared last and so
    // destroyed first, which keeps the pointer valid for the window's whole life.
    services.messenger = &messenger;
    HostWindow host(state, socket, services, false);
    host.Form_Load();
    // Waits briefly for the condition, then advances the test clock one tick and fires the timer.
    // The 400 rounds bound the wait, so a lost packet fails the test instead of hanging it.
    const auto tickUntil = [&](const std::function<bool()>& condition) {
        for (int i = 0; i < 400; ++i) {
            if (spinUntil(condition, 20))
                return true;
            f.t.clock.advanceMs(HostWindow::kTickMs);
            host.tmrSystem_Timer();
        }
        return condition();
    };
    ASSERT_TRUE(tickUntil([&] { return state.wsConn[0].LOGIN_STATE == LOGIN_OK; }));

    localdb::TreeState tree;
    cls_users(f.access).update_users_tree_view(tree, {0, 2});
    // One scripted choice for each of the two popup calls below, so the calls must stay in this
    // order.
    f.t.popupMenu.choices = {3, 0};
    messenger.users_tree_popmenu(tree, tree.find("U\tAA01\tFalse\tNorth\tSales"), 2);
    // The node key ends in the location id, which picks the second North.
    messenger.users_tree_popmenu(tree, tree.find("L\tNorth\tL2"), 2);

    // Keeps only the message packets, so the login and other traffic don't upset the count or the
    // indexes.
    const auto sent = [&] { return peer.allPackets().filter(QRegularExpression("^MSG\t")); };
    ASSERT_TRUE(tickUntil([&] { return sent().size() >= 2; }));
    const msg_record single = parse_message_line(sent().at(0));
    const msg_record bulk = parse_message_line(sent().at(1));
    // 26 upper-case hex digits followed by the operator's id, 30 characters in all.
    const QRegularExpression id("^[0-9A-F]{26}OP01$");
    const QRegularExpression date("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$");
    for (const msg_record* m : {&single, &bulk}) {
        EXPECT_TRUE(m->parse_ok) << m->parse_error.toStdString();
        EXPECT_EQ(m->packet_code, "MSG");
        EXPECT_EQ(m->server_id, "01");
        EXPECT_TRUE(id.match(m->message_id).hasMatch()) << m->message_id.toStdString();
        // Each command opens its own conversation, so its source id is its own id.
        EXPECT_EQ(m->message_source_id, m->message_id);
        EXPECT_TRUE(date.match(m->message_date).hasMatch()) << m->message_date.toStdString();
        EXPECT_EQ(m->message_text, "LOC?");
        EXPECT_EQ(m->message_from, "OP01");
        EXPECT_EQ(m->message_from_name, "Operator");
        EXPECT_EQ(m->message_status, 2);
        EXPECT_EQ(m->asset_id, m->message_to);
        EXPECT_EQ(m->wemb_id, m->message_to);
        EXPECT_EQ(m->alert_type, 0);
        EXPECT_EQ(m->media_type, 48);
    }
    // The test clock isn't advanced between the two menu calls, yet the ids must differ.
    EXPECT_NE(single.message_id, bulk.message_id);
    // The user item: Ann's phone_1, empty type, style "1", the operator as the source.
    EXPECT_EQ(single.message_to, "AA01");
    EXPECT_EQ(single.message_to_name, "Ann");
    EXPECT_EQ(single.message_mobile_address, "0711");
    EXPECT_EQ(single.message_type_text, "");
    EXPECT_EQ(single.message_style, "1");
    EXPECT_EQ(single.message_source_pid, "OP01");
    // The second North only: Bob, whose phone_2 wins; style "2", the user as the source.
    EXPECT_EQ(bulk.message_to, "BB02");
    EXPECT_EQ(bulk.message_to_name, "Bob");
    EXPECT_EQ(bulk.message_mobile_address, "0722");
    EXPECT_EQ(bulk.message_style, "2");
    EXPECT_EQ(bulk.message_source_pid, "BB02");
    // The condition never holds, so each round waits its full time. A late third message, such as
    // one to Ann through the other North, would show up here.
    for (int i = 0; i < 8; ++i) {
        f.t.clock.advanceMs(HostWindow::kTickMs);
        host.tmrSystem_Timer();
        spinUntil([] { return false; }, 20);
    }
    EXPECT_EQ(sent().size(), 2);
}
