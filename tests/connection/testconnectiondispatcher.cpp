// The packet dispatcher: each code's reaction, failures, raw transfers and what reaches the log.
#include "common/crc32.h"
#include "hostfixture.h"
#include "protocol/fields.h"
#include "settings/crypto.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

using namespace connection_testkit;

namespace {

// Server bytes go in through the fixture's socket, and results are read from the recorder, the
// state and the log. Packets sent and packets still queued are separate: acksSent() looks at the
// first, queue() at the second.
class Dispatcher : public HostFixture
{
protected:
    // The packets arrive in one read, so those behind the first wait in the buffer. Tests use this
    // to see whether a pass goes on after a given packet.
    void deliverPackets(std::initializer_list<QString> packets)
    {
        QByteArray bytes;
        for (const QString& packet : packets)
            bytes += wire::toWire(packet);
        socket.deliver(bytes);
    }
    int acksSent() const { return int(socket.sentPackets().count(QStringLiteral("ACK"))); }
    QStringList queue() const
    {
        // Entry 0 may not exist while nothing has been queued, so it is not indexed unchecked.
        return ts.state.msgStackOutbox.empty() ? QStringList() : ts.state.msgStackOutbox[0];
    }
    // Uses the crypto settings of the state under test, so the window can turn the hex text back
    // into the plain one.
    QString hexScrambled(QString text) const
    {
        cls_crypto crypto(ts.state.appSettings.crypto, 3);
        return crypto.hex_encode(crypto.encrypt(text));
    }
    QString deliveryFolder() const
    {
        return ts.state.appSettings.SysPath + QStringLiteral("Software Delivery");
    }
};

TEST_F(Dispatcher, LoginAnswerUsesOnlyTheFieldsItCarries)
{
    ts.state.appSettings.syncipservertime = true;
    const QString uid = hexScrambled(QStringLiteral("sa")), pwd = hexScrambled(QStringLiteral("pw9"));
    const QString base = QStringLiteral("LGT\tA1B2\t\t\t2024/03/05\t14:07:09");
    struct Case
    {
        QString packet;
        QString driver;
        qint16 enabled;
        QString sshHost;
    };
    // Counted from 0, field 6 is the driver, 7 the server, 8 and 9 the login, 10 the SSH host and
    // 13 its password. The first answer ends at field 5 and changes none of them. The second has a
    // driver but an empty server and leaves enabled at 0. The third names db1 and gets -1.
    const Case cases[] = {
        {base, QStringLiteral("old"), 0, QStringLiteral("oldssh")},
        {base + QStringLiteral("\tSQL Server\t\t") + uid + QStringLiteral("\t") + pwd,
         QStringLiteral("SQL Server"), 0, QStringLiteral("oldssh")},
        {base + QStringLiteral("\tSQL Server\tdb1\t") + uid + QStringLiteral("\t") + pwd +
             QStringLiteral("\tssh1\tx\t22\t") + pwd,
         QStringLiteral("SQL Server"), -1, QStringLiteral("ssh1")},
    };
    for (const Case& c : cases) {
        // The cases share one state, so the old values are put back first; otherwise a field that
        // was left alone could not be told from one set by the previous case.
        ts.state.appSettings.sql_server = {};
        ts.state.appSettings.sql_server.driver = QStringLiteral("old");
        ts.state.appSettings.SSH_SQL.ssh_host = QStringLiteral("oldssh");
        recorder.clockSets.clear();
        socket.sent.clear();
        logInWith(c.packet);
        EXPECT_EQ(entry().LOGIN_STATE, LOGIN_OK);
        EXPECT_EQ(recorder.clockSets, std::vector<QDateTime>{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))});
        EXPECT_EQ(ts.state.appSettings.sql_server.driver, c.driver);
        EXPECT_EQ(ts.state.appSettings.sql_server.enabled, c.enabled);
        EXPECT_EQ(ts.state.appSettings.SSH_SQL.ssh_host, c.sshHost);
        if (c.driver != QLatin1String("old")) {
            EXPECT_EQ(ts.state.appSettings.sql_server.uid, QStringLiteral("sa"));
            EXPECT_EQ(ts.state.appSettings.sql_server.pwd, QStringLiteral("pw9"));
        }
        EXPECT_EQ(socket.sentPackets().last(), QStringLiteral("ACK"));
    }
    // This is the state after the last case, the one answer that carried the SSH fields.
    EXPECT_EQ(ts.state.appSettings.SSH_SQL.ssh_password, QStringLiteral("pw9"));
    const QString logText = log().join(QLatin1Char('\n'));
    // The answers held both values as hex text, and neither form may reach the log with the
    // packet.
    EXPECT_FALSE(logText.contains(uid));
    EXPECT_FALSE(logText.contains(pwd));
}

TEST_F(Dispatcher, OwnProfileFoundAtLoginIsAnnounced)
{
    struct Case
    {
        QString answer;
        bool registration;
        int announced;
    };
    // Of the four answers just the first announces the profile: the id Z9Z9 is not the stored
    // profile's, registration mode turns the step off, and LTA is a different code.
    for (const Case& c :
         {Case{QStringLiteral("LGT\tA1B2"), false, 1}, Case{QStringLiteral("LGT\tZ9Z9"), false, 0},
          Case{QStringLiteral("LGT\tA1B2"), true, 0}, Case{QStringLiteral("LTAA1B2"), false, 0}}) {
        recorder.ownProfileLoads = 0;
        ts.state.registration_mode = c.registration;
        logInWith(c.answer);
        EXPECT_EQ(recorder.ownProfileLoads, c.announced) << c.answer.toStdString() << " " << c.registration;
    }
}

TEST_F(Dispatcher, ClockThatCannotBeSetIsLoggedAndTheLoginGoesOn)
{
    ts.state.appSettings.syncipservertime = true;
    recorder.clockMaySet = false;
    logInWith(QStringLiteral("LGT\tA1B2\t\t\t2024/03/05\t14:07:09\tSQL Server\tdb1\t\t"));
    // The entry quotes the whole packet; its login fields are empty here, so there is nothing to
    // mask.
    EXPECT_TRUE(log().contains(
        QStringLiteral("ERROR - Function Winsock_DataArrival failed with Operation not permitted - "
                       "LGT\tA1B2\t\t\t2024/03/05\t14:07:09\tSQL Server\tdb1\t\t")));
    // The server name stands behind the time in the packet and is still taken, the account is
    // loaded and the ACK goes out. A refused clock therefore does not end the handling of the
    // login answer as other failures do.
    EXPECT_EQ(ts.state.appSettings.sql_server.server, QStringLiteral("db1"));
    EXPECT_EQ(ts.state.lUser.account_name, QStringLiteral("Alice"));
    EXPECT_EQ(socket.sentPackets().last(), QStringLiteral("ACK"));

    ts.state.appSettings.syncipservertime = false;
    recorder.clockMaySet = true;
    logIn();
    EXPECT_TRUE(recorder.clockSets.empty());
}

TEST_F(Dispatcher, FailingPacketIsLoggedAndTheNextOnesAreStillHandled)
{
    connectNow();
    // LTS carries no field behind its code, so reading one fails. The heartbeat after it still
    // gets its ACK, so the failing packet has left the buffer and the pass went on.
    deliverPackets({QStringLiteral("LTS"), QStringLiteral("HLO")});
    EXPECT_TRUE(log().contains(
        QStringLiteral("ERROR - Function Winsock_DataArrival failed with Subscript out of range - LTS")));
    EXPECT_EQ(acksSent(), 1);
    EXPECT_EQ(log().filter(QStringLiteral("reprocess buffer =>HLO")).size(), 1);
}

TEST_F(Dispatcher, SyncAnswerHoldsAndLeavesTheSyncToTheTick)
{
    // The version is field 14, counted from 0. Fields 8 to 13 are empty and just hold its place.
    logInWith(QStringLiteral("LGS\tA1B2\t\t\t2024/03/05\t14:07:09\tSQL Server\tdb1\t\t\t\t\t\t\t12.5\tz"));
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_OK);
    EXPECT_TRUE(host->flags().sync_pending);
    EXPECT_TRUE(host->flags().server_hold && host->flags().update_hold);
    EXPECT_EQ(ts.state.appSettings.sync_db_version, QStringLiteral("12.5"));
    // Unlike LGT, this answer is not acknowledged in the same pass; it sets the holds and the
    // pending flag and stops there.
    EXPECT_EQ(acksSent(), 0);
}

// The console as the login answer reaches it: the caller id the SIP engine would take.
struct RecordingConsole final : ConsoleLoader
{
    explicit RecordingConsole(const AppState& state) : state(state) {}
    // The id is read from the state at the moment of the call, so a call made before the id was
    // stored would record a different value.
    void sip_set_callerId() override { callerIds << state.lUser.public_id; }
    const AppState& state;
    QStringList callerIds;
};

TEST_F(Dispatcher, OnlyAnAcceptedLoginSetsTheSipCallerIdOnceTheOwnIdIsStored)
{
    RecordingConsole console(ts.state);
    HostServices services = recorder.services();
    services.console = &console;
    // The fixture's window lets go of the socket before this one takes it.
    host.reset();
    // The window is given its services when it is built, so another console needs another window.
    host = std::make_unique<HostWindow>(ts.state, socket, services, false);
    host->setTickEnabled(true);
    // LGS logs in without setting a caller id. LGT records exactly one, which shows a single call
    // made after A1B2 had been stored.
    const struct
    {
        const char* answer;
        QStringList callerIds;
    } cases[] = {
        {"LGS\tC3D4\t\t\t2024/03/05\t14:07:09", {}},
        {"LGT\tA1B2\t\t\t2024/03/05\t14:07:09", {"A1B2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        console.callerIds.clear();
        // The second login has to start from a closed connection.
        if (socket.state() != ServerSocket::Closed)
            socket.close();
        logInWith(QString::fromLatin1(c.answer));
        EXPECT_EQ(console.callerIds, c.callerIds);
    }
}

TEST_F(Dispatcher, RefusedLoginSkipsTheRestAndEndsThroughTheAccessDeniedWindow)
{
    ts.state.appSettings.loginremember = true;
    ts.state.appSettings.loginpassword = QStringLiteral("5A 3B");
    ts.state.appSettings.loginusername = QStringLiteral("41 42");
    connectNow();
    host->ws_loginRequest();
    // The heartbeat behind the refusal must stay unanswered; the count of 0 acknowledgements below
    // checks that.
    deliverPackets({QStringLiteral("LGF"), QStringLiteral("HLO")});
    EXPECT_EQ(recorder.denials, QStringList{QStringLiteral("Invalid Login Credentials")});
    EXPECT_TRUE(log().contains(QStringLiteral("Login Request Failed LGF")));
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_FAILED);
    EXPECT_EQ(socket.currentState, ServerSocket::Closed);
    EXPECT_EQ(acksSent(), 0);
    const int attempts = socket.connectCalls;
    // A closed socket would normally make the tick connect again, so the count must stay the same
    // while the program is ending.
    tick();
    EXPECT_EQ(socket.connectCalls, attempts) << "no new login while the program ends";

    host->accessDeniedClose();
    EXPECT_TRUE(ts.state.appSettings.loginpassword.isEmpty());
    EXPECT_FALSE(ts.state.appSettings.loginremember);
    EXPECT_EQ(recorder.quits, 1);
    EXPECT_TRUE(log().contains(QStringLiteral("dovrane Terminated")));
    // Reading the file itself shows that the cleared password was saved and not just dropped from
    // memory. The user name stays.
    const QString ini = QString::fromLatin1(testing_support::readFile(cls_settings(ts.state).filePath()));
    EXPECT_TRUE(ini.contains(QStringLiteral("41 42")));
    EXPECT_FALSE(ini.contains(QStringLiteral("5A 3B")));
}

TEST_F(Dispatcher, NotPermittedShowsTheTrimmedReason)
{
    connectNow();
    deliverPackets({QStringLiteral("LNP\t  Account suspended  ")});
    // The blanks around the text are removed before it is shown, and the same trimmed text is kept
    // as the reason for the session's end.
    EXPECT_EQ(recorder.denials, QStringList{QStringLiteral("Account suspended")});
    EXPECT_EQ(host->flags().session_end_reason, QStringLiteral("Account suspended"));
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_FAILED);
    EXPECT_EQ(socket.currentState, ServerSocket::Closed);
}

TEST_F(Dispatcher, ShutdownEndsTheProgram)
{
    connectNow();
    deliverPackets({QStringLiteral("RSD"), QStringLiteral("HLO")});
    EXPECT_EQ(recorder.terminations, 1);
    // The heartbeat behind RSD gets no ACK, so the pass ends with the shutdown.
    EXPECT_EQ(acksSent(), 0);
}

TEST_F(Dispatcher, OnlineList)
{
    connectNow();
    deliverPackets({QStringLiteral("ALU\tA1B2\tC3D4")});
    // The list starts and ends with a tab, so every id in it has a tab on both sides.
    EXPECT_EQ(entry().online_list, QStringLiteral("\tA1B2\tC3D4\t"));
    deliverPackets({QStringLiteral("UOF\tA1B2"), QStringLiteral("UOL\tE5F6")});
    EXPECT_EQ(entry().online_list, QStringLiteral("\tC3D4\t")) << "UOL needs the highlight option";
    ts.state.appSettings.HighLightOnlineUsers = true;
    deliverPackets({QStringLiteral("UOL\tC3D4"), QStringLiteral("UOL\tE5F6")});
    // C3D4 was already in the list and is not added twice; E5F6 is new and goes to the end, in
    // front of the closing tab.
    EXPECT_EQ(entry().online_list, QStringLiteral("\tC3D4\tE5F6\t"));
    ts.state.registration_mode = true;
    deliverPackets({QStringLiteral("UOL\tA9A9")});
    // Registration mode ignores the notice even with the highlight option on.
    EXPECT_EQ(entry().online_list, QStringLiteral("\tC3D4\tE5F6\t"));
}

TEST_F(Dispatcher, DeltaBlockInOnePieceOrSeveral)
{
    logIn();
    host->flags().server_hold = host->flags().update_hold = true;
    // The length is given because the block holds its closing NUL. "rec1", a tab and "rec2" make
    // the 9 bytes announced, and the NUL makes the 10 that the finishing entry reports.
    socket.deliver(wire::toWire(QStringLiteral("DBS\t9\t4.5")) + QByteArray("rec1\trec2\0", 10));
    EXPECT_FALSE(host->flags().AU);
    EXPECT_TRUE(host->flags().delta_ready);
    EXPECT_FALSE(host->flags().server_hold || host->flags().update_hold);
    EXPECT_EQ(recorder.deltaBlocks, QList<QByteArray>{QByteArray("rec1\trec2")});
    EXPECT_EQ(recorder.dataVersions, std::vector<double>{4.5});
    EXPECT_TRUE(log().contains(QStringLiteral("127.0.0.1 IN (AOM) START  =>9<=")));
    EXPECT_TRUE(log().contains(QStringLiteral("127.0.0.1 IN (AOM) #1 - FINISHED  =>10<=")));

    host->flags().delta_ready = false;
    // 12 bytes are announced but 10 and a NUL arrive. The block still ends, so the NUL decides and
    // not the announced size.
    socket.deliver(wire::toWire(QStringLiteral("DBS\t12\t5")));
    EXPECT_TRUE(host->flags().AU);
    socket.deliver("abcd");
    socket.deliver("efgh");
    // One piece holds the end of the block, its NUL and a whole packet: 2 + 1 + 3 + 1 = 7 bytes.
    socket.deliver(QByteArray("ij\0HLO\0", 7));
    EXPECT_FALSE(host->flags().AU);
    EXPECT_EQ(recorder.deltaBlocks.last(), QByteArray("abcdefghij"));
    // One entry for each of the three pieces of the second block. The first block came in a single
    // piece and adds none.
    EXPECT_EQ(log().filter(QStringLiteral(" IN (AOM) BUFFER COUNT  =>")).size(), 3);
    EXPECT_TRUE(log().contains(QStringLiteral("127.0.0.1 IN (AOM) #2 - FINISHED  =>11<=")));
    // One ACK belongs to the login and one to the heartbeat behind the block.
    EXPECT_EQ(acksSent(), 2) << "what follows the block is read as packets";
}

TEST_F(Dispatcher, DeltaIgnoredUntilLoggedIn)
{
    connectNow();
    // AU would make the window read what follows as block data, so it must stay off before the
    // login.
    deliverPackets({QStringLiteral("DBS\t5\t3")});
    EXPECT_FALSE(host->flags().AU);
}

TEST_F(Dispatcher, DeliveredFileIsCheckedAndAnswered)
{
    logIn();
    // A delivered file is measured by its size, unlike a delta block, so the NUL at index 10 must
    // not end it.
    QByteArray content(1000, 'x');
    content[10] = '\0';
    const QString crc = cls_crc32::toText(cls_crc32().GetByteArrayCrc32(content));
    struct Case
    {
        QByteArray second;
        QString answer;
        bool kept;
    };
    // The second piece brings the total to 1000 bytes in the first case and to 1005 in the second.
    // Five bytes too many are enough for SAF, although the first 1000 match the checksum.
    const Case cases[] = {
        {content.mid(600), QStringLiteral("SAK\tA1B2\tclient.bin\t3"), true},
        {content.mid(600) + "12345", QStringLiteral("SAF\tA1B2\tclient.bin\t3"), false},
    };
    for (const Case& c : cases) {
        ts.state.msgStackOutbox.clear();
        deliverPackets({QStringLiteral("EXE\t3\t4\tclient.bin\tclient.bin\t1000\tFalse\t\t") + crc});
        EXPECT_TRUE(host->flags().SD);
        EXPECT_TRUE(ts.state.CS.isSet());
        // Both answers are queued before the first byte of the file has arrived.
        EXPECT_EQ(queue(), (QStringList{QStringLiteral("SSF"), QStringLiteral("ACK")}));
        socket.deliver(content.first(600));
        socket.deliver(c.second);
        EXPECT_FALSE(host->flags().SD);
        EXPECT_FALSE(ts.state.CS.isSet());
        EXPECT_EQ(queue().last(), c.answer);
        // Both cases use the same name, so after the second one the copy kept by the first is gone
        // as well.
        EXPECT_EQ(QFile::exists(deliveryFolder() + QStringLiteral("/client.bin")), c.kept);
        // This is file 3 of 4, so the delivery is not complete, whatever the answer was.
        EXPECT_FALSE(host->flags().swd_ready);
    }
    EXPECT_TRUE(log().contains(QStringLiteral("127.0.0.1 IN (SWD) =>client.bin<=")));
    EXPECT_TRUE(log().contains(QStringLiteral("127.0.0.1 IN (SOM) BUFFER COUNT  =>1005<=")));
    EXPECT_TRUE(
        log().contains(QStringLiteral("5 bytes after the delivered file dropped with it =>client.bin<=")));

    host->flags().server_hold = true;
    // Sequence 4 of 4. The checksum 0 does not match "abc", yet the delivery counts as finished
    // and the hold is lifted.
    deliverPackets({QStringLiteral("EXE\t4\t4\tlast.bin\tlast.bin\t3\tFalse\t\t0")});
    socket.deliver("abc");
    EXPECT_TRUE(host->flags().swd_ready) << "the last file ends the delivery, answered SAK or SAF";
    EXPECT_FALSE(host->flags().server_hold);
    // The three entries include the files that were answered with SAF.
    EXPECT_EQ(recorder.deliveredFiles.size(), 3);
}

TEST_F(Dispatcher, FileOutsideTheDeliveryFolderIsRefused)
{
    logIn();
    for (const QString& name :
         {QStringLiteral("../evil.sh"), QStringLiteral("sub/x.bin"), QStringLiteral("c:x.bin")}) {
        ts.state.msgStackOutbox.clear();
        deliverPackets({QStringLiteral("EXE\t1\t1\t") + name + QStringLiteral("\tx\t3\tFalse\t\t0")});
        // With SD off no raw transfer starts; the refusal is answered at once with the name and
        // sequence from the packet.
        EXPECT_FALSE(host->flags().SD);
        EXPECT_EQ(queue(), QStringList{QStringLiteral("SAF\tA1B2\t") + name + QStringLiteral("\t1")});
    }
    EXPECT_TRUE(recorder.deliveredFiles.isEmpty());
    // One level above the delivery folder is SysPath, so this is where the first name would have
    // put its file.
    EXPECT_FALSE(QFile::exists(ts.state.appSettings.SysPath + QStringLiteral("evil.sh")));
}

TEST_F(Dispatcher, TransferCutByTheConnectionIsDropped)
{
    logIn();
    deliverPackets({QStringLiteral("EXE\t1\t1\tpart.bin\tpart.bin\t100\tFalse\t\t0")});
    // 40 of the 100 announced bytes have arrived when the connection ends.
    socket.deliver(QByteArray(40, 'y'));
    socket.raisePeerClosed();
    EXPECT_FALSE(host->flags().SD);
    EXPECT_FALSE(ts.state.CS.isSet());
    EXPECT_FALSE(QFile::exists(deliveryFolder() + QStringLiteral("/part.bin")));
    connectNow();
    // If the transfer were still open, the heartbeat would be taken as file data. Its ACK, the
    // second after the one for the login, shows that packets are read again.
    deliverPackets({QStringLiteral("HLO")});
    EXPECT_EQ(acksSent(), 2);
}

TEST_F(Dispatcher, UnfinishedLoginAnswerIsMaskedAndLongBuffersAreCut)
{
    connectNow();
    const QString secretHex = hexScrambled(QStringLiteral("topsecret"));
    // The piece ends six characters into the user field. Even this fragment has to be masked,
    // before the packet is complete and can be split properly.
    socket.deliver(QStringLiteral("LGT\tA1B2\t\t\t2024/03/05\t14:07:09\tSQL Server\tdb1\t").toLatin1() +
                   secretHex.left(6).toLatin1());
    EXPECT_EQ(log().last(),
              QStringLiteral("buffer=>LGT\tA1B2\t\t\t2024/03/05\t14:07:09\tSQL Server\tdb1\t****<= is "
                             "incomplete, awaiting NULL terminator"));
    // The rest of the user field and the whole password arrive, still without a NUL. Searching for
    // the first six characters covers both, since the two fields hold the same hex text.
    socket.deliver(secretHex.mid(6).toLatin1() + '\t' + secretHex.toLatin1());
    EXPECT_FALSE(log().join(QLatin1Char('\n')).contains(secretHex.left(6)));

    const QString longMessage = QStringLiteral("MSG\tS1\tID1\t") + QString(5000, u'm');
    // The heartbeat's bytes and NUL complete the login packet left open above, so the long message
    // is what remains in the buffer to be reprocessed.
    deliverPackets({QStringLiteral("HLO"), longMessage});
    const QStringList reprocessed = log().filter(QStringLiteral("reprocess buffer =>"));
    ASSERT_FALSE(reprocessed.isEmpty());
    EXPECT_EQ(reprocessed.last(),
              QStringLiteral("reprocess buffer =>") + longMessage.left(1024) + QStringLiteral("<="));
    // The cut applies to the log; the message itself is handed on whole.
    EXPECT_EQ(recorder.messages.last(), longMessage);
}

// A cut line keeps its 1,024 characters as the log writes them, NULs and line breaks shown as
// their marks: the rest of a buffer of many packets, a packet with many line breaks, and an
// unfinished one.
TEST_F(Dispatcher, CutBuffersAndPacketsKeepTheirLengthInTheLog)
{
    const auto repeated = [](const QString& start, const QString& piece, int times) {
        QString text = start;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const QString message = QStringLiteral("MSG\tS1\tID1\t");
    // The first case sends 401 heartbeats at once. After the first is taken, 400 remain, each
    // followed by a NUL, which gives the shown text of 399 repeats and a closing mark.
    const struct
    {
        const char* what;
        QByteArray bytes;
        QString start;
        QString shown;
        QString end;
    } cases[] = {
        {"packets behind the first", repeated("HLO", QString(u'\0') + "HLO", 400).toLatin1() + '\0',
         QStringLiteral("reprocess buffer =>"), repeated("HLO", "<NULL>HLO", 399) + "<NULL>",
         QStringLiteral("<=")},
        {"a packet", repeated(message, "\n", 600).toLatin1() + '\0',
         QStringLiteral("127.0.0.1 IN (NOM) PACKET =>"), repeated(message, "<LF>", 600),
         QStringLiteral("<=")},
        {"an unfinished packet", repeated(message, "\r\n", 600).toLatin1(), QStringLiteral("buffer=>"),
         repeated(message, "<CR><LF>", 600), QStringLiteral("<= is incomplete, awaiting NULL terminator")},
    };
    connectNow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Remembering the log's length keeps entries of earlier cases out of the search.
        const qsizetype logged = log().size();
        socket.deliver(c.bytes);
        const QStringList lines = log().mid(logged).filter(c.start);
        // Later passes over the same buffer log shorter rests, so the first entry is the one to
        // compare.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first().size(), c.start.size() + 1024 + c.end.size());
        // The cut is made after the marks are written and may fall inside one. In the first case 3
        // + 113 * 9 = 1020 characters are followed by four more, so the text ends with "<NUL".
        EXPECT_EQ(lines.first(), c.start + c.shown.left(1024) + c.end);
    }
}

TEST_F(Dispatcher, TakeOverSuspendsThePassUntilReconnect)
{
    logIn();
    const int acks = acksSent();
    deliverPackets({QStringLiteral("LGB\t10.1.2.3"), QStringLiteral("HLO")});
    EXPECT_EQ(recorder.bounces,
              QStringList{QStringLiteral("Session Terminated, New Connection on  10.1.2.3")});
    EXPECT_TRUE(log().contains(QStringLiteral("Session TerminatedLGB")));
    EXPECT_TRUE(host->passSuspended());
    // The heartbeat behind the take-over has not been answered, so the number of ACKs is the same
    // as before.
    EXPECT_EQ(acksSent(), acks);
    tick();
    // The one call is the original login's; while the pass is suspended the tick does not connect.
    EXPECT_EQ(socket.connectCalls, 1);

    // Reconnecting lifts the suspension and lets the pass go on, as the heartbeat entry shows. The
    // login state returns to idle, and the next tick connects again.
    host->sessionBounceReconnect();
    EXPECT_FALSE(host->passSuspended());
    EXPECT_TRUE(log().contains(QStringLiteral("SENDING HEARTBEAT ACK")));
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_IDLE);
    tick();
    EXPECT_EQ(socket.connectCalls, 2);
}

// The message handler, the login check and the delta store failing with errors of their own
// kinds, as a database library or a bug would throw them.
class FailingSinks final : public MessageSink, public DeltaSink
{
public:
    // runtime_error here and logic_error below share just std::exception as their base, so a
    // handler for one of them would miss the other.
    void store_message(qint16, const QString&) override { throw std::runtime_error("database is locked"); }
    void validate_open_case_responders() override
    {
        throw std::logic_error("Object invalid or no longer set");
    }
    void store_delta_blockdata(const QByteArray&) override { throw std::runtime_error("disk I/O error"); }
};

TEST_F(Dispatcher, AFailureOfAnyKindEndsOnlyItsPass)
{
    FailingSinks failing;
    HostServices services = recorder.services();
    // One object stands in for both sinks, so the login, a message and a delta block each fail
    // inside the same window.
    services.messages = &failing;
    services.deltas = &failing;
    host.reset();
    host = std::make_unique<HostWindow>(ts.state, socket, services, false);
    host->setTickEnabled(true);

    logIn();
    // The state was set before the check threw, so the login stands although its ACK is missing.
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_OK);
    EXPECT_EQ(acksSent(), 0) << "the failure ends the login answer before its ACK";
    deliverPackets({QStringLiteral("MSG\tS1\tID1"), QStringLiteral("HLO")});
    EXPECT_EQ(acksSent(), 1) << "the heartbeat behind the failing message is still answered";
    // The store fails after the block has been received in full. AU has to be cleared all the
    // same, or the next heartbeat would be read as block data.
    deliverPackets({QStringLiteral("DBS\t3\t2")});
    socket.deliver(QByteArray("abc\0", 4));
    EXPECT_FALSE(host->flags().AU);
    deliverPackets({QStringLiteral("HLO")});
    EXPECT_EQ(acksSent(), 2);

    const QString failed = QStringLiteral("ERROR - Function Winsock_DataArrival failed with ");
    const QStringList lines = log();
    EXPECT_TRUE(lines.contains(failed + QStringLiteral("Object invalid or no longer set - LGT\tA1B2")));
    EXPECT_TRUE(lines.contains(failed + QStringLiteral("database is locked - MSG\tS1\tID1")));
    EXPECT_EQ(lines.filter(failed + QStringLiteral("disk I/O error")).size(), 1);

    // A server's text, however long, fills the failure line with its first KiB only.
    const QString text(5 * 1024 * 1024, QLatin1Char('x'));
    deliverPackets({QStringLiteral("MSG\tS1\tID2\t") + text});
    const QStringList cut = log().filter(failed + QStringLiteral("database is locked - MSG\tS1\tID2"));
    ASSERT_EQ(cut.size(), 1);
    // The count is that of the whole packet: "MSG", "S1" and "ID2" with their three tabs make the
    // 11 characters in front of the text.
    EXPECT_TRUE(cut[0].endsWith(QStringLiteral("... (%1 characters)").arg(text.size() + 11)));
    // Leaves room for the 1,024 characters kept, the wording in front of them and the count
    // behind.
    EXPECT_LT(cut[0].size(), 1200);
}

TEST_F(Dispatcher, TakeOverWithoutItsAddressStillEndsTheSession)
{
    logIn();
    // A missing address is taken as empty and not as a failure, unlike the missing field of LTS.
    // The message therefore just ends in its two blanks.
    deliverPackets({QStringLiteral("LGB")});
    EXPECT_EQ(recorder.bounces, QStringList{QStringLiteral("Session Terminated, New Connection on  ")});
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_BOUNCED);
    // The databases are closed at the take-over and opened again by the reconnect below, once
    // each.
    EXPECT_EQ(recorder.databaseCloses, 1);
    EXPECT_TRUE(log().filter(QStringLiteral("ERROR - Function")).isEmpty());

    host->sessionBounceReconnect();
    EXPECT_EQ(recorder.databaseOpens, 1);
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_IDLE);
}

TEST_F(Dispatcher, PacketsRightBehindADeltaBlockAreReadHoweverTheStreamIsCut)
{
    logIn();
    const QByteArray dbs = wire::toWire(QStringLiteral("DBS\t11\t7"));
    const QByteArray block = "r1\nUPDATE x";
    QStringList alerts;
    QByteArray alertBytes;
    for (int i = 1; i <= 3; ++i) {
        alerts << QStringLiteral("MSG\tS1\tID%1").arg(i);
        alertBytes += wire::toWire(alerts.last());
    }
    const QByteArray stream = dbs + block + '\0' + alertBytes;
    // Index of the NUL that ends the block, counted from the start of the stream.
    const qsizetype nul = dbs.size() + block.size();
    // Starts one byte before the end of the DBS packet, so its own NUL comes in the second piece,
    // and goes on until the second piece is a single byte.
    for (qsizetype cut = dbs.size() - 1; cut < stream.size(); ++cut) {
        recorder.messages.clear();
        recorder.deltaBlocks.clear();
        const qsizetype logged = log().size();
        socket.deliver(stream.first(cut));
        socket.deliver(stream.sliced(cut));
        EXPECT_EQ(recorder.deltaBlocks, QList<QByteArray>{block}) << "cut at " << cut;
        EXPECT_EQ(recorder.messages, alerts) << "cut at " << cut;
        // What followed the block's NUL in the piece that ended it.
        const qsizetype behind = cut > nul ? cut - nul - 1 : alertBytes.size();
        // If the block's NUL is in the first piece, just the rest of that piece counts as behind
        // it: a cut at nul + 1 leaves 0 bytes and no entry, a cut at nul + 5 leaves 4. Otherwise
        // the second piece ends the block and holds all the alerts.
        const QStringList told = log().mid(logged).filter(QStringLiteral("after the delta block"));
        if (behind == 0)
            EXPECT_TRUE(told.isEmpty()) << "cut at " << cut;
        else
            EXPECT_EQ(
                told,
                QStringList{QStringLiteral("%1 bytes after the delta block read as packets").arg(behind)})
                << "cut at " << cut;
    }
}

TEST_F(Dispatcher, AHugePacketLeavesTheLogSmall)
{
    connectNow();
    // Both files are added up, since a change of log file during the test would move the bytes
    // from one to the other.
    const auto logBytes = [this] {
        return QFileInfo(ts.log->logFilePath()).size() + QFileInfo(ts.log->previousLogFilePath()).size();
    };
    const qint64 before = logBytes();
    // 40 MiB without its end: past the receive buffer's cap, whose drop starts a new packet
    // that the last piece ends.
    const QByteArray piece(4 * 1024 * 1024, 'm');
    socket.deliver("MSG\t" + piece);
    for (int i = 1; i < 10; ++i)
        socket.deliver(piece);
    // The closing NUL ends the packet that began after the drop, so one is still logged and
    // handled.
    socket.deliver(QByteArray(1, '\0'));
    EXPECT_LT(logBytes() - before, 1024 * 1024);
    const QStringList lines = log();
    const QString shownPacket =
        QStringLiteral("127.0.0.1 IN (NOM) PACKET =>") + QString(1024, u'm') + QStringLiteral("<=");
    // This packet starts in the middle of the stream, so it shows 1,024 letters and no MSG.
    EXPECT_TRUE(lines.contains(shownPacket));
    // "MSG" and its tab take 4 of the 1,024 characters, which leaves 1,020 letters.
    EXPECT_TRUE(lines.contains(QStringLiteral("buffer=>MSG\t") + QString(1020, u'm') +
                               QStringLiteral("<= is incomplete, awaiting NULL terminator")));
}

} // namespace
