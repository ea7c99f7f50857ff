/*
 * Exercises HostMessenger without a real window and compares the results of menu, toolbar, outbox
 * and user-tree actions. A test builds its own HostFiles, which wires the host to recording
 * callbacks in place of the console, connection and address book. It then changes AppSettings or
 * calls a click handler, and reads back ticks, captions, button values, grid cells, log lines or
 * queued messages. Settings, ticks and toolbar_states are three views of one choice, so the tests
 * often check them together and then reload the settings to show that the choice was stored.
 * MenuFiles adds users, departments and locations for the tree menus, whose commands end up as
 * lines in the first outbox stack.
 */
#include "common/cp1252.h"
#include "connection/remotecommands.h"
#include "localdb/localdbfixture.h"
#include "messages/msgrecord.h"
#include "messenger/directorytrees.h"
#include "messenger/hostmessenger.h"
#include "settings/crypto.h"
#include "settings/hotsettings.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

using localdb::Db;
using localdb::GridCell;
using localdb_test::LocalFiles;

// GoogleTest finds this printer by argument-dependent lookup, so it stays in the global namespace
// beside QString and outside the anonymous one below. The quotes make empty and blank-padded
// strings visible in a failure message.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Tests create this as a local object instead of using TEST_F, so a loop over cases can build a
// new one per case and no setting leaks from one case to the next.
struct HostFiles : LocalFiles
{
    HostFiles()
    {
        // The starting point is a known operator with one live connection and one server. The
        // server list needs its single entry for server_index 0 to be valid.
        AppState& st = t.state;
        st.lUser.public_id = "OP01";
        st.lUser.account_name = "Operator";
        st.wsConn[0].connected = true;
        st.servers.assign(1, server_record());
        st.server_index = 0;
    }

    // The callbacks capture this and write into the members below, so the object must stay where
    // it was built: a copy or move would leave them pointing at the old one. The console callback
    // also answers with consoleLoaded, which lets a test play a console that is not there.
    HostMessenger::Neighbours neighbours()
    {
        HostMessenger::Neighbours n;
        n.consoleToolbar = [this](bool idlemode, bool autopopup) {
            consoleButtons.push_back({idlemode, autopopup});
            return consoleLoaded;
        };
        n.make_connections = [this] { ++connectionToggles; };
        n.mnu_file_new_message_Click = [this] { ++newMessages; };
        n.apply_address_book_view = [this] { ++addressBookViews; };
        return n;
    }

    // The queued lines, read back.
    std::vector<msg_record> queued() const
    {
        std::vector<msg_record> out;
        // The outbox may have no stack at all before something is queued, so index 0 is read only
        // after this check. An empty result therefore covers both "no stack" and "nothing in it".
        if (!t.state.msgStackOutbox.empty())
            for (const QString& line : t.state.msgStackOutbox[0])
                out.push_back(parse_message_line(line));
        return out;
    }

    // Gives receiver and phone in queue order, for example "AA01@0711", so one comparison covers
    // who was reached, on which number and in which order.
    QStringList queuedTo() const
    {
        QStringList out;
        for (const msg_record& m : queued())
            out << m.message_to + "@" + m.message_mobile_address;
        return out;
    }

    // Pass the log size taken before the action: with 4 lines then, mid(4) returns just the lines
    // added since.
    QStringList logSince(qsizetype from) const { return t.logTexts().mid(from); }

    // One {idlemode, autopopup} pair per console call, oldest first, so the size doubles as a
    // count of toolbar refreshes that reached the console.
    std::vector<std::pair<bool, bool>> consoleButtons;
    bool consoleLoaded = true;
    int connectionToggles = 0;
    int newMessages = 0;
    int addressBookViews = 0;
    // Members are initialised in declaration order. The recorders above and commands must come
    // before host, because host's constructor receives a reference to commands and callbacks that
    // write to the recorders.
    RemoteCommands commands{t.state, databases};
    HostMessenger host{t.state, access, commands, neighbours()};
};

// Only date, receiver name and text vary. The id is derived from the text, so "first" gives
// "ID-first" and a row can be traced back to its message.
msg_record sent(const char* date, const char* to, const char* text)
{
    msg_record m;
    m.message_date = date;
    m.message_to_name = to;
    m.message_to = "AA01";
    m.message_type_text = "Default";
    m.message_text = text;
    m.message_id = QString("ID-") + text;
    m.message_mobile_address = "0711";
    m.message_source_pid = "OP01";
    m.message_source_id = "CASE1";
    return m;
}

// Reads the columns from left to right, so a single comparison also fails on a missing, extra or
// swapped column.
QStringList rowTexts(const localdb::GridState& grid, int row)
{
    QStringList out;
    for (int c = 0; c < grid.columnCount(); ++c)
        out << grid.text(row, c);
    return out;
}

} // namespace

TEST(MessengerHost, OutboxRowsOrderAndCaption)
{
    HostFiles f;
    localdb::GridState& grid = f.host.outbox_grid();
    // Row 0 is the header and row 1 an empty placeholder, so an outbox without messages still has
    // two rows.
    ASSERT_EQ(grid.rowCount(), 2);

    f.host.outbox_add_sent_row(sent("2026/12/14 09:00:00", "Ann", "first"));
    EXPECT_EQ(grid.rowCount(), 2) << "the empty row 1 takes the first message";
    EXPECT_FALSE(grid.rowHeight(1).has_value());
    // Column 0 holds the letter O followed by the date and time, while column 2 holds the date as
    // shown to the user.
    EXPECT_EQ(rowTexts(grid, 1),
              QStringList({"O2026/12/14 09:00:00", "", "2026/12/14 09:00:00", "Ann", "Default", "first",
                           "AA01", "ID-first", "0711", "OP01", "CASE1"}));
    EXPECT_TRUE(grid.cell(1, 0).leftCentre);
    EXPECT_FALSE(grid.cell(1, 1).leftCentre);

    f.host.outbox_add_sent_row(sent("2026/12/14 10:30:00", "Bob", "second"));
    f.host.outbox_add_sent_row(sent("2026/12/13 00:00:00", "Cat", "third"));
    // Header plus three messages: the first one reused row 1 and the other two were appended. Only
    // appended rows get the height 400, which the check after the sort relies on.
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.rowHeight(3), 400);
    EXPECT_EQ(grid.currentRow, 3);
    EXPECT_EQ(grid.text(3, 2), "2026/12/13") << "midnight shows the day only";
    EXPECT_EQ(f.host.outboxTabCaption(), " - 3 messages");

    // The sort puts the newest first: 14 December 10:30, then 09:00, then 13 December.
    f.host.outbox_sort();
    EXPECT_EQ(grid.text(1, 5), "second");
    EXPECT_EQ(grid.text(2, 5), "first");
    EXPECT_EQ(grid.text(3, 5), "third");
    // Row 1 had no height of its own before the sort. "second" was appended with 400, so finding
    // 400 here shows that the height travelled with the message.
    EXPECT_EQ(grid.rowHeight(1), 400) << "heights move with their rows";
    const GridCell& header = grid.cell(0, 2);
    EXPECT_EQ(header.picture, 5);
    EXPECT_TRUE(header.bold);
    EXPECT_TRUE(header.pictureRightCentre);
    EXPECT_EQ(f.host.outboxTabCaption(), " - 3 messages");

    // A new host window starts with the header and one empty row.
    f.host.create_toolbar_states();
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.text(1, 0), "");
}

TEST(MessengerHost, MenuTicksFollowTheSettingsAndTheSettingsDialog)
{
    struct Case
    {
        // Printed with a failing check, as the loop below would otherwise not tell which case
        // broke.
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the settings to
        // change come in as the argument.
        void (*set)(AppSettings&);
        QStringList ticked;
        QStringList unticked;
    };
    const Case cases[] = {
        {"defaults",
         [](AppSettings&) {},
         {"mnu_switch(0)", "mnu_newmsg_popup_position(0)", "mnu_left_handed"},
         {"mnu_right_handed", "mnu_idle_time(0)", "mnu_remember_me"}},
        {"right-handed, idle 3 on, tree view",
         [](AppSettings& s) {
             // The mode has three values in these cases: 0 ticks left-handed, -1 ticks
             // right-handed and 1 ticks both.
             s.accessabilitymode = -1;
             // Item 3 is ticked only together with autologoffActive. The next case keeps index 3
             // without the flag and expects no tick.
             s.idleminutes = 3;
             s.autologoffActive = true;
             s.cls_usersview = 1;
             s.newmessagepopup = 4;
         },
         {"mnu_right_handed", "mnu_idle_time(3)", "mnu_switch(1)", "mnu_newmsg_popup_position(4)"},
         {"mnu_left_handed", "mnu_switch(0)"}},
        {"idle index without auto logoff, indexes out of range",
         [](AppSettings& s) {
             s.idleminutes = 3;
             // Values beyond the known items are not pulled back to a default: view 2 ticks
             // neither mnu_switch item, and popup position 5 does not fall back to position 0.
             s.cls_usersview = 2;
             s.newmessagepopup = 5;
             s.accessabilitymode = 1;
         },
         {"mnu_left_handed", "mnu_right_handed"},
         {"mnu_idle_time(3)", "mnu_switch(0)", "mnu_switch(1)", "mnu_newmsg_popup_position(0)"}},
        {"idle index above the items",
         [](AppSettings& s) {
             // Index 11 lies past item 10. It must tick neither the last item nor "Off", even with
             // auto logoff on.
             s.idleminutes = 11;
             s.autologoffActive = true;
         },
         {},
         {"mnu_idle_time(10)", "mnu_idle_time(0)"}},
        {"toggles",
         [](AppSettings& s) {
             s.autosignSMS = s.HighLightOnlineUsers = s.loginremember = true;
             s.accessabilityminimisedpreferred = s.accessabilityquitepreferred = true;
             s.accessabilitytalkingmessages = s.playaudionotify = s.lw_red_playsilentmode = true;
             s.lw_red_playaudionotify = s.lw_red_playunmanaged = s.lw_manager_maximised = true;
             s.lw_sort_descending = s.lw_amber_playaudionotify = true;
         },
         {"mnu_settings_autosign", "mnu_highlight_online_users", "mnu_remember_me", "mnu_minimised_preferred",
          "mnu_quite_preferred", "mnu_talking_messages", "mnu_play_audio_notify",
          "mnu_lw_red_play_audio_silent_mode", "mnu_lw_red_play_audio", "mnu_lw_play_unmanaged",
          "mnu_lw_mngr_maximised", "mnu_lw_mngr_descending", "mnu_lw_amber_play_audio"},
         {}},
    };
    for (const Case& c : cases) {
        HostFiles f;
        c.set(f.state().appSettings);
        f.state().appSettings.audioNotifyFile = "/s/new.wav";
        f.state().appSettings.lw_red_audioNotifyFile = "/s/red.wav";
        // The settings above were written directly, without a click, so this call is what carries
        // them into ticks and captions. The amber file is left unset to show that its caption
        // keeps the empty brackets.
        f.host.apply_menu_settings();
        for (const QString& item : c.ticked)
            EXPECT_TRUE(f.host.ticked(item)) << c.name << ": " << item.toStdString();
        for (const QString& item : c.unticked)
            EXPECT_FALSE(f.host.ticked(item)) << c.name << ": " << item.toStdString();
        EXPECT_EQ(f.host.caption("mnu_select_sound_file"), "Select sound file - (/s/new.wav)");
        EXPECT_EQ(f.host.caption("mnu_lw_red_select_audio"), "Select sound file - (/s/red.wav)");
        EXPECT_EQ(f.host.caption("mnu_lw_amber_select_audio"), "Select sound file - ()");
    }

    // The settings dialog flips the ticks through HostMenus; each tick keeps equal to its setting.
    HostFiles f;
    f.state().appSettings.lw_red_playsilentmode = true;
    f.host.apply_menu_settings();
    // HotSettings needs a console and a database link to be constructed. These two stand in for
    // them and do nothing; test_connection drops its callback, so no outcome is ever reported.
    struct NoConsole final : ConsoleTabs
    {
        void process_alertdetails_tab() override {}
    } console;
    struct NoLink final : SqlTestLink
    {
        QStringList list_odbc_drivers() override { return {}; }
        void test_connection(const sql_connection&, std::function<void(const Outcome&)>) override {}
    } link;
    HotSettings dialog(f.state(), f.host, console, link);
    dialog.Form_Load();
    using Box = HotSettings::Box;
    // One box goes from on to off and the other from off to on, so both directions are covered.
    dialog.box_Click(Box::chkPlayWhenInSilentMode, false);
    dialog.box_Click(Box::chkMaximised, true);
    dialog.list_Click(HotSettings::List::cboAutoLogoff, 7);
    const AppSettings& s = f.state().appSettings;
    // Equality alone would also pass if neither the tick nor the setting had moved, so the next
    // line pins the setting's value. The same pairing is used for the maximised box.
    EXPECT_EQ(f.host.ticked("mnu_lw_red_play_audio_silent_mode"), s.lw_red_playsilentmode);
    EXPECT_FALSE(s.lw_red_playsilentmode);
    EXPECT_EQ(f.host.ticked("mnu_lw_mngr_maximised"), s.lw_manager_maximised);
    EXPECT_TRUE(s.lw_manager_maximised);
    EXPECT_TRUE(f.host.ticked("mnu_idle_time(7)"));
    // The chooser is scripted, so its answer has to be queued before the click that asks for it.
    f.t.fileChooser.answers.push_back(QString("/s/siren.wav"));
    dialog.cmdGetSoundFile_Click(HotSettings::kAmberSound);
    EXPECT_EQ(f.host.caption("mnu_lw_amber_select_audio"), "Select sound file - (/s/siren.wav)");
}

TEST(MessengerHost, IdleItems)
{
    HostFiles f;
    AppSettings& s = f.state().appSettings;
    f.host.mnu_idle_time_Click(3);
    EXPECT_TRUE(f.host.ticked("mnu_idle_time(3)"));
    EXPECT_TRUE(s.autologoffActive);
    // Two similar names hold different things: AppSettings::idleminutes is the menu index,
    // state().idle_minutes the real minutes. Index 3 gives 15 minutes and index 9 gives 180.
    EXPECT_EQ(f.state().idle_minutes, 15);
    f.host.mnu_idle_time_Click(9);
    EXPECT_FALSE(f.host.ticked("mnu_idle_time(3)"));
    EXPECT_EQ(f.state().idle_minutes, 180);

    // The ticked item again switches off and keeps its index.
    f.host.mnu_idle_time_Click(9);
    // After switching off, the index stays 9 while the minutes drop to 0, so the index alone
    // cannot tell whether auto logoff is running.
    EXPECT_FALSE(f.host.ticked("mnu_idle_time(9)"));
    EXPECT_FALSE(s.autologoffActive);
    EXPECT_EQ(f.state().idle_minutes, 0);
    EXPECT_EQ(s.idleminutes, 9);

    // "Off" leaves Auto Logoff as it was, with no minutes.
    s.autologoffActive = true;
    // The flag was set by hand just above because the previous click cleared it. Item 0 is ticked
    // and sets the minutes to 0, yet does not touch the flag.
    f.host.mnu_idle_time_Click(0);
    EXPECT_TRUE(f.host.ticked("mnu_idle_time(0)"));
    EXPECT_TRUE(s.autologoffActive);
    EXPECT_EQ(f.state().idle_minutes, 0);

    // The tick's replacement of a missing idle setting ticks "Off" and inverts Auto Logoff.
    HostFiles g;
    g.host.idle_setting_replaced();
    EXPECT_TRUE(g.host.ticked("mnu_idle_time(0)"));
    EXPECT_TRUE(g.state().appSettings.autologoffActive);
    EXPECT_EQ(g.state().toolbar_states[6], 1);
    // Loading overwrites the settings in memory with the stored ones, so the flag survives only if
    // it had been written.
    cls_settings(g.state()).settings_load();
    EXPECT_TRUE(g.state().appSettings.autologoffActive) << "saved";
}

TEST(MessengerHost, ToolbarStatesCaptionAndRefresh)
{
    struct Case
    {
        qint16 mode;
        qint16 left;
        qint16 right;
    };
    // Each triple is the mode and the expected values of entries 10 (left-handed) and 11
    // (right-handed). Mode 1 lights both.
    for (const Case c : {Case{0, 1, 0}, Case{-1, 0, 1}, Case{1, 1, 1}}) {
        HostFiles f;
        AppSettings& s = f.state().appSettings;
        s.accessabilitymode = c.mode;
        s.autosignSMS = s.quietmodeActive = s.HighLightOnlineUsers = s.accessabilitytalkingmessages = true;
        s.loginremember = true;
        s.autologoffActive = true;
        s.silentmodeActive = true;
        s.databasedaysview = 7;
        s.databasedaysshow = 2;
        f.host.setup_toolbar();
        const auto& states = f.state().toolbar_states;
        EXPECT_EQ(states[10], c.left) << c.mode;
        EXPECT_EQ(states[11], c.right) << c.mode;
        // These entries belong to autosign, silent, idle, highlight, remember me and speak, in
        // that order, all switched on above.
        for (int entry : {3, 5, 6, 12, 13, 14})
            EXPECT_EQ(states[size_t(entry)], 1) << entry;
        // Buttons are numbered from 1 and use the same number as index into toolbar_states, so
        // entry 0 has no button and is not compared.
        for (int i = 1; i <= HostMessenger::kToolbarButtons; ++i)
            EXPECT_EQ(f.host.buttonValue(i), states[size_t(i)]) << i;
        // The caption is built from databasedaysview and databasedaysshow, here 7 and 2. The
        // view_30 menu entry below leaves it unchanged.
        EXPECT_EQ(f.host.manageCaption(), "Manage 7/2");
        ASSERT_EQ(f.consoleButtons.size(), 1u);
        EXPECT_EQ(f.consoleButtons[0], std::make_pair(true, true));

        f.host.tbrMain_ButtonMenuClick("view_30");
        EXPECT_EQ(f.host.manageCaption(), "Manage 7/2");
    }

    HostFiles f;
    const qsizetype before = f.t.logTexts().size();
    f.state().registration_mode = true;
    f.state().toolbar_states[5] = 1;
    f.host.toolbar_refresh();
    // Registration mode skips only the console; the host's own buttons are still brought up to
    // date.
    EXPECT_EQ(f.host.buttonValue(5), 1);
    EXPECT_TRUE(f.consoleButtons.empty()) << "registration mode leaves the console alone";
    f.state().registration_mode = false;
    f.consoleLoaded = false;
    f.host.toolbar_refresh();
    // A console that answers false gives two lines, the first without an error text. As before was
    // taken ahead of both refreshes, the exact list also proves that the registration-mode refresh
    // logged nothing.
    EXPECT_EQ(
        f.logSince(before),
        QStringList({"ERROR - Function toolbar_refresh failed with  - 19",
                     "ERROR - Function toolbar_refresh failed with Object variable or With block variable "
                     "not set - 19"}));
}

TEST(MessengerHost, ToolbarButtonsRouteToTheirCommands)
{
    HostFiles f;
    AppSettings& s = f.state().appSettings;
    const auto& states = f.state().toolbar_states;
    f.host.tbrMain_ButtonClick("new");
    EXPECT_EQ(f.newMessages, 1);
    f.host.tbrMain_ButtonClick("silent");
    // The button with the key "silent" switches quietmodeActive, not silentmodeActive, which is a
    // separate setting.
    EXPECT_TRUE(s.quietmodeActive);
    EXPECT_EQ(f.host.buttonValue(5), 1);
    f.host.tbrMain_ButtonClick("idle");
    EXPECT_TRUE(s.autologoffActive);
    EXPECT_EQ(f.host.buttonValue(6), 1);
    f.host.tbrMain_ButtonClick("autosign");
    EXPECT_TRUE(s.autosignSMS);
    EXPECT_EQ(states[3], 1);
    f.host.tbrMain_ButtonClick("speak");
    EXPECT_TRUE(s.accessabilitytalkingmessages);
    EXPECT_EQ(f.host.buttonValue(14), 1);
    f.host.tbrMain_ButtonClick("app_login");
    EXPECT_EQ(f.connectionToggles, 1);
    // Earlier clicks may have refreshed the console too, so the four clicks below are measured
    // against this count.
    const size_t refreshes = f.consoleButtons.size();
    for (const char* key : {"find", "manage", "groups", "mycontacts"})
        f.host.tbrMain_ButtonClick(key);
    EXPECT_EQ(f.consoleButtons.size(), refreshes + 4) << "each click refreshes, nothing else";
    // idlemode is true since the idle click. autopopup is false although quietmodeActive is on; it
    // was true in the previous test, where silentmodeActive was set as well.
    EXPECT_EQ(f.consoleButtons.back(), std::make_pair(true, false));
}

TEST(MessengerHost, HandedLayout)
{
    HostFiles f;
    f.host.set_handed_layout(-1);
    EXPECT_EQ(f.state().appSettings.accessabilitymode, -1);
    EXPECT_TRUE(f.host.ticked("mnu_right_handed"));
    EXPECT_FALSE(f.host.ticked("mnu_left_handed"));
    EXPECT_EQ(f.host.buttonValue(11), 1);
    EXPECT_EQ(f.host.buttonValue(10), 0);
    // The strip that comes first starts at 120 and the other follows after its width plus a gap of
    // 50. Right-handed puts tsMain first; left-handed, checked below, swaps the two.
    EXPECT_EQ(f.host.tsMainLeft(), 120);
    EXPECT_EQ(f.host.tsAddressBookLeft(), 120 + HostMessenger::kTsMainWidth + 50);

    f.host.mnu_left_handed_Click();
    EXPECT_EQ(f.state().appSettings.accessabilitymode, 0);
    EXPECT_EQ(f.host.buttonValue(10), 1);
    EXPECT_EQ(f.host.buttonValue(11), 0);
    EXPECT_EQ(f.host.tsAddressBookLeft(), 120);
    EXPECT_EQ(f.host.tsMainLeft(), 120 + HostMessenger::kTsAddressBookWidth + 50);
    cls_settings(f.state()).settings_load();
    EXPECT_EQ(f.state().appSettings.accessabilitymode, 0) << "saved";
}

TEST(MessengerHost, HighlightOnlineUsers)
{
    HostFiles f;
    localdb::GridState& grid = f.host.grids().users_grid;
    grid.setColumnCount(7);
    grid.setRowCount(6);
    // Index 0 is a filler for the header row, so that states[r] and on[r] line up with grid row r.
    const char* states[] = {"", "True", "true", "False", "", "1"};
    for (int r = 1; r < 6; ++r)
        grid.cell(r, 4).text = states[r];
    localdb::TreeState& tree = f.host.users_tree();
    tree.add(-1, "L\tNorth\tL1", "North", 1);
    for (const auto& [key, image] : {std::pair{"U\tA1", 3}, std::pair{"U\tA2", 6}, std::pair{"U\tA3", 4}})
        tree.add(0, key, key, 4);
    // node() returns a const reference, hence the cast on a tree that is not const itself. Nodes 1
    // and 2 get the images the host takes as on line, while node 3 keeps what add gave it.
    const_cast<localdb::TreeNode&>(tree.node(1)).expandedImage = 3;
    const_cast<localdb::TreeNode&>(tree.node(2)).expandedImage = 6;

    using N = HostMessenger::NodeColour;
    using Colour = std::optional<quint32>;
    const Colour even = 0xFFFF0A, odd = 0xFFFF8C, white = 0xFFFFFF;
    f.host.mnu_highlight_online_users_Click();
    EXPECT_TRUE(f.state().appSettings.HighLightOnlineUsers);
    EXPECT_EQ(f.host.buttonValue(12), 1);
    // "True", "true" and "1" count as on line, while "False" and an empty text do not. The colour
    // fits the row number: rows 1 and 5 get the odd one, row 2 the even one.
    const Colour on[] = {std::nullopt, odd, even, white, white, odd};
    for (int r = 1; r < 6; ++r)
        EXPECT_EQ(grid.cell(r, 0).background, on[r]) << r;
    EXPECT_EQ(f.host.nodeColour(0), N::Window) << "not a user";
    // The position counts from 1, so node index 1 is position 2 and takes the even colour.
    EXPECT_EQ(f.host.nodeColour(1), N::Even) << "position 2";
    EXPECT_EQ(f.host.nodeColour(2), N::Odd) << "position 3";
    EXPECT_EQ(f.host.nodeColour(3), N::Window) << "off line";

    f.host.mnu_highlight_online_users_Click();
    // Switching off paints the rows white explicitly instead of removing the background.
    for (int r = 1; r < 6; ++r)
        EXPECT_EQ(grid.cell(r, 0).background, white) << r;
    EXPECT_EQ(f.host.nodeColour(1), N::Window);
}

TEST(MessengerHost, RememberMeStoresTheLoginScrambled)
{
    HostFiles f;
    AppSettings& s = f.state().appSettings;
    // The blanks around the name are there to show that it is trimmed before it is stored.
    f.state().login_request.user_name = " alice ";
    f.state().login_request.password = "s3cret";
    f.host.mnu_remember_me_Click();
    EXPECT_TRUE(s.loginremember);
    EXPECT_EQ(f.host.buttonValue(13), 1);
    // Undoes the storing steps in reverse: hex text back to raw text, then decryption with the
    // same crypto settings.
    const auto back = [&](const QString& stored) {
        return modFunctions::decrypt(*f.state().log, s.crypto, modFunctions::hex_to_text(stored));
    };
    EXPECT_EQ(back(s.loginusername), "alice");
    EXPECT_EQ(back(s.loginpassword), "s3cret");
    EXPECT_FALSE(s.loginpassword.contains("s3cret"));

    f.host.mnu_remember_me_Click();
    EXPECT_FALSE(s.loginremember);
    // Unticking empties both stored values as well as clearing the flag, so no old login stays
    // behind in the settings.
    EXPECT_EQ(s.loginusername, "");
    EXPECT_EQ(s.loginpassword, "");
    EXPECT_EQ(f.host.buttonValue(13), 0);
}

TEST(MessengerHost, SoundFileItems)
{
    HostFiles f;
    AppSettings& s = f.state().appSettings;
    s.lw_red_audioNotifyFile = "/s/old.wav";
    // One answer is used per click: a cancel, a name with a character outside code page 1252, then
    // a usable name.
    f.t.fileChooser.answers = {std::nullopt, QString("/s/b\u4E2Dll.wav"), QString("/s/new.wav")};
    const qsizetype before = f.t.logTexts().size();

    f.host.mnu_lw_red_select_audio_Click();
    EXPECT_EQ(s.lw_red_audioNotifyFile, "/s/old.wav") << "a cancel keeps the old sound";
    EXPECT_EQ(f.host.caption("mnu_lw_red_select_audio"), "Select sound file - (/s/old.wav)");

    f.host.mnu_lw_red_select_audio_Click();
    EXPECT_EQ(s.lw_red_audioNotifyFile, "/s/old.wav") << "a name the settings file cannot hold is refused";
    // Other lines may be logged in between, so only the refusals are picked out. The ASSERT below
    // protects refused[0].
    const QStringList refused = f.logSince(before).filter("sound file name cannot be stored");
    ASSERT_FALSE(refused.isEmpty());
    // The comparison stops before the character that cannot be stored, so it does not depend on
    // how the log writes it.
    EXPECT_TRUE(
        refused[0].startsWith("mnu_lw_red_select_audio_Click() sound file name cannot be stored: /s/b"));

    f.host.mnu_select_sound_file_Click();
    EXPECT_EQ(s.audioNotifyFile, "/s/new.wav");
    EXPECT_EQ(f.host.caption("mnu_select_sound_file"), "Select sound file - (/s/new.wav)");
    EXPECT_EQ(f.t.fileChooser.asked.back(), "sound files (*.wav *.mp3)|wav");
    EXPECT_FALSE(f.state().CS.isSet()) << "the hold ends with the dialog";
}

namespace {

// Two locations named "North" (L1, L2), each with a department "Sales"; "Admin" in L1.
struct MenuFiles : HostFiles
{
    // The tree is built from the tables, so it comes last: users inserted after it would have no
    // node.
    MenuFiles()
    {
        for (const auto& [id, name] : {std::pair{"L1", "North"}, std::pair{"L2", "North"}})
            run(Db::System, "INSERT INTO c_locations (location_id, location_name) VALUES (?, ?)", {id, name});
        for (const auto& [id, name, location] :
             {std::tuple{"D1", "Sales", "L1"}, std::tuple{"D2", "Sales", "L2"},
              std::tuple{"D3", "Admin", "L1"}})
            run(Db::System,
                "INSERT INTO c_departments (department_id, department_name, location_id) VALUES (?, ?, ?)",
                {id, name, location});
        addUser("AA01", "Ann", 0, "L1", "D1", "LOC?", "0711", true, false);
        addUser("BB02", "Bob", 0, "L2", "D2", "LOC?", "0722", false, false);
        // Cat has the same location, department and command as Bob and differs in type 2. The
        // group commands below reach Bob but not her, which shows that they go to type 0 only.
        addUser("CC03", "Cat", 2, "L2", "D2", "LOC?", "0733", false, false);
        addUser("DD04", "Dan", 0, "L1", "D3", "LOC?", "0744", false, true);
        addUser("EE05", "Eve", 2, "L1", "D1", "", "0755", false, true);
        cls_users(access).update_users_tree_view(tree, {0, 2});
    }

    // Only phone_1 gets a number. With phone2Voice alone, as for Dan, the voice flag belongs to a
    // phone without a number and the menu shows "(None)".
    void addUser(const char* id, const char* name, int type, const char* location, const char* department,
                 const char* command, const char* phone, bool phone1Voice, bool phone2Voice)
    {
        run(Db::System,
            "INSERT INTO c_users (public_id, account_name, profile_type, location, department, loc_request, "
            "phone_1, comm_rc_1, phone_1_vc, phone_2_vc) VALUES (?, ?, ?, ?, ?, ?, ?, -1, ?, ?)",
            {id, name, type, location, department, command, phone, phone1Voice, phone2Voice});
    }

    int node(const char* key) const { return tree.find(key); }

    localdb::TreeState tree;
};

// Folds the flags into the text, for example "Send Remote Command (disabled)", so one list
// comparison checks wording, order, enabled state and default item.
QStringList captions(const testing_support::ScriptedPopupMenu::Shown& menu)
{
    QStringList out;
    for (const PopupMenu::Item& item : menu.items)
        out << item.caption + (item.enabled ? "" : " (disabled)") + (item.defaultItem ? " (default)" : "");
    return out;
}

} // namespace

TEST(MessengerHost, UserMenuOnLocationsAndDepartments)
{
    struct Case
    {
        const char* name;
        const char* key;
        int button;
        // No value means that no menu is expected and nothing is scripted, -1 dismisses the menu,
        // and 0 picks its first item.
        std::optional<int> choice;
        QString menuName;
        QStringList queuedTo;
    };
    // Both locations are called North and both have a Sales department, so only the ids at the end
    // of the key can separate them. A lookup by name would reach users of the wrong location.
    const Case cases[] = {
        {"left click", "L\tNorth\tL2", 1, {}, {}, {}},
        {"empty space", nullptr, 2, {}, {}, {}},
        {"second North", "L\tNorth\tL2", 2, 0, "corporate_groups", {"BB02@0722"}},
        {"first North", "L\tNorth\tL1", 2, 0, "corporate_groups", {"AA01@0711", "DD04@0744"}},
        {"dismissed", "L\tNorth\tL1", 2, -1, "corporate_groups", {}},
        {"Sales of the second North", "D\tNorth\tSales\tL2\tD2", 2, 0, "corporate_companys", {"BB02@0722"}},
        {"Sales of the first North", "D\tNorth\tSales\tL1\tD1", 2, 0, "corporate_companys", {"AA01@0711"}},
        {"department dismissed", "D\tNorth\tSales\tL1\tD1", 2, -1, "corporate_companys", {}},
    };
    for (const Case& c : cases) {
        MenuFiles f;
        // Starts out valid with real ids, so finding it invalid afterwards proves that the call
        // reset it.
        f.state().loc_dep = {"L1", "D1", 0, true};
        if (c.choice)
            f.t.popupMenu.choices.push_back(*c.choice);
        const qsizetype before = f.t.logTexts().size();
        const int node = c.key ? f.node(c.key) : -1;
        // A mistyped key would otherwise give a negative node, which means a click on empty space,
        // and the case would test something else.
        ASSERT_TRUE(!c.key || node >= 0) << c.name;
        f.host.users_tree_popmenu(f.tree, node, c.button);

        EXPECT_EQ(f.logSince(before).value(0), QString("users_tree_popmenu() Button =  %1").arg(c.button))
            << c.name;
        EXPECT_EQ(f.queuedTo(), c.queuedTo) << c.name;
        // loc_dep stays valid only when a command went out; a left click, empty space or a
        // dismissed menu leaves it invalid.
        EXPECT_EQ(f.state().loc_dep.valid, !c.queuedTo.isEmpty()) << c.name;
        if (c.menuName.isEmpty()) {
            EXPECT_TRUE(f.t.popupMenu.shown.empty()) << c.name;
            // The blank state of the name is 30 spaces, not an empty string.
            EXPECT_EQ(f.state().loc_dep.location_name, QString(30, ' ')) << c.name;
            continue;
        }
        ASSERT_EQ(f.t.popupMenu.shown.size(), 1u) << c.name;
        EXPECT_EQ(f.t.popupMenu.shown[0].menuName, c.menuName);
        EXPECT_EQ(captions(f.t.popupMenu.shown[0]),
                  QStringList(c.menuName == "corporate_groups"
                                  ? "Send Remote Command to all Organisation Users"
                                  : "Send Remote Command to all Department Users"));
        for (const msg_record& m : f.queued()) {
            EXPECT_EQ(m.media_type, 48);
            EXPECT_EQ(m.message_style, "2");
            // The text sent is the receiver's own loc_request, which MenuFiles sets to "LOC?".
            EXPECT_EQ(m.message_text, "LOC?");
        }
    }

    // A department node without its id sends nothing (blanks would reach the whole location).
    MenuFiles f;
    localdb::TreeState old;
    // This key stops after the names, where a full one goes on with location and department id, as
    // in "D, North, Sales, L1, D1". The log line checked below shows the tabs as bars.
    old.add(-1, "D\tNorth\tSales", "Sales", 2);
    f.t.popupMenu.choices.push_back(0);
    f.host.users_tree_popmenu(old, 0, 2);
    EXPECT_TRUE(f.queued().empty());
    EXPECT_FALSE(f.state().loc_dep.valid);
    EXPECT_TRUE(
        f.t.logTexts().contains("users_tree_popmenu() no department id in D|North|Sales, nothing sent"));
}

TEST(MessengerHost, UserMenuOnUsers)
{
    struct Case
    {
        const char* key;
        int choice;
        QStringList captions;
        QStringList queuedTo;
    };
    // Choices count from 0, so 3 is "Send Remote Command" and 0 is the name line, which sends
    // nothing. Eve has an empty loc_request, so her command is disabled.
    const Case cases[] = {
        {"U\tAA01\tFalse\tNorth\tSales",
         3,
         {"Name - Ann (default)", "User ID  AA01", "Voice Call Number 0711", "Send Remote Command"},
         {"AA01@0711"}},
        {"U\tDD04\tFalse\tNorth\tAdmin",
         0,
         {"Name - Dan (default)", "User ID  DD04", "Voice Call Number (None)", "Send Remote Command"},
         {}},
        {"U\tEE05\tFalse\tNorth\tSales",
         -1,
         {"Name - Eve (default)", "User ID  EE05", "Voice Call Number (None)",
          "Send Remote Command (disabled)"},
         {}},
    };
    for (const Case& c : cases) {
        MenuFiles f;
        f.t.popupMenu.choices.push_back(c.choice);
        f.host.users_tree_popmenu(f.tree, f.node(c.key), 2);
        ASSERT_EQ(f.t.popupMenu.shown.size(), 1u) << c.key;
        EXPECT_EQ(f.t.popupMenu.shown[0].menuName, "reception_mode");
        EXPECT_EQ(captions(f.t.popupMenu.shown[0]), c.captions);
        EXPECT_EQ(f.queuedTo(), c.queuedTo);
        // The second field of the key is the user id, "AA01" in the first case. The profile is
        // filled for the clicked user even when the menu is dismissed.
        EXPECT_EQ(f.state().menu_profile.public_id, QString(c.key).section('\t', 1, 1));
    }
}

TEST(MessengerHost, TogglesAndChoicesKeepTickAndSettingEqual)
{
    // Pointers to members let one loop click the item and read its setting, so a new toggle needs
    // only a new row in the table.
    struct Toggle
    {
        const char* item;
        void (HostMessenger::*click)();
        bool AppSettings::*setting;
    };
    const Toggle toggles[] = {
        {"mnu_play_audio_notify", &HostMessenger::mnu_play_audio_notify_Click, &AppSettings::playaudionotify},
        {"mnu_minimised_preferred", &HostMessenger::mnu_minimised_preferred_Click,
         &AppSettings::accessabilityminimisedpreferred},
        {"mnu_lw_red_play_audio", &HostMessenger::mnu_lw_red_play_audio_Click,
         &AppSettings::lw_red_playaudionotify},
        {"mnu_lw_play_unmanaged", &HostMessenger::mnu_lw_play_unmanaged_Click,
         &AppSettings::lw_red_playunmanaged},
        {"mnu_lw_amber_play_audio", &HostMessenger::mnu_lw_amber_play_audio_Click,
         &AppSettings::lw_amber_playaudionotify},
        {"mnu_lw_mngr_maximised", &HostMessenger::mnu_lw_mngr_maximised_Click,
         &AppSettings::lw_manager_maximised},
        {"mnu_lw_mngr_descending", &HostMessenger::mnu_lw_mngr_descending_Click,
         &AppSettings::lw_sort_descending},
        {"mnu_quite_preferred", &HostMessenger::mnu_quite_preferred_Click,
         &AppSettings::accessabilityquitepreferred},
    };
    HostFiles f;
    AppSettings& s = f.state().appSettings;
    // One setting starts switched on so that the loop also covers a change from on to off. The
    // menu has to be applied afterwards, or its tick would lag behind the setting.
    s.lw_sort_descending = true;
    f.host.apply_menu_settings();
    for (const Toggle& t : toggles) {
        const bool before = s.*t.setting;
        (f.host.*t.click)();
        EXPECT_EQ(s.*t.setting, !before) << t.item;
        EXPECT_EQ(f.host.ticked(t.item), s.*t.setting) << t.item;
        // Replaces the values in memory with the stored ones, so the check after it fails if the
        // click changed memory only.
        cls_settings(f.state()).settings_load();
        EXPECT_EQ(s.*t.setting, !before) << t.item << " saved";
    }
    EXPECT_EQ(f.state().toolbar_states[5], 1) << "the quiet preference shares the silent button";

    f.host.mnu_switch_Click(1);
    EXPECT_TRUE(f.host.ticked("mnu_switch(1)"));
    EXPECT_FALSE(f.host.ticked("mnu_switch(0)"));
    EXPECT_EQ(s.cls_usersview, 1);
    EXPECT_EQ(f.addressBookViews, 1);
    f.host.mnu_newmsg_popup_position_Click(3);
    EXPECT_TRUE(f.host.ticked("mnu_newmsg_popup_position(3)"));
    EXPECT_FALSE(f.host.ticked("mnu_newmsg_popup_position(0)"));
    EXPECT_EQ(s.newmessagepopup, 3);
    // Choosing the option that is already set clears it: the first call stores 3, the second
    // returns it to 0.
    f.host.set_or_clear_option(3);
    EXPECT_EQ(s.databasedaysshow, 3);
    f.host.set_or_clear_option(3);
    EXPECT_EQ(s.databasedaysshow, 0);
}
