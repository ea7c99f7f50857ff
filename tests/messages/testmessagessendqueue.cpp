/*
 * Checks the queue of outgoing lines kept in the application state. Storing a line appends it to
 * the connection's list, raises the pending flag and logs it. Picking the next line and removing a
 * sent one are separate calls, so a test hands the picked index on to the removal itself.
 */
#include "common/appstate.h"
#include "common/prompt.h"
#include "messages/sendqueue.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// The send queue as it stood while each box was up.
class QueueAtBox final : public Prompt
{
public:
    explicit QueueAtBox(const AppState& state) : m_state(state) {}
    Answer askWithDefault(Icon, const QString& title, const QString&, Buttons, Answer) override
    {
        // The list is copied here, so what is recorded stays as it was when the box came up; with
        // no queue at all an empty list stands in for it.
        shown.push_back({title, m_state.msgStackOutbox.empty() ? QStringList() : m_state.msgStackOutbox[0]});
        return Answer::Ok;
    }
    std::vector<std::pair<QString, QStringList>> shown;

private:
    const AppState& m_state;
};

} // namespace

TEST(SendQueue, StoresLinesInOrderAndLogsEach)
{
    testing_support::TestState t;
    store_pending_message(t.state, 0, "MSG\ta\tb");
    store_pending_message(t.state, 0, "ACK");
    ASSERT_EQ(t.state.msgStackOutbox.size(), 1u);
    EXPECT_EQ(t.state.msgStackOutbox[0], (QStringList{"MSG\ta\tb", "ACK"}));
    EXPECT_TRUE(t.state.msgSendPending);
    EXPECT_EQ(t.logTexts(), (QStringList{"store_pending_message() index = 0, DATA=> MSG\ta\tb",
                                         "store_pending_message() index = 0, DATA=> ACK"}));
}

TEST(SendQueue, ARawTransferLetsOnlyRepliesPassAndKeepsMessagesInOrder)
{
    testing_support::TestState t;
    for (const char* line : {"MSG\t1", "MSG\t2", "SSF", "MSG\t3", "ACK"})
        store_pending_message(t.state, 0, line);
    QStringList& queue = t.state.msgStackOutbox[0];

    EXPECT_EQ(next_line_to_send(queue, false), 0);
    // During a raw transfer the MSG lines at 0 and 1 are passed over and SSF at 2 goes. Its
    // removal shifts ACK from 4 to 3.
    EXPECT_EQ(next_line_to_send(queue, true), 2);
    remove_sent_line(t.state, 0, 2);
    EXPECT_EQ(next_line_to_send(queue, true), 3);
    remove_sent_line(t.state, 0, 3);
    EXPECT_EQ(next_line_to_send(queue, true), -1);
    EXPECT_EQ(queue, (QStringList{"MSG\t1", "MSG\t2", "MSG\t3"}));
    EXPECT_TRUE(t.state.msgSendPending);

    // The flag must stay up until the last of the three lines is gone.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(t.state.msgSendPending);
        remove_sent_line(t.state, 0, next_line_to_send(queue, false));
    }
    EXPECT_FALSE(t.state.msgSendPending);
    EXPECT_EQ(next_line_to_send(queue, false), -1);
}

TEST(SendQueue, AConnectionWithoutAQueueIsLoggedNotLostSilently)
{
    testing_support::TestState t;
    // Queue 0 must not receive the line in its place, yet the pending flag still goes up.
    store_pending_message(t.state, 3, "ACK");
    EXPECT_TRUE(t.state.msgStackOutbox.empty() || t.state.msgStackOutbox[0].isEmpty());
    EXPECT_TRUE(t.state.msgSendPending);
    EXPECT_EQ(t.logTexts().last(), "store_pending_message() error - no send queue for connection 3");
}

// A log that cannot be written holds no line back: the line is queued before the log's box comes.
TEST(SendQueue, TheLineIsQueuedBeforeTheLogsFailureBox)
{
    testing_support::TestState t;
    QueueAtBox box(t.state);
    t.state.prompt = &box;
    // A plain file used as the log folder makes the write fail.
    const QString notAFolder = t.sandbox.file("not-a-folder");
    testing_support::writeFile(notAFolder, "x");
    t.state.appSettings.LogPath = notAFolder + "/";
    store_pending_message(t.state, 0, "MSG\ta");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].first, "Writelog");
    EXPECT_EQ(box.shown[0].second, QStringList{"MSG\ta"});
    EXPECT_TRUE(t.state.msgSendPending);
}
