// The client on its own timers against the scripted alerting server, with the real delta and
// delivery services on the local files: what the server pushes arrives, is applied or
// installed, and the client logs in again.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "common/clock.h"
#include "common/crc32.h"
#include "connection/admin.h"
#include "connection/hostwindow.h"
#include "connection/remotecommands.h"
#include "connection/serverchanges.h"
#include "connectiontestkit.h"
#include "localdb/localdbfixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace connection_testkit;
using localdb::Db;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Put in front of each scenario, so that a test's own steps start with a client that is logged in.
// The A1B2 handed out here comes back later as the client's id in its SAK and MSG packets.
const char* const kLogin = R"(
expect_connect
expect LGR 1=alice fields=7
send LGT A1B2 "" "" {date} {time}
expect ACK
)";

// Holds the local files, the services and the state for one test. play() may run several times on
// the same fixture, and then the log, the databases and the version carry over from one run to the
// next.
class ServerChanges : public ::testing::Test
{
protected:
    ServerChanges()
    {
        // The host runs on real timers here, so the state needs a clock that moves on by itself.
        files.t.state.clock = &clock;
        QDir().mkpath(files.t.state.appSettings.SysPath + "Software Delivery");
        // Marks the directory in use before a delivery: finding OLD1 or NEW1 later tells whether
        // the file was replaced.
        files.run(Db::System,
                  "INSERT INTO c_users (public_id, account_name) VALUES ('OLD1', 'Old Directory')");
    }

    AppState& state() { return files.t.state; }
    QString path(const QString& name) const { return files.t.sandbox.file(name); }

    // Plays the scenario (after the login) against the client until its end.
    void play(const QString& scenario, const std::function<void()>& afterLogin = {})
    {
        QString error;
        const auto steps =
            parseScenario(QLatin1String(kLogin) + scenario,
                          ScenarioOptions{files.t.sandbox.path(), state().appSettings.crypto}, &error);
        // A failed assertion here leaves only play(); the calling test goes on with its own
        // checks.
        ASSERT_TRUE(steps) << error.toStdString();
        ScriptedServer server(*steps);
        useTestClock(server);
        ASSERT_TRUE(server.listen());
        server.start();
        server_record entry;
        entry.server_name = QStringLiteral("Scripted");
        entry.server_ip = QStringLiteral("127.0.0.1");
        // Read after listen(), when the server has its port.
        entry.server_port = QString::number(server.port());
        // The list has this one entry, which is why the server index is 0.
        recorder.servers = {entry};
        state().server_index = 0;
        state().login_request.user_name = QStringLiteral("alice");
        state().login_request.password = QStringLiteral("secret");
        HostServices services = recorder.services();
        services.deltas = &deltas;
        services.deliveries = &deliveries;
        if (messages)
            services.messages = messages;
        // Declared after the server and before the host, so the host is destroyed first, then the
        // socket it refers to, then the server.
        TcpServerSocket socket;
        HostWindow host(state(), socket, services);
        // Points to a local object, so it may be used only from within afterLogin.
        current = &host;
        host.Form_Load();
        if (afterLogin) {
            // The callback acts on the connection, so it has to wait until the client has taken in
            // the login answer; the server having sent it is not enough.
            ASSERT_TRUE(spinUntil([&] { return state().wsConn[0].LOGIN_STATE == LOGIN_OK; },
                                  int(consoleLoginLimitMs())));
            afterLogin();
        }
        ASSERT_TRUE(spinUntilEnded(server));
        // The end of the script alone says nothing about success, so the outcome is checked
        // separately. The last log lines are added because the server's message shows only its own
        // side.
        EXPECT_TRUE(server.outcome().passed)
            << server.outcome().message.toStdString() << "\n"
            << files.t.logTexts().mid(files.t.logTexts().size() - 30).join('\n').toStdString();
    }

    // The host window of the running play().
    HostWindow* current = nullptr;

    // Sorted by row id to give the order in which the statements inserted their rows.
    QStringList freeTexts()
    {
        return files.column(Db::Core, "SELECT free_text FROM c_free_text ORDER BY rowid");
    }
    QStringList users() { return files.column(Db::System, "SELECT public_id FROM c_users"); }
    QStringList prompts() const
    {
        QStringList texts;
        for (const auto& shown : files.t.prompt.shown)
            texts << shown.text;
        return texts;
    }

    // Writes a file for the scenario to send.
    void make(const QString& name, const QByteArray& bytes) { writeFile(path(name), bytes); }

    // Makes a complete system database with the client's own maker and returns it as bytes, with
    // the given user as its only added entry.
    QByteArray systemDatabase(const QString& user)
    {
        const QString made = path("made.mdb");
        cls_dbmake_system(state()).database_check(made);
        SQLite::Database db(made.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO c_users (public_id, account_name) VALUES ('" + user.toStdString() + "', 'New')");
        // In write-ahead mode new rows may still be in a side file. Going back to a rollback
        // journal puts them all in the main file, the only one that is read and sent.
        db.exec("PRAGMA journal_mode = DELETE");
        return readFile(made);
    }

    // Records the version that is in force, in the file and in memory, as the next start and
    // the next login would read it.
    void setVersion(double version)
    {
        // Memory comes first, because the call that writes the file takes no version and uses the
        // one in the state.
        state().lUser.db_version = version;
        cls_admin(state(), files.databases).update_db_version();
    }
    QStringList storedVersion()
    {
        // The %g format writes 4 for 4.0 and keeps 8.5, which matches the text QString::number()
        // gives for the expected value.
        return files.column(Db::Core, "SELECT printf('%g', published_version) FROM db_version");
    }

    // Hands a complete block over as the dispatcher does, and lets the tick's delta step run it
    // to its end.
    void applyBlock(const QString& block, double version)
    {
        // The block has to be stored and its version noted before the first db_process_delta().
        // That call starts the run and returns false; once the run is over, the next call returns
        // true and the result can be checked.
        deltas.store_delta_blockdata(block.toLatin1());
        deltas.update_db_version(version);
        EXPECT_FALSE(deltas.db_process_delta());
        ASSERT_TRUE(spinUntil([&] { return !deltas.delta_running(); }, 30000));
        EXPECT_TRUE(deltas.db_process_delta());
    }

    // The state keeps a pointer to this clock, so it is declared before the files and outlives
    // them.
    SystemClock clock;
    localdb_test::LocalFiles files;
    RecordingServices recorder;
    // Null keeps the recorder's sink.
    MessageSink* messages = nullptr;
    // Both services hold references to the files, so they are declared after them and destroyed
    // before them.
    DeltaService deltas{files.t.state, files.databases};
    DeliveryService deliveries{files.t.state, files.databases};
};

// A record is five lines, the SQL being the fifth. The backslashes are doubled because the
// scenario parser, not the C++ compiler, turns them into line breaks.
QString record(const QString& statement)
{
    return "0\\n1\\n2\\n3\\n" + statement;
}

// A block as it stands once received (the scenario's escapes read).
QString block(const QStringList& statements)
{
    // Records are separated by a carriage return, since line feeds already separate the parts
    // inside a record.
    QStringList records;
    for (const QString& statement : statements)
        records << "0\n1\n2\n3\n" + statement;
    return records.join('\r');
}

// A statement that keeps the engine busy for some seconds.
const QString kSlow = "INSERT INTO c_free_text (free_text) SELECT 'slow ' || max(x) FROM (WITH RECURSIVE "
                      "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000000) SELECT x FROM c)";

} // namespace

TEST_F(ServerChanges, DeltaBlocksInOnePieceAndInThreeAreAppliedThenTheNewVersionLogsIn)
{
    const QString one = record("INSERT INTO c_free_text (free_text) VALUES ('one')");
    // In SQLite & is a bitwise operator and would yield a number. The stored text two! shows that
    // the client turns it into a concatenation first. The second record changes the row left by
    // the first block, so it also proves that blocks build on each other.
    const QString two = record("INSERT INTO c_free_text (free_text) VALUES ('two' & '!')") + "\\r" +
                        record("UPDATE c_free_text SET free_text = 'ONE' WHERE free_text = 'one'");
    // The first block comes in the same write as its header, the second in three pieces. After
    // each one the client closes and logs in again, and field 5 of LGR carries the new version, 7
    // and then 8.5.
    play("raw \"DBS\\t60\\t7\\0" + one +
         "\\0\"\n"
         "expect_close timeout=10000\n"
         "expect_connect timeout=10000\n"
         "expect LGR 5=7\n"
         "send LGT A1B2 \"\" \"\" {date} {time}\n"
         "expect ACK\n"
         "send DBS 120 8.5\n"
         // The same pause before the block's first piece as between its pieces: written at once
         // after the header, the client may read both in one piece.
         "sleep 150\n"
         "raw \"" +
         two +
         "\\0\" pieces=20,40 delay=150\n"
         "expect_close timeout=10000\n"
         "expect_connect timeout=10000\n"
         "expect LGR 5=8.5\n");
    EXPECT_EQ(freeTexts(), (QStringList{"ONE", "two!"}));
    EXPECT_EQ(files.column(Db::Core, "SELECT published_version FROM db_version"), QStringList{"8.5"});
    // A block that has been applied is removed, so the next start doesn't run it again.
    EXPECT_EQ(files.column(Db::Core, "SELECT count(*) FROM delta_datablock"), QStringList{"0"});
    const QStringList log = files.t.logTexts();
    // As many entries as the second block has pieces: 20 bytes, 40 bytes and the rest.
    EXPECT_EQ(log.filter(" IN (AOM) BUFFER COUNT  =>").size(), 3);
    EXPECT_TRUE(log.contains("tmrSystem_Timer(processDelta) calling ws_set_Connection()"));
}

TEST_F(ServerChanges, FailingAndRefusedStatementsAreReportedAndTheOthersApply)
{
    // The first statement fails in the engine because its table doesn't exist. The other three are
    // refused for what they do: attach a file, change a setting, create a trigger.
    const QStringList refused = {
        "INSERT INTO no_such_table VALUES (1)", "ATTACH DATABASE '" + path("stolen.db") + "' AS s",
        "PRAGMA writable_schema = 1",
        "CREATE TRIGGER t AFTER INSERT ON c_free_text BEGIN DELETE FROM c_servers; END"};
    QStringList records = {record("INSERT INTO c_free_text (free_text) VALUES ('first')")};
    for (const QString& statement : refused)
        records << record(statement);
    records << record("INSERT INTO c_free_text (free_text) VALUES ('last')");
    // Version 3 is taken over in spite of the four failures, because the block was worked through
    // to its end.
    play("send DBS 500 3\n"
         "raw \"" +
         records.join("\\r") +
         "\\0\"\n"
         "expect_close timeout=10000\n"
         "expect_connect timeout=10000\n"
         "expect LGR 5=3\n");
    EXPECT_EQ(freeTexts(), (QStringList{"first", "last"}));
    // Each failed statement is shown to the user by its own text, in the order of the block.
    EXPECT_EQ(prompts(), refused);
    EXPECT_FALSE(QFile::exists(path("stolen.db")));
    QFile errors(files.t.state.log->clientErrorFilePath());
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(errors.readAll()).count(" Function db_execute_sql failed with "), 4);
}

TEST_F(ServerChanges, ABlockCutOffByACloseLeavesTheOldVersion)
{
    state().lUser.db_version = 4;
    // The closing zero is left out, so the block stays incomplete. The pause before the close lets
    // its bytes reach the client first.
    play("send DBS 500 9\n"
         "raw \"" +
         record("INSERT INTO c_free_text (free_text) VALUES ('half')") +
         "\"\n"
         "sleep 300\n"
         "close\n"
         "sleep 1000\n"
         "expect_connect timeout=10000\n"
         "expect LGR 5=4\n");
    EXPECT_TRUE(freeTexts().isEmpty());
    EXPECT_TRUE(files.t.logTexts().contains("connection closed during a delta block, partial block dropped"));
}

TEST_F(ServerChanges, AnUnloadDuringABlockLeavesTheOldVersion)
{
    state().lUser.db_version = 4;
    // Here the client ends the connection itself while the block is still open, so the script
    // expects a close and no second login.
    play("send DBS 500 9\n"
         "raw \"" +
             record("INSERT INTO c_free_text (free_text) VALUES ('half')") +
             "\"\n"
             "expect_close timeout=10000\n",
         [this] {
             ASSERT_TRUE(spinUntil([this] { return current->flags().AU; }, 10000));
             current->Form_Unload();
         });
    EXPECT_EQ(state().lUser.db_version, 4);
    EXPECT_TRUE(freeTexts().isEmpty());
    EXPECT_TRUE(files.t.logTexts().contains("connection closed during a delta block, partial block dropped"));
}

TEST_F(ServerChanges, ABlockOverItsCapIsDroppedWithItsConnection)
{
    // The block's first bytes may come in the same read as "DBS" or after it.
    for (const QString& arrival :
         {"send DBS 500 9\nraw \"" + QString(150, 'x') + "\" pieces=60,90 delay=100\n",
          "raw \"DBS\\t500\\t9\\0" + QString(60, 'x') + "\"\nraw \"" + QString(90, 'x') + "\" delay=100\n"}) {
        SCOPED_TRACE(arrival.toStdString());
        // Both arrivals write to the same log, so the count is compared with the one before this
        // run.
        const qsizetype closedBefore =
            files.t.logTexts().count("delta block larger than 100 bytes, connection closed");
        state().lUser.db_version = 4;
        state().appSettings.delta_block_limit = 100;
        play(arrival + "expect_close timeout=10000\n"
                       "expect_connect timeout=10000\n"
                       "expect LGR 5=4\n");
        EXPECT_EQ(files.t.logTexts().count("delta block larger than 100 bytes, connection closed"),
                  closedBefore + 1);
    }
}

TEST_F(ServerChanges, ABlockThatAppliesNothingLeavesTheVersionInForce)
{
    const QString a = "INSERT INTO c_free_text (free_text) VALUES ('a')";
    struct Case
    {
        const char* what;
        QString block;
        double version;
        QStringList applied;
    };
    // Each block is offered as version 9; the number in a case is the version expected afterwards.
    // INSERT OR ROLLBACK on a taken key undoes the whole transaction, so nothing counts as applied
    // and 4 stays. A first record of only four lines stops the run before the valid one after it.
    // In the third case the trailing separator adds an empty record, but one statement was already
    // applied, so 9 is kept.
    const Case cases[] = {
        {"a conflict that rolls the transaction back",
         block({"CREATE TABLE t (id INTEGER PRIMARY KEY)", "INSERT INTO t VALUES (1)", a,
                "INSERT OR ROLLBACK INTO t VALUES (1)", a}),
         4,
         {}},
        {"a first record without a statement", "0\n1\n2\n3\r" + block({a}), 4, {}},
        {"a stop after a statement applied", block({a}) + "\r", 9, {"a"}},
        // The block ran to its end: it is done, whatever its statements did.
        {"a complete block whose statements all failed",
         block({"INSERT INTO no_such_table VALUES (1)"}),
         9,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database, so the rows and the version of the previous case are reset
        // first.
        files.run(Db::Core, "DELETE FROM c_free_text");
        setVersion(4);
        applyBlock(c.block, 9);
        EXPECT_EQ(state().lUser.db_version, c.version);
        EXPECT_EQ(storedVersion(), QStringList{QString::number(c.version)});
        EXPECT_EQ(freeTexts(), c.applied);
    }
    // SQLite undoes CREATE TABLE along with the rest of a transaction, so the first case leaves no
    // table behind.
    EXPECT_EQ(files.column(Db::Core, "SELECT count(*) FROM sqlite_master WHERE name = 't'"),
              QStringList{"0"});
}

TEST_F(ServerChanges, TheLoginAfterABlockThatRolledBackAnnouncesTheVersionInForce)
{
    // Sets the file as well as the memory, since both are compared after the rollback.
    setVersion(4);
    // The table is empty, so the first insert gets row id 1. The second asks for the same id, and
    // the conflict rolls both back.
    play("send DBS 500 9\n"
         "raw \"" +
         record("INSERT INTO c_free_text (free_text) VALUES ('a')") + "\\r" +
         record("INSERT OR ROLLBACK INTO c_free_text (rowid, free_text) VALUES (1, 'b')") +
         "\\0\"\n"
         "expect_close timeout=10000\n"
         "expect_connect timeout=10000\n"
         "expect LGR 5=4\n");
    EXPECT_TRUE(freeTexts().isEmpty());
    EXPECT_EQ(storedVersion(), QStringList{"4"});
    // Unlike a block that was applied, this one stays stored.
    EXPECT_EQ(files.column(Db::Core, "SELECT count(*) FROM delta_datablock"), QStringList{"1"});
}

TEST_F(ServerChanges, ALongStatementLeavesHeartbeatsAnsweredAndAlertsStored)
{
    // Notes for each alert whether the delta run was still going when the alert was stored, which
    // the order of the packets alone could not show.
    struct NotingMessages final : MessageSink
    {
        DeltaService* deltas = nullptr;
        QStringList stored;
        QList<bool> duringRun;
        void store_message(qint16, const QString& packet) override
        {
            stored << packet;
            duringRun << deltas->delta_running();
        }
    } noted;
    noted.deltas = &deltas;
    messages = &noted;
    const QString failing = "INSERT INTO no_such_table VALUES (1)";
    // The pause lets the slow statement get under way. Both heartbeats must then be answered
    // within a second, which fails if the statement blocks the client's event loop. The alert is
    // sent between them, and its text is the only one stored.
    play("send DBS 500 12\n"
         "raw \"" +
         record(kSlow) + "\\r" + record(failing) +
         "\\0\"\n"
         "sleep 1000\n"
         "send HLO\n"
         "expect ACK timeout=1000\n"
         "send MSG alert\n"
         "send HLO\n"
         "expect ACK timeout=1000\n"
         "expect_close timeout=60000\n"
         "expect_connect timeout=10000\n"
         "expect LGR 5=12\n");
    EXPECT_EQ(noted.stored, QStringList{"MSG\talert"});
    EXPECT_EQ(noted.duringRun, QList<bool>{true});
    EXPECT_EQ(freeTexts(), QStringList{"slow 10000000"});
    EXPECT_EQ(prompts(), QStringList{failing});
    const QStringList log = files.t.logTexts();
    // The first heartbeat answer was logged before the reconnect that follows the run, so it was
    // not merely caught up on afterwards.
    EXPECT_LT(log.indexOf("SENDING HEARTBEAT ACK"),
              log.indexOf("tmrSystem_Timer(processDelta) calling ws_set_Connection()"));
}

TEST_F(ServerChanges, ARunCutShortByTheExitKeepsTheBlockAndTheVersionInForce)
{
    setVersion(4);
    // Counting to 2000000000 takes far longer than the 300 ms wait, so the run is certain to be
    // interrupted in its second statement.
    const QString endless = QString(kSlow).replace("10000000", "2000000000");
    {
        // A service of its own in an inner scope: its destructor plays the part of the program's
        // exit while the run is going on.
        DeltaService leaving(state(), files.databases);
        leaving.store_delta_blockdata(
            block({"INSERT INTO c_free_text (free_text) VALUES ('a')", endless}).toLatin1());
        leaving.update_db_version(9);
        EXPECT_FALSE(leaving.db_process_delta());
        spin(300);
        EXPECT_TRUE(leaving.delta_running());
    }
    // The first insert is gone too, because the interrupted run is undone as a whole.
    EXPECT_TRUE(freeTexts().isEmpty());
    EXPECT_EQ(storedVersion(), QStringList{"4"});
    EXPECT_EQ(state().lUser.db_version, 4);
    // The block is still stored and the old version still in force, so nothing is lost by the
    // exit.
    EXPECT_EQ(files.column(Db::Core, "SELECT count(*) FROM delta_datablock"), QStringList{"1"});
}

TEST_F(ServerChanges, ADeliveredFileThatIsNoDatabaseIsAcknowledgedButNotInstalled)
{
    // A repeating pattern that contains zero bytes, so lost, swapped or cut pieces would show.
    // Byte 1 is 7, and byte 37 is 259, which wraps to 3.
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    make("notes.bin", bytes);
    // The client answers the offer with SSF and ACK before the file's bytes are sent. SAK confirms
    // that the transfer is complete and says nothing about the installation; the client also logs
    // in again when the file could not be installed.
    play("send EXE 1 1 notes.bin dest {size:notes.bin} False \"\" {crc32:notes.bin}\n"
         "expect SSF\n"
         "expect ACK\n"
         "rawfile notes.bin pieces=600,400 delay=150\n"
         "expect SAK 1=A1B2 2=notes.bin 3=1 fields=4\n"
         "expect_close timeout=10000\n"
         "expect_connect timeout=10000\n"
         "expect LGR 1=alice\n");
    EXPECT_EQ(users(), QStringList{"OLD1"});
    EXPECT_TRUE(files.t.logTexts().filter("notes.bin not installed, not a database file").size() == 1);
    // The received file stays in the delivery folder, byte for byte.
    EXPECT_EQ(readFile(state().appSettings.SysPath + "Software Delivery/notes.bin"), bytes);
}

TEST_F(ServerChanges, ADeliveredSystemDatabaseIsInstalledAndUsed)
{
    // Holds NEW1 and not OLD1, so the list of users shows which file is open after the delivery.
    make("kv_system.mdb", systemDatabase("NEW1"));
    play("send EXE 1 1 kv_system.mdb kv_system.mdb {size:kv_system.mdb} False \"\" {crc32:kv_system.mdb}\n"
         "expect SSF\n"
         "expect ACK\n"
         "rawfile kv_system.mdb pieces=600 delay=20\n"
         "expect SAK 2=kv_system.mdb\n"
         "expect_close timeout=10000\n"
         "expect_connect timeout=10000\n"
         "expect LGR 1=alice\n");
    EXPECT_EQ(users(), QStringList{"NEW1"});
    // The replaced database is kept beside the new one as a backup.
    EXPECT_TRUE(QFile::exists(state().appSettings.SysPath + "kv_system.mdb.bak"));
}

TEST_F(ServerChanges, BadFilesAndNamesAreAnsweredWithSaf)
{
    make("good.bin", QByteArray(1000, 'g'));
    make("long.bin", QByteArray(1005, 'g'));
    // The first file has the right size and a wrong checksum. The second has a correct checksum
    // for its 1005 bytes, but only 1000 were announced. The other offers are turned down at once,
    // without an SSF, for a name that leads out of the folder, a wildcard or a size of zero. Field
    // 3 of SAF repeats the first number of the offer, 7 and not 9. The final heartbeat shows that
    // the connection survived all of it.
    play("send EXE 1 9 good.bin d 1000 False \"\" 1234ABCD\n"
         "expect SSF\nexpect ACK\n"
         "rawfile good.bin pieces=600,400 delay=100\n"
         "expect SAF 2=good.bin\n"
         "send EXE 2 9 long.bin d 1000 False \"\" {crc32:long.bin}\n"
         "expect SSF\nexpect ACK\n"
         "rawfile long.bin pieces=600,405 delay=100\n"
         "expect SAF 2=long.bin\n"
         "send EXE 3 9 ../x d 10 False \"\" 0\n"
         "expect SAF 2=../x\n"
         "send EXE 4 9 /etc/x d 10 False \"\" 0\n"
         "expect SAF 2=/etc/x\n"
         "send EXE 5 9 C:x d 10 False \"\" 0\n"
         "expect SAF 2=C:x\n"
         "send EXE 6 9 * d 10 False \"\" 0\n"
         "expect SAF 2=*\n"
         "send EXE 7 9 empty.bin d 0 False \"\" 0\n"
         "expect SAF 2=empty.bin 3=7\n"
         "send HLO\nexpect ACK\n");
    const QString folder = state().appSettings.SysPath + "Software Delivery/";
    // Rejected files are removed again, so nothing half received is left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    // This is where ../x would have ended up.
    EXPECT_FALSE(QFile::exists(state().appSettings.SysPath + "x"));
    // Only the two offers whose transfer began are listed; the refused names leave no entry.
    EXPECT_EQ(files.column(Db::Core,
                           "SELECT swd_filename FROM c_software_delivery_catalogue ORDER BY swd_file_seq"),
              (QStringList{"good.bin", "long.bin"}));
    EXPECT_FALSE(state().CS.isSet());
}

TEST_F(ServerChanges, RemoteCommandsReachTheirUsersOnly)
{
    // Ann has the first number flagged and gets 0711. Bob has both flagged and gets the second,
    // 0744. Cid is in another department and must not receive the bulk command.
    files.run(Db::System, "INSERT INTO c_users (public_id, account_name, location, department, profile_type, "
                          "loc_request, phone_1, phone_2, comm_rc_1, comm_rc_2) VALUES "
                          "('AA01', 'Ann', 'L1', 'D1', 0, 'LOC?', '0711', '0722', -1, 0), "
                          "('BB02', 'Bob', 'L1', 'D1', 0, 'WHERE', '0733', '0744', -1, -1), "
                          "('CC03', 'Cid', 'L1', 'D2', 0, 'PING', '0755', '', -1, 0)");
    state().lUser.account_name = "Operator";
    user_profile ann;
    ann.found = true;
    ann.public_id = "AA01";
    ann.account_name = "Ann";
    ann.loc_request = "LOC?";
    ann.phone_1 = "0711";
    ann.comm_rc_1 = true;
    RemoteCommands commands(state(), files.databases);
    // The first MSG comes from the single command, with an empty type and style 1; the next two
    // come from the bulk run for D1. The pause then gives any further message time to arrive, so
    // one sent for the unknown department D9 would come before the answer to the heartbeat.
    play("expect MSG 1= 3=LOC? 5=A1B2 6=Operator 7=AA01 8=Ann 9= 10= 12=A1B2 13=2 14=False 15=1 16=0711 17= "
         "18=AA01 19=AA01 20= 21= 22= 23=0 24=48 25=False 26=0 fields=27\n"
         "expect MSG 7=AA01 9=02 10=Default 12=AA01 15=2 16=0711 24=48\n"
         "expect MSG 7=BB02 9=02 10=Default 12=BB02 15=2 16=0744 24=48\n"
         "sleep 1500\n"
         "send HLO\n"
         "expect ACK\n",
         [&] {
             commands.send_remote_command(ann);
             // The address book sets the default type with style "2" before a bulk command.
             state().msg_type.message_type = "02";
             // Needed again here because the single command just before has blanked the type and
             // its text.
             state().msg_type.message_type_text = "Default";
             state().msg_type.message_style = "2";
             state().loc_dep = {"L1", "D1", 0, true};
             commands.send_remote_command_to_all_users();
             // No user has this department. The run must find no one instead of falling back to
             // the whole location.
             state().loc_dep = {"L1", "D9", 0, true};
             commands.send_remote_command_to_all_users();
         });
}
