// The supervisor tick: sending, raw modes, take-over, idle logoff, deferred work, SQL link.
#include "hostfixture.h"
#include "messages/sendqueue.h"
#include "protocol/fields.h"

using namespace connection_testkit;

namespace {

// The helpers leave out what the login itself causes, so the tests compare only the lines they put
// in or provoke.
class Tick : public HostFixture
{
protected:
    QStringList queue() const
    {
        // The outbox may have no entry for the first connection yet; indexing it then would be out
        // of bounds, so this counts as an empty queue.
        return ts.state.msgStackOutbox.empty() ? QStringList() : ts.state.msgStackOutbox[0];
    }
    // The first two packets belong to the login: the request and the acknowledgement of its
    // answer.
    QStringList sentSinceLogin() const { return socket.sentPackets().mid(2); }
};

// During the transfer three ticks send two replies, although two messages were queued before them.
// When the three announced bytes have arrived, three more ticks send one line each: both messages
// in their order, then the SAF reply that was queued last.
TEST_F(Tick, DuringAFileOnlyRepliesLeaveAndMessagesKeepTheirOrder)
{
    logIn();
    store_pending_message(ts.state, 0, QStringLiteral("MSG\tS\tID1\ta"));
    store_pending_message(ts.state, 0, QStringLiteral("MSG\tS\tID2\tb"));
    socket.deliver(wire::toWire(QStringLiteral("EXE\t1\t2\tf.bin\tf.bin\t3\tFalse\t\t0")));
    tick();
    tick();
    tick();
    EXPECT_EQ(sentSinceLogin(), (QStringList{QStringLiteral("SSF"), QStringLiteral("ACK")}));
    EXPECT_EQ(queue(), (QStringList{QStringLiteral("MSG\tS\tID1\ta"), QStringLiteral("MSG\tS\tID2\tb")}));

    socket.deliver("abc");
    tick();
    tick();
    tick();
    const QStringList sent = sentSinceLogin();
    ASSERT_EQ(sent.size(), 5);
    // Compared by their start, ending in a tab, because fields are added to a message line as it
    // is sent.
    EXPECT_TRUE(sent[2].startsWith(QLatin1String("MSG\tS\tID1\ta\t")));
    EXPECT_TRUE(sent[3].startsWith(QLatin1String("MSG\tS\tID2\tb\t")));
    EXPECT_EQ(sent[4], QStringLiteral("SAF\tA1B2\tf.bin\t1"));
    EXPECT_FALSE(ts.state.msgSendPending);
}

// Two causes hold a line back: ok_to_send being false, and a closed socket. In both cases the line
// stays in the queue. A direct send on the closed socket sets the record to status 2 and reports
// that status, but writes no log line.
TEST_F(Tick, LinesWaitWhileTheConnectionCannotSend)
{
    logIn();
    store_pending_message(ts.state, 0, QStringLiteral("MSG\tS\tID1\ta"));
    entry().ok_to_send = false;
    tick();
    EXPECT_TRUE(log().contains(QStringLiteral("msgSendPending = True, wsConn(x).ok_to_send = False")));
    entry().ok_to_send = true;

    socket.raisePeerClosed();
    // Must follow the peer close, which clears this flag. Set now, it keeps the tick from opening
    // a new connection.
    entry().manual_offline = true;
    tick();
    EXPECT_EQ(queue().size(), 1);

    msg_record record = parse_message_line(queue()[0]);
    const qsizetype logged = log().size();
    host->ws_send_message(0, queue()[0], true, record);
    EXPECT_EQ(record.message_status, 2);
    EXPECT_EQ(recorder.statusWrites.back(), std::make_pair(QStringLiteral("ID1"), qint16(2)));
    EXPECT_EQ(log().size(), logged);
    EXPECT_EQ(queue().size(), 1);
}

// After a take-over the tick neither reconnects nor empties the queue; the one connect counted is
// the original login. The SQL link is still looked after in every one of the 121 ticks.
TEST_F(Tick, TakenOverConnectionOnlyKeepsTheSqlLink)
{
    logIn();
    socket.deliver(wire::toWire(QStringLiteral("LGB\t10.1.2.3")));
    recorder.sqlLinkClosed = true;
    store_pending_message(ts.state, 0, QStringLiteral("ACK"));
    // At four ticks a second, 121 ticks span exactly 30 seconds from first to last, just room for
    // two link tests.
    for (int i = 0; i < 4 * 30 + 1; ++i)
        tick();
    EXPECT_EQ(socket.connectCalls, 1);
    EXPECT_EQ(queue().size(), 1);
    EXPECT_EQ(recorder.sqlConnects, 121);
    EXPECT_EQ(recorder.sqlTests, 2) << "the link test runs every 30 seconds";
}

// The state stays LOGIN_OK after this close, so the tick sees no failed login to repeat. Only the
// silence limit brings the connection back: 360 ticks, or 90 seconds, pass without an attempt, and
// one comes within the next second.
TEST_F(Tick, ClosedOnTheServersWordTheConsoleWaitsForTheNextSilence)
{
    logIn();
    socket.deliver(wire::toWire(QStringLiteral("LFA")));
    EXPECT_EQ(socket.currentState, ServerSocket::Closed);
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_OK);
    const int attempts = socket.connectCalls;
    for (int i = 0; i < 4 * 90; ++i)
        tick();
    EXPECT_EQ(socket.connectCalls, attempts);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_TRUE(log().contains(QStringLiteral("HELLO EXPIRY, SERVER HAS NOT SPOKEN TO US")));
    EXPECT_EQ(socket.connectCalls, attempts + 1);
}

TEST_F(Tick, IdleLogoffAndLogonAtTheNextActivity)
{
    logIn();
    ts.state.appSettings.autologoffActive = true;
    ts.state.idle_minutes = 5;
    ts.state.idle_logoff_at = ts.clock.now().addSecs(300);
    // Runs 1199 ticks, one short of the 300 seconds; the tick after the loop is the one that logs
    // off. The HLO every 120 ticks, or 30 seconds, keeps the 90 second silence limit from closing
    // the connection first.
    for (int i = 0; i < 4 * 300 - 1; ++i) {
        if (i % 120 == 0)
            socket.deliver(wire::toWire(QStringLiteral("HLO")));
        tick();
    }
    EXPECT_EQ(socket.currentState, ServerSocket::Connected);
    EXPECT_EQ(host->statusPanel6(), ts.state.idle_logoff_at.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    tick();
    EXPECT_EQ(socket.currentState, ServerSocket::Closed);
    EXPECT_TRUE(host->flags().idle_logged_off);
    const int attempts = socket.connectCalls;
    for (int i = 0; i < 8; ++i)
        tick();
    EXPECT_EQ(socket.connectCalls, attempts) << "a logged-off operator is not reconnected";

    recorder.activity = true;
    tick();
    EXPECT_FALSE(host->flags().idle_logged_off);
    EXPECT_TRUE(log().contains(QStringLiteral("AUTO LOG ON ! ")));
    EXPECT_EQ(socket.connectCalls, attempts + 1);
    // The limit starts anew from the moment of activity: five idle minutes are 300 seconds.
    EXPECT_EQ(ts.state.idle_logoff_at, ts.clock.now().addSecs(300));
}

// A value of -1 means that no choice was made, and it stays until the user has a phone number. It
// then becomes 0, and the second tick must not report the replacement again.
TEST_F(Tick, MissingIdleChoiceIsSetOnceAnOwnPhoneIsKnown)
{
    entry().manual_offline = true;
    ts.state.idle_minutes = -1;
    tick();
    EXPECT_EQ(ts.state.idle_minutes, -1);
    ts.state.lUser.phone_1 = QStringLiteral(" 0700 ");
    tick();
    tick();
    EXPECT_EQ(ts.state.idle_minutes, 0);
    EXPECT_EQ(recorder.messengerSteps, QStringList{QStringLiteral("idle_setting_replaced")});
}

// The tick hands on one stored packet at a time, in the order of arrival. While CNM is set the
// second one stays in the stack, so the context of the first is not overwritten.
TEST_F(Tick, StoredMessagesAreTakenOnePerTick)
{
    entry().manual_offline = true;
    QueuedMessage first;
    first.packet = QStringLiteral("MSG.\r.S.\r.ID1.\r.first");
    QueuedMessage second;
    second.packet = QStringLiteral("MSG.\r.S.\r.ID2.\r.second");
    ts.state.msgStackQueued.push_back(first);
    ts.state.msgStackQueued.push_back(second);
    tick();
    EXPECT_EQ(recorder.msgContext.message_id, QStringLiteral("ID1"));
    EXPECT_EQ(ts.state.msgStackQueued.size(), 1u);
    ts.state.CNM = true;
    tick();
    EXPECT_EQ(recorder.msgContext.message_id, QStringLiteral("ID1")) << "held while the composer is open";
    ts.state.CNM = false;
    tick();
    EXPECT_EQ(recorder.msgContext.message_text, QStringLiteral("second"));
    EXPECT_TRUE(ts.state.msgStackQueued.empty());
}

// The delta needs both the hold lifted and the queue empty. The first tick has both against it,
// the second only the unsent message, and neither may apply it. Once the message is out the delta
// is applied a single time, and a new connection and login follow.
TEST_F(Tick, DeltaWaitsForTheQueueAndTheHoldThenLogsInAgain)
{
    logIn();
    host->flags().delta_ready = true;
    host->flags().update_hold = true;
    store_pending_message(ts.state, 0, QStringLiteral("MSG\tS\tID1\ta"));
    entry().ok_to_send = false;
    tick();
    host->flags().update_hold = false;
    tick();
    EXPECT_EQ(recorder.deltasApplied, 0);
    entry().ok_to_send = true;
    tick();
    EXPECT_FALSE(ts.state.msgSendPending);
    tick();
    EXPECT_EQ(recorder.deltasApplied, 1);
    EXPECT_FALSE(host->flags().delta_ready);
    EXPECT_TRUE(log().contains(QStringLiteral("tmrSystem_Timer(processDelta) calling ws_set_Connection()")));
    socket.raiseConnected();
    EXPECT_EQ(socket.sentPackets().last(), QStringLiteral("LGR\talice\tpw\t1\t2.7.1017\t0\t0"));
}

// The sync passes through three stages, told apart by sqlBusy: waiting for the links, copying, and
// finished. Configuration is loaded and the connection renewed only after the copy, and the holds
// must be gone by then or the client would stay blocked.
TEST_F(Tick, DirectorySyncThenLoginAgain)
{
    logInWith(QStringLiteral("LGS\tA1B2\t\t\td\tt\tSQL Server\tdb1\t\t\t\t\t\t\t7\tz"));
    const int attempts = socket.connectCalls;
    recorder.sqlBusy = true; // the links are still being opened
    tick();
    tick();
    EXPECT_EQ(recorder.syncs, 0);
    recorder.sqlBusy = false;
    tick();
    EXPECT_EQ(recorder.syncs, 1);
    recorder.sqlBusy = true; // the copy runs
    tick();
    tick();
    EXPECT_EQ(recorder.configLoads, 0);
    EXPECT_EQ(socket.connectCalls, attempts) << "no reconnect while the directory is copied";
    recorder.sqlBusy = false;
    tick();
    EXPECT_EQ(recorder.syncs, 1);
    EXPECT_EQ(recorder.configLoads, 1);
    EXPECT_FALSE(host->flags().sync_pending || host->flags().server_hold || host->flags().update_hold);
    EXPECT_TRUE(log().contains(QStringLiteral("tmrSystem_Timer(syncSQL) calling ws_set_Connection()")));
    socket.raiseConnected();
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_PENDING);
}

// A link that keeps failing gets one attempt, then the copy runs (and fails) and the client
// goes back to the alerting server.
TEST_F(Tick, DirectorySyncGivesAClosedLinkOneAttempt)
{
    recorder.sqlLinkClosed = true;
    logInWith(QStringLiteral("LGS\tA1B2\t\t\td\tt\tSQL Server\tdb1\t\t\t\t\t\t\t7\tz"));
    recorder.sqlBusy = true;
    tick();
    const int connects = recorder.sqlConnects;
    // This counter is how the fake reports that an attempt is over, while sqlBusy still says that
    // the links are not idle. The count of connects must stay as it was.
    ++recorder.attemptsEnded; // the attempt failed; a new one would start at once
    tick();
    EXPECT_EQ(recorder.sqlConnects, connects) << "no new attempt once the links had their chance";
    recorder.sqlBusy = false;
    tick();
    EXPECT_EQ(recorder.syncs, 1);
    recorder.sqlBusy = true; // the copy runs
    tick();
    EXPECT_EQ(recorder.sqlConnects, connects) << "nor while the copy runs";
    recorder.sqlBusy = false;
    tick();
    EXPECT_EQ(recorder.configLoads, 1);
    tick();
    EXPECT_GT(recorder.sqlConnects, connects) << "retries resume after the copy";
}

// The ready flag alone changes nothing; it waits until a delivery is there. Installing it ends
// registration mode, and the tick goes on to reconnect without waiting for the next one.
TEST_F(Tick, FirstDeliveryEndsRegistrationAndReconnects)
{
    logIn();
    ts.state.registration_mode = true;
    host->flags().swd_ready = true;
    tick();
    EXPECT_TRUE(host->flags().swd_ready) << "nothing to install yet";
    recorder.deliveryPending = true;
    const int attempts = socket.connectCalls;
    tick();
    EXPECT_EQ(recorder.deliveriesInstalled, 1);
    EXPECT_FALSE(ts.state.registration_mode);
    EXPECT_FALSE(host->flags().swd_ready);
    EXPECT_TRUE(log().contains(QStringLiteral("tmrSystem_Timer() processSWD= False")));
    EXPECT_FALSE(entry().manual_offline);
    EXPECT_EQ(socket.connectCalls, attempts + 1) << "connected again in the same tick";
}

} // namespace
