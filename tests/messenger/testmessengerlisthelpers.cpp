/*
 * Exercises three list helpers: copying one grid into another, collecting the keys of the distinct
 * conversations in a range of rows, and deleting a conversation along with its reminders. The
 * first two are checked on grids built in memory. The deletions run on database files filled by
 * the test, with the operator's answer scripted before the call and the tables counted after it.
 * Each deletion case gets its own files, so rows and prompts from one can't leak into the next.
 */
#include "localdb/gridlayouts.h"
#include "localdb/localdbfixture.h"
#include "messenger/listhelpers.h"

#include <gtest/gtest.h>
#include <tuple>

using localdb::Db;
using localdb::GridState;
using localdb_test::LocalFiles;

namespace {

// One row per conversation column pair; column 0 holds the row's own text.
GridState conversationGrid(const std::vector<std::pair<QString, QString>>& rows)
{
    GridState grid;
    // The grid is sized before its cells are filled. The pair goes into columns 1 and 2, which the
    // key joins: "A" and "P1" become "AP1".
    grid.setColumnCount(3);
    grid.setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid.rowCount(); ++r) {
        grid.cell(r, 0).text = QString::number(r);
        grid.cell(r, 1).text = rows[static_cast<std::size_t>(r)].first;
        grid.cell(r, 2).text = rows[static_cast<std::size_t>(r)].second;
    }
    return grid;
}

} // namespace

// Runs the same copy with and without pictures onto a target that has its own shape and leftovers,
// to show what is overwritten and what survives.
TEST(MessengerListHelpers, PopListCopiesTextsAndPicturesOnlyWhenAsked)
{
    GridState source;
    source.setColumnCount(2);
    source.setRowCount(2);
    source.minRowHeight = 300;
    source.cell(0, 0).text = "Header";
    source.cell(1, 1).text = "body";
    source.cell(1, 1).picture = 4;
    source.cell(1, 1).pictureList = "imgDeliveryModes";
    source.cell(1, 1).background = 0xff0000;

    for (const bool withPicture : {false, true}) {
        GridState target;
        target.width = 4500;
        // Five columns and one row against the source's two and two, so the copy has to drop
        // columns and add a row.
        target.setColumnCount(5);
        target.setRowCount(1);
        // These leftovers sit in a cell that the source leaves untouched, so they show whether
        // empty source values are copied too.
        target.cell(0, 1).picture = 9;
        target.cell(0, 1).background = 0x00ff00;
        target.cell(0, 1).text = "gone";
        cls_poplist().pop_list(source, target, withPicture);

        SCOPED_TRACE(withPicture);
        EXPECT_EQ(target.columnCount(), 2);
        EXPECT_EQ(target.rowCount(), 2);
        EXPECT_EQ(target.minRowHeight, 300);
        EXPECT_EQ(target.text(0, 0), "Header");
        // Text is copied even when empty, so "gone" disappears in both modes.
        EXPECT_EQ(target.text(0, 1), "");
        EXPECT_EQ(target.text(1, 1), "body");
        // Each column gets the target's full width; the 4500 is not shared out between the two.
        EXPECT_EQ(target.columnWidth(0), 4500);
        EXPECT_EQ(target.columnWidth(1), 4500);
        if (withPicture) {
            // With pictures on, the source's lack of a picture and colour is copied as well: 9
            // becomes -1 and the green is cleared.
            EXPECT_EQ(target.cell(0, 1).picture, -1);
            EXPECT_EQ(target.cell(0, 1).background, std::nullopt);
            EXPECT_EQ(target.cell(1, 1).picture, 4);
            EXPECT_EQ(target.cell(1, 1).pictureList, "imgDeliveryModes");
            EXPECT_EQ(target.cell(1, 1).background, 0xff0000u);
            EXPECT_EQ(target.cell(1, 1).pictureAlignment, Qt::AlignRight | Qt::AlignVCenter);
        } else {
            // What the target had stays where the source had nothing to give.
            EXPECT_EQ(target.cell(0, 1).picture, 9);
            EXPECT_EQ(target.cell(0, 1).background, 0x00ff00u);
            EXPECT_EQ(target.cell(1, 1).picture, -1);
        }
    }
}

TEST(MessengerListHelpers, UniqueConversations)
{
    // Rows: 0 "A"/"P1", 1 "A"/"P1" again, 2 empty id, 3 "1"/"23", 4 "12"/"3", 5 "23"/"" whose key
    // is found inside row 3's, 6 "A"/"P2".
    GridState grid = conversationGrid(
        {{"A", "P1"}, {"A", "P1"}, {"", "P9"}, {"1", "23"}, {"12", "3"}, {"123", ""}, {"A", "P2"}});
    struct Case
    {
        // Both ends belong to the range and may come in either order: 0 to 2 and 2 to 0 give the
        // same result.
        int sRow;
        int eRow;
        // The helper adds to the caller's counter and doesn't reset it: 5 going in with one key
        // found comes out as 6.
        qint32 counterIn;
        QString keys;
        qint32 counterOut;
    };
    // Repeats are recognised by the pair of ids, not by the joined key: rows 3 to 5 all join to
    // "123" but are three conversations. For rows 0 to 6, row 1 repeats row 0 and row 2 has no id,
    // which leaves five keys, and 5 + 5 gives 10.
    const Case cases[] = {
        {0, 2, 5, "AP1\t", 6},
        {2, 0, 5, "AP1\t", 6},
        {2, 2, 0, "", 0},
        {3, 5, 0, "123\t123\t123\t", 3},
        {5, 3, 5, "123\t123\t123\t", 8},
        {0, 6, 5, "AP1\t123\t123\t123\tAP2\t", 10},
        // Rows past the end are passed over.
        {5, 40, 0, "123\tAP2\t", 2},
    };
    LocalFiles f;
    for (const Case& c : cases) {
        qint32 counter = c.counterIn;
        SCOPED_TRACE(testing::Message() << c.sRow << ".." << c.eRow);
        EXPECT_EQ(cls_globalfunctions(f.access).get_unique_conversations(grid, c.sRow, c.eRow, counter),
                  c.keys);
        EXPECT_EQ(counter, c.counterOut);
    }
}

namespace {

// Two messages of conversation "C1"/"P1" in each of inbox, outbox and the archive's inbox, one
// message of "C2"/"P1" in the inbox, and the given number of reminders of "C1"/"P1".
void addConversations(LocalFiles& f, int reminders)
{
    int id = 0;
    for (const auto& [db, table, source] : {std::tuple{Db::Message, "inbox", "C1"},
                                            {Db::Message, "inbox", "C1"},
                                            {Db::Message, "outbox", "C1"},
                                            {Db::Message, "outbox", "C1"},
                                            {Db::Archive, "inbox", "C1"},
                                            {Db::Message, "inbox", "C2"}}) {
        // A table name can't be a bound parameter, so it is put into the text; the values stay
        // bound.
        const QString sql = QStringLiteral("INSERT INTO %1 (message_id, message_from, message_source_id, "
                                           "message_source_pid) VALUES (?, 'A001', ?, 'P1')")
                                .arg(table);
        f.run(db, sql.toUtf8().constData(), {QString::number(++id), source});
    }
    // The ids start at 0, which no message above has. The delete still removes that reminder, so
    // reminders are matched by conversation and not by message.
    for (int i = 0; i < reminders; ++i)
        f.run(Db::Core,
              "INSERT INTO c_reminders (message_id, message_source_id, message_source_PID) VALUES (?, 'C1', "
              "'P1')",
              {QString::number(i)});
}

// The inbox gives its conversation ids and not just a count, so a case can tell which conversation
// was left.
QStringList counts(LocalFiles& f)
{
    return {f.column(Db::Core, "SELECT COUNT(*) FROM c_reminders").join(""),
            f.column(Db::Message, "SELECT group_concat(message_source_id) FROM inbox").join(""),
            f.column(Db::Message, "SELECT COUNT(*) FROM outbox").join(""),
            f.column(Db::Archive, "SELECT COUNT(*) FROM inbox").join("")};
}

} // namespace

TEST(MessengerListHelpers, DeleteConversation)
{
    struct Case
    {
        int reminders;
        // With no reminders the answer is No but must not be asked for; a stray prompt would stop
        // the delete and fail the counts.
        Prompt::Answer answer;
        // In the order of counts(): reminders, inbox, outbox, archive. The archive's row stays in
        // all three cases.
        QStringList after;
    };
    const Case cases[] = {
        {0, Prompt::Answer::No, {"0", "C2", "0", "1"}},
        {3, Prompt::Answer::Yes, {"0", "C2", "0", "1"}},
        {3, Prompt::Answer::No, {"3", "C1,C1,C2", "2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reminders);
        LocalFiles f;
        addConversations(f, c.reminders);
        f.t.prompt.answers = {c.answer};
        // The pid comes first here, the reverse of the grid's column order.
        cls_globalfunctions(f.access).delete_conversation("P1", "C1");
        EXPECT_EQ(counts(f), c.after);
        if (c.reminders == 0) {
            EXPECT_TRUE(f.t.prompt.shown.empty());
            continue;
        }
        ASSERT_EQ(f.t.prompt.shown.size(), 1u);
        EXPECT_EQ(f.t.prompt.shown[0].icon, Prompt::Icon::Question);
        EXPECT_EQ(f.t.prompt.shown[0].title, "Conversation Delete - P1:C1");
        EXPECT_EQ(f.t.prompt.shown[0].text,
                  "You have a reminder set for 3 message(s) in this conversation\r\n"
                  "Deleting this conversation will remove all associated reminders");
    }
}

TEST(MessengerListHelpers, DeleteConversationValuesAreBound)
{
    LocalFiles f;
    addConversations(f, 0);
    // Pasted into the SQL, this value would match other rows; bound, it is one odd id that matches
    // none. There are no reminders, so no prompt could be what kept the rows.
    cls_globalfunctions(f.access).delete_conversation("P1' OR '1'='1", "C1");
    EXPECT_EQ(counts(f), QStringList({"0", "C1,C1,C2", "2", "1"}));
}
