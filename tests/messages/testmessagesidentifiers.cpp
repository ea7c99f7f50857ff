/*
 * Checks the 30-character message ids, which are built from the clock, a running counter and the
 * user's public id.
 */
#include "messages/msgid.h"
#include "messages/msgrecord.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

QString nextId(testing_support::TestState& t)
{
    msg_record record;
    record.message_text = "kept";
    EXPECT_TRUE(new_message_id(t.state, record));
    EXPECT_EQ(record.message_text, "kept");
    EXPECT_EQ(record.message_id.size(), 30);
    return record.message_id;
}

} // namespace

TEST(MessageId, FollowsTheStampCounterAndPublicIdExamples)
{
    testing_support::TestState t;
    t.state.lUser.public_id = "AB12";
    t.clock.set(QDateTime(QDate(2026, 12, 13), QTime(9, 12, 6)));
    // Date and time parts are written in hex without padding: 2026, 12, 13, 9, 12, 6 give 7EA C D
    // 9 C 6. Zeroes fill the gap before the counter, and the public id ends it.
    EXPECT_EQ(nextId(t), "7EACD9C6000000000000000001AB12");
    EXPECT_EQ(nextId(t), "7EACD9C6000000000000000002AB12");

    // The next value, 100001, is 186A1 in hex and still used; after it the counter starts again at
    // 1.
    t.state.message_id_counter = 100000;
    t.clock.set(QDateTime(QDate(2026, 1, 5), QTime(23, 59, 45)));
    EXPECT_EQ(nextId(t), "7EA15173B2D0000000000186A1AB12");
    EXPECT_EQ(nextId(t), "7EA15173B2D000000000000001AB12");
}

TEST(MessageId, RefusesWhenThePublicIdLeavesNoRoom)
{
    testing_support::TestState t;
    t.state.lUser.public_id = QString(22, u'P');
    msg_record record;
    EXPECT_FALSE(new_message_id(t.state, record));
    EXPECT_TRUE(record.message_id.isEmpty());
    // A refusal uses up no number.
    EXPECT_EQ(t.state.message_id_counter, 0);
}
