/*
 * Checks the scripted alert server, mostly in this process and once as the separate program. A
 * test parses a scenario text, starts a ScriptedServer on it and plays the other side with
 * TestClient over a real loopback connection. It then waits for the scenario to finish and
 * compares the outcome, the packets the client got and those the server recorded. Packets are
 * tab-separated fields ended by a zero byte, with the code as field 0. A client that does not
 * answer in time makes the scenario fail, so the order of sends and waits in a test follows its
 * script.
 */
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "common/crc32.h"
#include "protocol/fields.h"
#include "protocol/framing.h"
#include "settings/crypto.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>
#include <optional>

namespace {

// A client that collects the packets the server sends.
class TestClient
{
public:
    // Blocks for up to 3 seconds and returns false when no connection was made. The handler
    // captures this, so the client must stay where it is in memory once connected.
    bool connectTo(quint16 port)
    {
        m_socket = std::make_unique<QTcpSocket>();
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] {
            m_framer.append(m_socket->readAll());
            QByteArrayView packet;
            // The view does not own its bytes, so the packet is copied before the framer is used
            // again.
            while (m_framer.next(&packet))
                packets.append(packet.toByteArray());
        });
        m_socket->connectToHost(QHostAddress::LocalHost, port);
        return m_socket->waitForConnected(3000);
    }
    // Adds the zero byte that ends a packet; callers pass the fields alone.
    void send(const QByteArray& text) { m_socket->write(text + '\0'); }
    bool waitForPackets(int count)
    {
        return testing_support::waitForOwn([&] { return packets.size() >= count; }, 3000);
    }
    void close() { m_socket->disconnectFromHost(); }

    QList<QByteArray> packets;

private:
    std::unique_ptr<QTcpSocket> m_socket;
    PacketFramer m_framer;
};

// Parses the scenario and starts a server that already listens when it is returned. The checks are
// EXPECT because ASSERT works only in functions returning void, so a text that does not parse
// records a failure and returns null.
std::unique_ptr<ScriptedServer> serverFor(const QString& scenario, const QString& base = QString())
{
    QString error;
    auto steps = parseScenario(scenario, ScenarioOptions{base, crypto_constants()}, &error);
    EXPECT_TRUE(steps) << error.toStdString();
    if (!steps)
        return nullptr;
    auto server = std::make_unique<ScriptedServer>(std::move(*steps));
    EXPECT_TRUE(server->listen());
    server->start();
    return server;
}

// As long as the scenario may run.
bool waitFinished(const ScriptedServer& server)
{
    // Without a limit, as with a heartbeat or a hold, only the slack for a loaded machine is left
    // to wait.
    return testing_support::waitForOwn([&] { return server.outcome().finished; },
                                       server.limitMs().value_or(0) + testing_support::kLoadSlackMs);
}

} // namespace

// Walks one long script through both connections. The raw steps send "HLO", a zero and "HL", and
// later "O" and a zero: two whole packets, the second spread over two steps, so the client's
// framer has to join the pieces.
TEST(AlertServer, PlaysALoginRawPiecesAndAReconnection)
{
    testing_support::Sandbox sandbox;
    // Nine bytes whose CRC-32 is the well-known check value CBF43926; the EXE packet below must
    // carry both the size and this sum.
    testing_support::writeFile(sandbox.file("a.bin"), "123456789");
    auto server = serverFor(R"(
# a login, a file announcement and a heartbeat cut into pieces
expect_connect
expect LGR 1=op 2="pass word" 3=1 fields=7
send LGT AB12 "" "" {date} {time} "SQL Server" db {scramble:sa}
expect ACK fields=1
send EXE 1 1 a.bin a.bin {size:a.bin} False "" {crc32:a.bin}
raw "HLO\0HL" pieces=2,3 delay=150
raw O\0
expect_close timeout=3000
expect_connect
expect MSG 3="hello world"
)",
                            sandbox.path());
    ASSERT_TRUE(server);

    TestClient client;
    ASSERT_TRUE(client.connectTo(server->port()));
    // Seven fields counting the code, as the script's fields=7 asks; field 2 holds a blank, which
    // the script has to quote.
    client.send("LGR\top\tpass word\t1\t2.7.1017\t0\t0");
    ASSERT_TRUE(client.waitForPackets(1));
    const QList<QByteArray> lgt = client.packets[0].split('\t');
    ASSERT_EQ(lgt.size(), 9);
    EXPECT_EQ(lgt[0], "LGT");
    EXPECT_EQ(lgt[4], QDate::currentDate().toString("yyyy/MM/dd").toLatin1());
    cls_crypto crypto;
    // The script's scramble placeholder arrives as hex text, so decoding and decrypting it must
    // give "sa" back.
    EXPECT_EQ(crypto.decrypt(crypto.hex_decode(QString::fromLatin1(lgt[8]))), "sa");

    client.send("ACK");
    // One LGT, one EXE and two HLO packets; the ACK is what lets the server go past the LGT.
    ASSERT_TRUE(client.waitForPackets(4));
    EXPECT_EQ(client.packets[1], "EXE\t1\t1\ta.bin\ta.bin\t9\tFalse\t\tCBF43926");
    EXPECT_EQ(client.packets.mid(2), (QList<QByteArray>{"HLO", "HLO"}));

    // The script waits for this close before it accepts a second connection.
    client.close();
    TestClient again;
    ASSERT_TRUE(again.connectTo(server->port()));
    again.send("MSG\t\t\thello world");
    ASSERT_TRUE(waitFinished(*server));
    EXPECT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();

    const auto& received = server->received();
    // LGR, ACK and MSG. Connections count from 1, so the packet of the second client carries 2,
    // and the times never run backwards across the two.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].connection, 1);
    EXPECT_EQ(received[1].packet, "ACK");
    EXPECT_EQ(received[2].connection, 2);
    EXPECT_LE(received[0].ms, received[1].ms);
    EXPECT_LE(received[1].ms, received[2].ms);
}

// Eight bytes in pieces of four make each piece one whole HLO.
TEST(AlertServer, PacesRawPiecesByTheirDelay)
{
    auto server = serverFor(
        "expect_connect\nexpect ACK\nraw \"HLO\\0HLO\\0\" pieces=4 delay=300\nexpect ACK\nexpect ACK\n");
    TestClient client;
    ASSERT_TRUE(client.connectTo(server->port()));
    client.send("ACK");
    ASSERT_TRUE(client.waitForPackets(1));
    client.send("ACK");
    // The last ACK is held back until the second HLO is here, so its time shows when that piece
    // came. Sent earlier, it could reach the server before the pause was over.
    ASSERT_TRUE(client.waitForPackets(2));
    client.send("ACK");
    ASSERT_TRUE(waitFinished(*server));
    EXPECT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
    const auto& received = server->received();
    ASSERT_EQ(received.size(), 3u);
    // The raw step starts only after the first ACK, and its second piece leaves 300 ms later.
    EXPECT_GE(received[2].ms - received[0].ms, 299);
}

TEST(AlertServer, ReportsAMismatchWithThePacketAndTheStep)
{
    const struct
    {
        const char* scenario;
        QByteArray sent;
        const char* message;
    } cases[] = {
        {"expect_connect\nexpect LGR 1=operator\n", "LGR\tbob\tsecret\t1",
         "step 2 (line 2: expect LGR 1=operator): got \"LGR\\tbob\\t****\\t1\": field 1 is \"bob\", not "
         "\"operator\""},
        {"expect_connect\n\nexpect ACK fields=1\n", "ACK\tx",
         "step 2 (line 3: expect ACK fields=1): got "
         "\"ACK\\tx\": it has 2 fields, not 1"},
        {"expect_connect\nexpect ACK\n", "HLO",
         "step 2 (line 2: expect ACK): got \"HLO\": the code is not \"ACK\""},
        {"expect_connect\nexpect MSG 30=x\n", "MSG\ta",
         "step 2 (line 2: expect MSG 30=x): got \"MSG\\ta\": it "
         "has no field 30"},
        {"expect_connect\nexpect ACK timeout=100\n", "",
         "step 2 (line 2: expect ACK timeout=100): no packet "
         "within 100 ms"},
    };
    for (const auto& c : cases) {
        auto server = serverFor(c.scenario);
        TestClient client;
        ASSERT_TRUE(client.connectTo(server->port()));
        // An empty entry means that the client stays silent, which lets the 100 ms timeout run
        // out.
        if (!c.sent.isEmpty())
            client.send(c.sent);
        ASSERT_TRUE(waitFinished(*server)) << c.scenario;
        EXPECT_FALSE(server->outcome().passed);
        EXPECT_EQ(server->outcome().message, c.message);
    }
}

TEST(AlertServer, SilenceDropsWhatArrivesWhileSleepKeepsIt)
{
    auto server = serverFor("expect_connect\nsilent 300\nsleep 300\nexpect ACK 1=kept\n");
    TestClient client;
    ASSERT_TRUE(client.connectTo(server->port()));
    client.send("ACK\tdropped");
    // Waits past the 300 ms of silence and into the 300 ms of sleep after it, so the second ACK
    // arrives while the server sleeps and is kept for the expect step.
    QTest::qWait(400);
    client.send("ACK\tkept");
    ASSERT_TRUE(waitFinished(*server));
    EXPECT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
    // The dropped packet is recorded as well; dropping means only that no step gets to match it.
    EXPECT_EQ(server->received().size(), 2u);
}

// The link is held, a hundred times faster here, for as long as the client keeps it: HLO after
// HLO, each once the one before has its ACK, while what else the client sends is let go. It
// ends, passed, when the client closes; a client that leaves an HLO unanswered fails it.
TEST(AlertServer, AHeartbeatHoldsTheLinkUntilTheClientCloses)
{
    // Built by hand because serverFor() has no argument for the speed, here 100: the 3000 ms
    // between heartbeats become 30.
    QString error;
    auto steps = parseScenario("expect_connect\nheartbeat 3000 timeout=5000\nexpect_connect\n",
                               ScenarioOptions{{}, crypto_constants(), 100}, &error);
    ASSERT_TRUE(steps) << error.toStdString();
    ScriptedServer server(std::move(*steps));
    ASSERT_TRUE(server.listen());
    server.start();
    TestClient client;
    ASSERT_TRUE(client.connectTo(server.port()));
    // The next HLO comes only after the ACK, so waiting for packet n also proves that the one
    // before was answered.
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(client.waitForPackets(n));
        EXPECT_EQ(client.packets.last(), "HLO");
        client.send("MSG\tlet go");
        client.send("ACK");
    }
    client.close();
    TestClient next;
    ASSERT_TRUE(next.connectTo(server.port()));
    ASSERT_TRUE(waitFinished(server));
    EXPECT_TRUE(server.outcome().passed) << server.outcome().message.toStdString();
    // Three rounds of one MSG and one ACK: what the heartbeat lets go is still recorded.
    EXPECT_EQ(server.received().size(), 6u);

    // The other ending: this client connects but never answers, so the first HLO runs into its
    // timeout.
    auto unanswered = serverFor("expect_connect\nheartbeat 30 timeout=200\n");
    TestClient silent;
    ASSERT_TRUE(silent.connectTo(unanswered->port()));
    ASSERT_TRUE(waitFinished(*unanswered));
    EXPECT_EQ(unanswered->outcome().message,
              "step 2 (line 2: heartbeat 30 timeout=200): no ACK to HLO within 200 ms");
}

// A hold stands until the test gives its cue, a cue given before the hold is reached included: only
// then does the next packet go.
TEST(AlertServer, AHoldWaitsForItsCue)
{
    auto server = serverFor("expect_connect\nhold first\nsend HLO\nhold second\nsend HLO\n");
    TestClient client;
    ASSERT_TRUE(client.connectTo(server->port()));
    // Long enough for an HLO to arrive if the first hold did not stop the script.
    QTest::qWait(200);
    EXPECT_TRUE(client.packets.isEmpty());
    // Given out of order on purpose: "second" must be remembered until its hold is reached, and
    // must not release the first.
    server->cue("second");
    server->cue("first");
    ASSERT_TRUE(client.waitForPackets(2));
    ASSERT_TRUE(waitFinished(*server));
    EXPECT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
}

// Tests wait for a scenario's end by this limit: it counts every wait for the client in full, the
// pauses between raw pieces and the pauses as played; a heartbeat leaves the end to the client, and a
// hold to the test.
TEST(AlertServer, ItsLimitIsTheLongestItCanRun)
{
    // An expect without a timeout counts 5000 ms, so the first case is 5000 + 300 + 1000 = 6300.
    // In the second, eight bytes cut after 2 and 3 make three pieces with two pauses: 2 * 150 +
    // 2000 + 400 = 2700. The third divides the pause by the speed but not the wait for the client:
    // 2000 / 100 + 5000 = 5020.
    const struct
    {
        const char* scenario;
        int speed;
        // Empty when the script has no end of its own.
        std::optional<qint64> limitMs;
    } cases[] = {
        {"expect_connect\nexpect ACK timeout=300\nsend HLO\nclose\nexpect_close timeout=1000\n", 1, 6300},
        {"raw \"HLO\\0HLO\\0\" pieces=2,3 delay=150\nsleep 2000\nsilent 400\n", 1, 2700},
        {"sleep 2000\nexpect ACK\n", 100, 5020},
        {"expect_connect\nheartbeat 30000 timeout=60000\nexpect_connect\n", 1, std::nullopt},
        {"expect_connect\nhold cue\n", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        QString error;
        auto steps = parseScenario(c.scenario, ScenarioOptions{{}, crypto_constants(), c.speed}, &error);
        ASSERT_TRUE(steps) << error.toStdString();
        // The limit follows from the steps alone, so the server neither listens nor starts here.
        EXPECT_EQ(ScriptedServer(std::move(*steps)).limitMs(), c.limitMs) << c.scenario;
    }
}

// Each text breaks one rule of the script language, and the message must name the line where it
// happens. Parsing fails as a whole: no steps are returned, even when earlier lines were fine.
TEST(AlertServer, RefusesABrokenScenarioWithItsLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"expect_connect\nshout LGR\n", "line 2: unknown command \"shout\""},
        {"send \"LGR\n", "line 1: a quote is not closed"},
        {"sleep soon\n", "line 1: duration must be a whole number, not \"soon\""},
        {"expect LGR 1=a bogus\n", "line 1: unexpected argument \"bogus\""},
        {"rawfile missing.bin\n", "line 1: cannot read /nonexistent/missing.bin"},
        {"raw \\x4\n", "line 1: \\x needs two hex digits"},
        {"hold\n", "line 1: hold needs exactly one cue"},
    };
    for (const auto& c : cases) {
        QString error;
        // The base folder does not exist, so the rawfile case fails on reading, and its message
        // shows the name resolved against that folder.
        EXPECT_FALSE(parseScenario(c.text, ScenarioOptions{"/nonexistent", crypto_constants()}, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Runs the built program from the folder named in DV_BIN, which must be set. The test learns the
// port from the program's first output line, so it has to read that line before a client can
// connect.
TEST(AlertServer, TheProgramListensOnLoopbackAndReportsTheOutcome)
{
    testing_support::Sandbox sandbox;
    testing_support::writeFile(sandbox.file("s.scn"), "expect_connect\nexpect LGR\nsend HLO\nexpect ACK\n");
    QProcess process;
    process.start(qEnvironmentVariable("DV_BIN") + "/alertserver",
                  {"--record", sandbox.file("record.txt"), sandbox.file("s.scn")});
    ASSERT_TRUE(testing_support::waitUntilOwn(
        [&process] {
            // A zero timeout only collects output that is already there; the surrounding wait does
            // the repeating. canReadLine() then makes sure that the line is complete before the
            // port is cut from it.
            process.waitForReadyRead(0);
            return process.canReadLine();
        },
        process.processId(), testing_support::kProgramStepMs));
    const QByteArray first = process.readLine().trimmed();
    ASSERT_TRUE(first.startsWith("listening on 127.0.0.1:")) << first.constData();
    const quint16 port = first.mid(first.lastIndexOf(':') + 1).toUShort();

    TestClient client;
    ASSERT_TRUE(client.connectTo(port));
    client.send("LGR\top\tpw");
    ASSERT_TRUE(client.waitForPackets(1));
    client.send("ACK");
    ASSERT_TRUE(testing_support::spinUntilFinishedOwn(process, testing_support::kProgramStepMs));
    EXPECT_EQ(process.exitCode(), 0);
    // The first line was read above, so this is all the rest of the output. The four steps are the
    // four lines of the script.
    EXPECT_EQ(process.readAll(), "PASS: all 4 steps passed\n");
    const QList<QByteArray> lines = testing_support::readFile(sandbox.file("record.txt")).split('\n');
    // Two records, each ended by a line break, so the split gives an empty third entry.
    ASSERT_EQ(lines.size(), 3);
    // Columns are separated by real tabs, while tabs inside the packet are written as a backslash
    // and a t, so the packet stays one column.
    EXPECT_TRUE(lines[0].endsWith("\t1\tLGR\\top\\tpw")) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith("\t1\tACK"));
}
