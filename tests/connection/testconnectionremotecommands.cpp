/*
 * Runs RemoteCommands against prepared local databases and compares what it queues, logs and shows
 * in message boxes. The connected server is just a set of values in the application state, so a
 * sent command ends up in the outbox, where the tests read it back. One fixture fills the state
 * and a small user directory; each case takes a new fixture, because a send changes the queue, the
 * log and the selected message type. The tests cover a command to one given profile and the bulk
 * run that picks its users by location and department.
 */
#include "connection/remotecommands.h"
#include "localdb/localdbfixture.h"
#include "messages/msgrecord.h"

#include <gtest/gtest.h>

using localdb::Db;
using localdb_test::kNull;
using localdb_test::LocalFiles;

// Has to stand in the global namespace, outside the unnamed one: googletest finds PrintTo by the
// argument's type, and then prints readable text in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct CommandFiles : LocalFiles
{
    CommandFiles()
    {
        AppState& st = t.state;
        st.lUser.public_id = "OP01";
        st.lUser.account_name = "Operator";
        st.wsConn[0].connected = true;
        st.wsConn[0].server_ip = "10.0.0.5";
        st.servers.assign(1, server_record());
        st.servers[0].server_id = "S1";
        st.server_index = 0;
        // A default type with style "2". The bulk run sends these values as they are, while a
        // command to one user blanks the type and sets style "1", so the two kinds of message
        // differ in parts 9, 10 and 15.
        st.msg_type.message_type = "02";
        st.msg_type.message_type_text = "Default";
        st.msg_type.message_style = "2";
        // Each user stands for one outcome. Ann has only the second number flagged and gets 0722;
        // Cid has both flagged and gets the second, 0755. Bob's command is blank, Dee has no
        // number flagged, and Eve is in another location. The flags are stored as -1 for true and
        // 0 for false.
        addUser("AA01", "Ann", "L1", "D1", "LOC?", "0711", "0722", 0, -1);
        addUser("BB02", "Bob", "L1", "D1", "", "0733", "", -1, 0);
        addUser("CC03", "Cid", "L1", "D2", "WHERE", "0744", "0755", -1, -1);
        addUser("DD04", "Dee", "L1", "D2", "PING", "", "", 0, 0);
        addUser("EE05", "Eve", "L2", "D1", "LOC?", "0766", "", -1, 0);
        // Has to come last, so that whatever the setup logged is left out of logTexts().
        setupLines = t.logTexts().size();
    }

    // The command is a QVariant so that a test can store a database null, which the bulk run
    // treats differently from an empty text.
    void addUser(const char* id, const char* name, const char* location, const char* department,
                 QVariant command, const char* phone1, const char* phone2, int rc1, int rc2)
    {
        run(Db::System,
            "INSERT INTO c_users (public_id, account_name, location, department, profile_type, loc_request, "
            "phone_1, phone_2, comm_rc_1, comm_rc_2) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?)",
            {id, name, location, department, command, phone1, phone2, rc1, rc2});
    }

    // Builds the record in memory and doesn't read the directory, so a test can combine flags and
    // command freely. Both numbers are always filled in; the two flags alone decide which one is
    // used.
    user_profile profile(const char* id, const char* name, const char* command, bool rc1, bool rc2)
    {
        user_profile p;
        p.found = true;
        p.public_id = id;
        p.account_name = name;
        p.loc_request = command;
        p.phone_1 = "0711";
        p.phone_2 = "0722";
        p.comm_rc_1 = rc1;
        p.comm_rc_2 = rc2;
        return p;
    }

    void selectLocation(const char* location, const char* department)
    {
        t.state.loc_dep = {location, department, 0, true};
    }

    // Slot 0 belongs to the only connection in use. The outbox has no slots until something is
    // queued, hence the check before indexing.
    QStringList queued() const
    {
        return t.state.msgStackOutbox.empty() ? QStringList() : t.state.msgStackOutbox[0];
    }

    // The queued lines with their message id (part 2) and source id (part 11) taken out and
    // checked to be one and the same.
    QStringList queuedWithoutIds() const
    {
        QStringList out;
        for (const QString& line : queued()) {
            QStringList parts = line.split('\t');
            EXPECT_EQ(parts.size(), 27);
            EXPECT_FALSE(parts[2].isEmpty());
            EXPECT_EQ(parts[2], parts[11]);
            // The id differs from message to message, so a fixed mark takes its place and the
            // expected lines can be written out in full.
            parts[2] = parts[11] = "<id>";
            out << parts.join('|');
        }
        return out;
    }

    // The constructor's body assigns this after the initializer here has run, so the zero doesn't
    // overwrite the count.
    qsizetype setupLines = 0;

    // What the commands logged, without the queue's own lines.
    QStringList logTexts() const
    {
        QStringList out;
        for (const QString& line : t.logTexts().mid(setupLines)) {
            if (!line.startsWith("store_pending_message()"))
                out << line;
        }
        return out;
    }
};

} // namespace

// With both flags true the second number wins: part 16 is 0722, not 0711. Part 12 names the
// operator here, whereas a bulk message carries the recipient's id there.
TEST(ConnectionRemoteCommands, OneUsersCommandGoesToItsNumber)
{
    CommandFiles f;
    RemoteCommands commands(f.t.state, f.databases);
    commands.send_remote_command(f.profile("AA01", "Ann", "LOC?", true, true));
    EXPECT_EQ(
        f.queuedWithoutIds(),
        QStringList{"MSG|S1|<id>|LOC?|2026/03/13 10:15:07|OP01|Operator|AA01|Ann|||<id>|OP01|2|False|1|0722|"
                    "|AA01|AA01||||0|48|False|0"});
    EXPECT_TRUE(f.t.state.msgSendPending);
    // The send leaves its own message type behind in the shared state, so a caller that wants the
    // default type afterwards has to set it again.
    EXPECT_EQ(f.t.state.msg_type.message_style, "1");
    EXPECT_TRUE(f.t.state.msg_type.message_type.isEmpty());
    EXPECT_EQ(f.logTexts(), QStringList{"send_remote_command(ZRVConsole) Ann, AA01"});
}

// The four ways a single command ends without a message. An unknown user ends it quietly, a blank
// command only shows a box, a missing number only writes a log line, and a missing connection does
// both.
TEST(ConnectionRemoteCommands, OneUserWithoutCommandNumberOrConnection)
{
    struct Case
    {
        user_profile profile;
        bool connected;
        QStringList log;
        QString box;
    };
    // Serves only to build the profiles; the commands run on a new fixture for each case.
    CommandFiles maker;
    user_profile missing = maker.profile("ZZ99", "Nobody", "LOC?", true, false);
    missing.found = false;
    const Case cases[] = {
        {missing, true, {"send_remote_command(ZRVConsole) Nobody, ZZ99"}, ""},
        {maker.profile("AA01", "Ann", "", true, false),
         true,
         {"send_remote_command(ZRVConsole) Ann, AA01"},
         "Remote Command command is blank for Ann , cannot send request. Contact your system administrator"},
        {maker.profile("AA01", "Ann", "LOC?", false, false),
         true,
         {"send_remote_command(ZRVConsole) Ann, AA01", "Ann has no remote command number set"},
         ""},
        {maker.profile("AA01", "Ann", "LOC?", true, false),
         false,
         {"send_remote_command(ZRVConsole) Ann, AA01", "Operator no valid connection to server 10.0.0.5"},
         "The remote command for Ann was not sent: there is no connection to the server."},
    };
    for (const Case& c : cases) {
        CommandFiles f;
        f.t.state.wsConn[0].connected = c.connected;
        RemoteCommands(f.t.state, f.databases).send_remote_command(c.profile);
        EXPECT_TRUE(f.queued().isEmpty());
        EXPECT_EQ(f.logTexts(), c.log);
        // An assertion that stops the test, since the next step reads the first box.
        ASSERT_EQ(f.t.prompt.shown.size(), c.box.isEmpty() ? 0u : 1u);
        if (!c.box.isEmpty()) {
            EXPECT_EQ(f.t.prompt.shown[0].text, c.box);
        }
    }
}

// A department of blanks selects the whole location, here four users of L1, two of whom can be
// reached. Users who are passed over are logged and cause no message box, so one incomplete entry
// doesn't hold up the rest.
TEST(ConnectionRemoteCommands, AllUsersOfALocationOrDepartment)
{
    const QString head = "send_remote_command_to_all_users() ";
    struct Case
    {
        const char* department;
        QStringList lines;
        QStringList log;
    };
    const Case cases[] = {
        {"   ",
         {"MSG|S1|<id>|LOC?|2026/03/13 "
          "10:15:07|OP01|Operator|AA01|Ann|02|Default|<id>|AA01|2|False|2|0722||AA01|"
          "AA01||||0|48|False|0",
          "MSG|S1|<id>|WHERE|2026/03/13 "
          "10:15:07|OP01|Operator|CC03|Cid|02|Default|<id>|CC03|2|False|2|0755||CC03|"
          "CC03||||0|48|False|0"},
         {head + "No. of Users = 4", head + "Users = Ann", head + "Users = Bob",
          head + "Bob, remote command is blank", head + "Users = Cid", head + "Users = Dee",
          "Dee has no primary number set"}},
        {"D2",
         {"MSG|S1|<id>|WHERE|2026/03/13 "
          "10:15:07|OP01|Operator|CC03|Cid|02|Default|<id>|CC03|2|False|2|0755||CC03|"
          "CC03||||0|48|False|0"},
         {head + "No. of Users = 2", head + "Users = Cid", head + "Users = Dee",
          "Dee has no primary number set"}},
        // An unknown department reaches no one, never the whole location.
        {"D9", {}, {head + "No records found"}},
    };
    for (const Case& c : cases) {
        CommandFiles f;
        f.selectLocation("L1", c.department);
        RemoteCommands(f.t.state, f.databases).send_remote_command_to_all_users();
        EXPECT_EQ(f.queuedWithoutIds(), c.lines) << c.department;
        QStringList expectedLog = {head + "loc_dep.valid =  True", head + "loc_dep.location_name =  L1",
                                   head + "loc_dep.department_name =  " + c.department};
        expectedLog += c.log;
        EXPECT_EQ(f.logTexts(), expectedLog);
        EXPECT_TRUE(f.t.prompt.shown.empty());
    }
}

TEST(ConnectionRemoteCommands, BulkRunFailuresAndNoConnection)
{
    const QString head = "send_remote_command_to_all_users() ";
    {
        // The first failure (a user without a command value at all) ends the run.
        CommandFiles f;
        // Location L2 now holds Eve, Fay and Gus in that order. Eve's message is queued, Fay's
        // null command raises the error, and Gus is not reached although his entry is complete;
        // that leaves one queued line.
        f.addUser("FF06", "Fay", "L2", "D1", kNull, "0777", "", -1, 0);
        f.addUser("GG07", "Gus", "L2", "D1", "LOC?", "0788", "", -1, 0);
        f.selectLocation("L2", "");
        RemoteCommands(f.t.state, f.databases).send_remote_command_to_all_users();
        EXPECT_EQ(f.queued().size(), 1);
        EXPECT_EQ(f.logTexts().mid(f.logTexts().size() - 2),
                  (QStringList{head + "Users = Fay", head + "error - Invalid use of Null"}));
    }
    {
        CommandFiles f;
        f.t.state.wsConn[0].connected = false;
        // Ann and Bob match, but Bob's blank command rules him out before the connection matters,
        // so the closing box counts 1. The log line names the recipient, where the single command
        // names the operator.
        f.selectLocation("L1", "D1");
        RemoteCommands(f.t.state, f.databases).send_remote_command_to_all_users();
        EXPECT_TRUE(f.queued().isEmpty());
        EXPECT_TRUE(f.logTexts().contains("Ann no valid connection to server 10.0.0.5"));
        ASSERT_EQ(f.t.prompt.shown.size(), 1u);
        EXPECT_EQ(f.t.prompt.shown[0].text,
                  "1 remote commands were not sent: there is no connection to the server.");
    }
    // An invalid selection ends after three log lines. A valid one without a location goes one
    // step further and logs the command text error as its fourth line.
    for (const loc_dep_record& selection :
         {loc_dep_record{"L1", "", 0, false}, loc_dep_record{"", "", 0, true}}) {
        CommandFiles f;
        f.t.state.loc_dep = selection;
        RemoteCommands(f.t.state, f.databases).send_remote_command_to_all_users();
        EXPECT_TRUE(f.queued().isEmpty());
        EXPECT_EQ(f.logTexts().size(), selection.valid ? 4 : 3);
        if (selection.valid) {
            EXPECT_EQ(f.logTexts().last(), head + "error - Command text was not set for the command object.");
        }
    }
}
