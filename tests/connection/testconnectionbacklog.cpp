// Packets received in a burst, handled in slices with turns of the event loop between them: their
// order, the heartbeat among them, raw transfers that start among them, and what happens to them
// when the connection ends or the program does. Every slice here is one pass long.
#include "common/crc32.h"
#include "hostfixture.h"
#include "protocol/fields.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <functional>
#include <utility>
#include <vector>

using namespace connection_testkit;

namespace {

class Backlog : public HostFixture
{
protected:
    Backlog() { host->setSliceBudgetMs(0); }

    static QByteArray wireOf(std::initializer_list<QString> packets)
    {
        QByteArray bytes;
        for (const QString& packet : packets)
            bytes += wire::toWire(packet);
        return bytes;
    }
    // Turns of the event loop, each handling one pass, until the condition holds.
    static bool turnsUntil(const std::function<bool()>& condition)
    {
        for (int turn = 0; turn < 100 && !condition(); ++turn)
            QCoreApplication::processEvents();
        return condition();
    }
    void handleAll()
    {
        EXPECT_TRUE(turnsUntil([this] { return !host->receivedWaiting(); }));
    }
    int acksSent() const { return int(socket.sentPackets().count(QStringLiteral("ACK"))); }
    static QString msg(const char* id) { return QStringLiteral("MSG\t") + QLatin1String(id); }
};

// A read of four packets: the event loop turns after each, the packets keep their order, and the
// heartbeat among them is answered as it is reached, before the packets after it.
TEST_F(Backlog, TheEventLoopTurnsBetweenThePacketsOfOneRead)
{
    logIn();
    QStringList seen;
    recorder.onStore = [&] {
        seen << recorder.messages.last() + QStringLiteral(" after %1 ACK").arg(acksSent());
        if (seen.size() == 1)
            QMetaObject::invokeMethod(
                qApp, [&] { seen << QStringLiteral("event loop"); }, Qt::QueuedConnection);
    };
    const int acksBefore = acksSent();
    socket.deliver(wireOf({msg("1"), msg("2"), QStringLiteral("HLO"), msg("3")}));
    EXPECT_EQ(recorder.messages, QStringList{msg("1")});
    EXPECT_TRUE(host->receivedWaiting());

    handleAll();
    const QString before = QStringLiteral(" after %1 ACK").arg(acksBefore);
    const QString after = QStringLiteral(" after %1 ACK").arg(acksBefore + 1);
    EXPECT_EQ(seen, (QStringList{msg("1") + before, QStringLiteral("event loop"), msg("2") + before,
                                 msg("3") + after}));
}

// A turn of the event loop between two slices that takes long (the window waiting for a display far
// away as it paints) gives the next slice twice as long: the burst goes on at its pace, whatever the
// turns cost.
TEST_F(Backlog, ALongTurnOfTheEventLoopGivesTheNextSliceLonger)
{
    logIn();
    host->setSliceBudgetMs(PacketDispatcher::kSliceBudgetMs);
    // What has been handled at each turn: the first turn is long.
    std::vector<qsizetype> atTurns;
    bool turnAwaited = false;
    recorder.onStore = [&] {
        QThread::msleep(1);
        if (std::exchange(turnAwaited, true))
            return;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                turnAwaited = false;
                atTurns.push_back(recorder.messages.size());
                if (atTurns.size() == 1)
                    QThread::msleep(300);
            },
            Qt::QueuedConnection);
    };
    QByteArray burst;
    for (int n = 0; n < 400; ++n)
        burst += wire::toWire(msg("M") + QString::number(n));
    socket.deliver(burst);
    handleAll();
    // The turn after the last slice.
    QCoreApplication::processEvents();
    ASSERT_GE(atTurns.size(), 2u);
    EXPECT_GE(atTurns[1] - atTurns[0], 5 * atTurns[0]) << "handled " << atTurns[0] << " in the first slice, "
                                                       << atTurns[1] - atTurns[0] << " after the long turn";
}

// Bytes that arrive while earlier ones wait join the queue behind them, also when a raw transfer
// starts among the earlier ones: a delta block, or a delivered file.
TEST_F(Backlog, ARawTransferStartingAmongWaitingPacketsTakesTheBytesAfterIt)
{
    QByteArray file("abcde");
    const QString crc = cls_crc32::toText(cls_crc32().GetByteArrayCrc32(file));
    const struct
    {
        const char* name;
        QList<QByteArray> reads;
        std::function<void()> check;
    } cases[] = {
        {"delta block",
         {wireOf({msg("A"), QStringLiteral("DBS\t5\t7")}) + "abc",
          QByteArray("de\0", 3) + wireOf({msg("B")})},
         [&] {
             EXPECT_EQ(recorder.deltaBlocks, QList<QByteArray>{QByteArray("abcde")});
             EXPECT_TRUE(host->flags().delta_ready);
         }},
        {"delivered file",
         {wireOf({msg("A"), QStringLiteral("EXE\t1\t2\tf.bin\tf.bin\t5\tFalse\t\t") + crc}), file,
          wireOf({msg("B")})},
         [&] {
             EXPECT_EQ(ts.state.msgStackOutbox[0].last(), QStringLiteral("SAK\tA1B2\tf.bin\t1"));
             EXPECT_EQ(testing_support::readFile(ts.state.appSettings.SysPath +
                                                 QStringLiteral("Software Delivery/f.bin")),
                       file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logIn();
        recorder.messages.clear();
        for (const QByteArray& read : c.reads)
            socket.deliver(read);
        EXPECT_EQ(recorder.messages, QStringList{msg("A")});
        handleAll();
        EXPECT_EQ(recorder.messages, (QStringList{msg("A"), msg("B")}));
        EXPECT_FALSE(host->flags().AU || host->flags().SD);
        c.check();
    }
}

// The packets received whole before the connection ended are handled, in their order and before
// the end itself; only the packet half received is dropped.
TEST_F(Backlog, WholePacketsOutliveTheirConnection)
{
    const struct
    {
        const char* name;
        std::function<void()> end;
        bool loginEnds;
    } cases[] = {
        {"closed by the server", [this] { socket.raisePeerClosed(); }, true},
        {"lost", [this] { socket.raiseError(); }, true},
        {"replaced by a new connection",
         [this] {
             host->ws_set_Connection(ts.state.login_timeout);
             socket.raiseConnected();
             socket.deliver(wireOf({QStringLiteral("HLO")}));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logIn();
        recorder.messages.clear();
        const int acks = acksSent();
        QStringList atStore;
        recorder.onStore = [&] {
            atStore << QStringLiteral("login %1, %2 ACK").arg(entry().LOGIN_STATE).arg(acksSent() - acks);
        };
        socket.deliver(wireOf({msg("1"), msg("2"), msg("3")}) + "MSG\t4");
        c.end();
        handleAll();
        EXPECT_EQ(recorder.messages, (QStringList{msg("1"), msg("2"), msg("3")}));
        EXPECT_EQ(atStore, QStringList(3, QStringLiteral("login %1, 0 ACK").arg(LOGIN_OK)))
            << "the end came after them";
        EXPECT_EQ(entry().LOGIN_STATE != LOGIN_OK, c.loginEnds);
        recorder.onStore = nullptr;

        connectNow();
        socket.deliver(wireOf({QStringLiteral("HLO")}));
        EXPECT_EQ(recorder.messages.size(), 3) << "the half packet went with its connection";
        EXPECT_EQ(acksSent(), acks + (c.loginEnds ? 1 : 2));
    }
}

// The server closed the connection behind a burst, and the tick has connected again before the
// burst is through: the close, in its turn, is about the old connection only.
TEST_F(Backlog, AWaitingCloseLeavesTheNextConnectionOpen)
{
    connectNow();
    socket.deliver(wireOf({msg("1"), msg("2"), msg("3")}));
    socket.raisePeerClosed();
    tick();
    ASSERT_EQ(socket.connectCalls, 2);
    socket.raiseConnected();
    handleAll();
    EXPECT_EQ(recorder.messages, (QStringList{msg("1"), msg("2"), msg("3")}));
    EXPECT_EQ(socket.currentState, ServerSocket::Connected);
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_PENDING) << "the new connection logs in";
}

// "LGB" in a burst suspends the packets after it until "Re-Connect"; they are handled before
// what the next connection brings.
TEST_F(Backlog, TheTakeOverHoldsThePacketsBehindItForTheNextConnection)
{
    logIn();
    socket.deliver(wireOf({msg("1"), QStringLiteral("LGB\t10.1.2.3"), msg("2"), msg("3")}));
    EXPECT_TRUE(turnsUntil([this] { return host->passSuspended(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.messages, QStringList{msg("1")});

    host->sessionBounceReconnect();
    EXPECT_EQ(recorder.messages, QStringList{msg("1")}) << "one pass a slice: the end of the LGB pass";
    tick();
    socket.raiseConnected();
    socket.deliver(wireOf({msg("4")}));
    handleAll();
    EXPECT_EQ(recorder.messages, (QStringList{msg("1"), msg("2"), msg("3"), msg("4")}));
}

// "LGF", "LNP" and "RSD" end the program: nothing received after them is handled.
class BacklogStop : public Backlog, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(BacklogStop, NothingAfterItIsHandled)
{
    logIn();
    socket.deliver(wireOf({msg("1"), QLatin1String(GetParam()), msg("2")}));
    socket.deliver(wireOf({msg("3")}));
    handleAll();
    EXPECT_EQ(recorder.messages, QStringList{msg("1")});
}

INSTANTIATE_TEST_SUITE_P(Stops, BacklogStop, ::testing::Values("LGF", "LNP\tnot permitted", "RSD"));

// A login answer received in time but waiting behind other packets is not late.
TEST_F(Backlog, ALoginAnswerWaitingItsTurnIsNotLate)
{
    connectNow();
    host->ws_loginRequest();
    socket.deliver(wireOf({msg("1"), msg("2"), QStringLiteral("LGT\tA1B2")}));
    ts.clock.advanceMs(qint64(ts.state.login_timeout) * 1000 + 1);
    host->checkDeadlines();
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_PENDING);
    EXPECT_EQ(socket.closeCalls, 1) << "the socket is still open";

    handleAll();
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_OK);
    EXPECT_TRUE(entry().connected);
    EXPECT_FALSE(host->loginWaiting());
}

// The program's own exit stores what was received before it closes the databases.
TEST_F(Backlog, TheExitHandlesWhatWasReceivedFirst)
{
    logIn();
    QList<int> closesAtStore;
    recorder.onStore = [&] { closesAtStore << recorder.databaseCloses; };
    socket.deliver(wireOf({msg("1"), msg("2"), msg("3")}));
    host->exit_app_Click();
    EXPECT_EQ(recorder.messages, (QStringList{msg("1"), msg("2"), msg("3")}));
    EXPECT_EQ(closesAtStore, QList<int>(3, 0));
    EXPECT_EQ(recorder.databaseCloses, 1);
}

} // namespace
