/*
 * Checks how cls_audit turns stored messages into the texts, pictures and sizes of a GridState.
 * The database tests write inbox and outbox rows with add(), hand a grid to one of three loaders
 * (full view, quick view, user history) and compare both what the loader wrote and what it left
 * alone. Grid row 0 is the heading, so a result of n messages makes n + 1 rows, with received
 * messages above sent ones. The picture choice is tested by itself, without a database. The
 * fixture sets a British default locale, and the expected dates are day first.
 */
#include "cases/caseactions.h"
#include "common/records.h"
#include "localdb/gridlayouts.h"
#include "localdb/localdbfixture.h"
#include "messenger/audit.h"

#include <QLocale>

#include <gtest/gtest.h>

using localdb::Db;
using localdb::GridState;
using localdb_test::LocalFiles;

namespace {

// One message to store, built by aggregate initialisation, so the order of the fields matters:
// tests give the leading values and leave the rest to the defaults. The defaults place a message
// in conversation C1/P1 with a single space as mobile address and null brell_id and asset_id, and
// a test overrides just the key it wants to differ.
struct Row
{
    const char* table;
    const char* id;
    const char* date;
    const char* style;
    QVariant alertType;
    const char* sourceId = "C1";
    const char* sourcePid = "P1";
    QVariant brell{};
    QVariant asset{};
    const char* mobile = " ";
};

// Stores one message, from A001 to B002. The history test relies on these two fixed ids, since
// they decide which rows a public id can match.
void add(LocalFiles& f, Db db, const Row& r)
{
    // SQL cannot bind a table name, so arg() puts it into the text, while the values that vary by
    // row are bound to the placeholders in the order of the list below.
    const QString sql =
        QStringLiteral(
            "INSERT INTO %1 (message_id, message_from, message_to, message_date, message_from_name, "
            "message_to_name, message_type_text, message_text, message_style, alert_type, "
            "message_source_id, message_source_pid, brell_id, asset_id, message_mobile_address) "
            "VALUES (?, 'A001', 'B002', ?, 'Ann', 'Bob', 'Normal', ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(r.table);
    // A null date pointer becomes an invalid QVariant rather than an empty text, so a test can
    // store a message that has no date. The message text is derived from the id: "i1" gives "text
    // of i1".
    f.run(db, sql.toUtf8().constData(),
          {r.id, r.date ? QVariant(r.date) : QVariant(), QStringLiteral("text of ") + r.id, r.style,
           r.alertType, r.sourceId, r.sourcePid, r.brell, r.asset, r.mobile});
}

// Makes a grid that looks used: column 0 of each row says "old" and the other cells stay empty. A
// later "old" therefore proves that a loader did not write that cell.
GridState filledGrid(int columns, int rows)
{
    GridState grid;
    grid.setColumnCount(columns);
    grid.setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        grid.cell(r, 0).text = "old";
    return grid;
}

// Reads a whole row across the grid's current column count, so a comparison also fails when the
// number of columns is not the expected one.
QStringList rowTexts(const GridState& grid, int row)
{
    QStringList texts;
    for (int c = 0; c < grid.columnCount(); ++c)
        texts << grid.text(row, c);
    return texts;
}

// The default locale is global to the process, so it is set before each test and put back to the C
// locale afterwards; otherwise these tests would change how later ones format dates.
class MessengerAudit : public testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST_F(MessengerAudit, FullViewReceivedThenSent)
{
    LocalFiles f;
    // The sent message goes in first and is also older than i1, yet it is expected in the last
    // row. Neither insertion order nor ascending date would give that result.
    add(f, Db::Archive, {"outbox", "o1", "2026-03-13 09:05:01", "2", QVariant()});
    add(f, Db::Archive, {"inbox", "i1", "2026-03-13 10:15:07", "1", "2"});
    // A received message without a date must still be listed: its column 0 is then the bare "A"
    // and its date cell is empty.
    add(f, Db::Archive, {"inbox", "i2", nullptr, "6", QVariant()});
    // Differs from i1 in its conversation id, C2, and must be filtered out.
    add(f, Db::Archive, {"inbox", "other", "2026-03-13 10:15:07", "1", QVariant(), "C2"});
    // Nine rows to begin with, so the load has to shrink the grid: one heading and three messages
    // leave four.
    GridState grid = filledGrid(13, 9);

    cls_audit(f.access).msgAudit_load_messages(Db::Archive, grid, "C1");

    ASSERT_EQ(grid.rowCount(), 4);
    // The heading leaves column 0 alone, hence the surviving "old". In message rows that column
    // holds "A" and the date with the year first, a form that sorts as text, while column 3 shows
    // the day first.
    EXPECT_EQ(rowTexts(grid, 0),
              QStringList({"old", "", "", "Date", "From", "To", "Type", "Message", "PID", "ID", "", "", ""}));
    EXPECT_EQ(grid.cell(0, 1).picture, 3);
    EXPECT_EQ(grid.cell(0, 1).pictureList, "imgSystem");
    EXPECT_EQ(rowTexts(grid, 1),
              QStringList({"A2026/03/13 10:15:07", "", "", "13/03/2026 10:15:07", "Ann", "Bob", "Normal",
                           "text of i1", "A001", "i1", "I", " ", "text of i1"}));
    EXPECT_EQ(rowTexts(grid, 2).mid(0, 4), QStringList({"A", "", "", ""}));
    EXPECT_EQ(rowTexts(grid, 3),
              QStringList({"A2026/03/13 09:05:01", "", "", "13/03/2026 09:05:01", "Ann", "Bob", "Normal",
                           "text of o1", "B002", "o1", "O", " ", "text of o1"}));
    // Received rows centred, sent rows at the top; arrows by direction; the red alert picture.
    EXPECT_EQ(grid.cell(1, 0).alignment, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(grid.cell(3, 0).alignment, Qt::AlignRight | Qt::AlignTop);
    EXPECT_EQ(grid.cell(1, 2).picture, 5);
    EXPECT_EQ(grid.cell(3, 2).picture, 4);
    // Stored style "1" alone would give picture 1, but alert type "2" replaces it with 14. The
    // next two rows have no alert and show the picture of their style: "6" received gives 11 and
    // "2" sent gives 2.
    EXPECT_EQ(grid.cell(1, 1).picture, 14);
    EXPECT_EQ(grid.cell(2, 1).picture, 11);
    EXPECT_EQ(grid.cell(3, 1).picture, 2);
    EXPECT_EQ(grid.cell(3, 1).pictureList, "imgDeliveryModes");
    // Columns 0 and 8 to 12 carry data such as the ids and the direction letter, but get width 0.
    const int widths[] = {0, 450, 450, 1900, 1800, 1800, 1500, 19000, 0, 0, 0, 0, 0};
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(grid.columnWidth(c), widths[c]) << c;
    EXPECT_EQ(grid.rowHeight(1), 450);
    EXPECT_EQ(grid.minRowHeight, 300);
    EXPECT_FALSE(grid.wordWrap);
}

// Runs each of the three loaders against a database where nothing matches. The grid must keep its
// rows, texts and unset widths, so a loader may not resize or format before it knows that there is
// something to show.
TEST_F(MessengerAudit, NoMessagesLeaveTheGridAsItWas)
{
    LocalFiles f;
    add(f, Db::Message, {"inbox", "i1", "2026-03-13 10:15:07", "1", QVariant(), "C2"});
    GridState grid = filledGrid(13, 5);
    OutgoingRecords outgoing;
    outgoing.conv_source_id = "C2";
    // The conversation id C2 exists but its stored pid is P1, so this also proves that the quick
    // view compares the pid.
    outgoing.conv_source_pid = "P9";
    cls_audit audit(f.access);
    EXPECT_EQ(audit.quick_Audit_load_messages(grid, outgoing), 0);
    audit.msgAudit_load_messages(Db::Message, grid, "C1");
    user_profile nobody;
    nobody.phone_1 = "0999";
    audit.load_user_message_history(Db::Message, grid, nobody, QString());
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(grid.text(4, 0), "old");
    // An empty optional means that no width was ever set, which is different from a width of 0.
    EXPECT_EQ(grid.columnWidth(3), std::nullopt);
}

TEST_F(MessengerAudit, QuickViewOfOnlySentMessagesCutsTheGrid)
{
    LocalFiles f;
    add(f, Db::Message, {"outbox", "o1", "2026-03-13 09:05:01", "7", "1"});
    add(f, Db::Message, {"outbox", "o2", "2026-03-13 09:06:01", "6", QVariant()});
    // Same conversation id but pid P2, so the quick view must leave it out. The full view takes no
    // pid at all.
    add(f, Db::Message, {"outbox", "o3", "2026-03-13 09:06:01", "1", QVariant(), "C1", "P2"});
    GridState grid = filledGrid(13, 12);
    OutgoingRecords outgoing;
    outgoing.conv_source_id = "C1";
    outgoing.conv_source_pid = "P1";

    // The return value counts messages without the heading: two here, and the twelve old rows
    // shrink to three.
    EXPECT_EQ(cls_audit(f.access).quick_Audit_load_messages(grid, outgoing), 2);
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.text(1, 9), "o1");
    EXPECT_EQ(grid.text(2, 10), "O");
    EXPECT_EQ(grid.cell(1, 1).picture, 13); // amber over the sent information sign
    EXPECT_EQ(grid.cell(2, 1).picture, -1); // "6" on a sent message has none
    EXPECT_EQ(grid.text(1, 12), "");        // the quick view stops at column 11
    // The quick view has its own narrower layout: column 6 gets width 0 too, the message column
    // has 4050 instead of 19000, and wrapped text gets rows of 1000 instead of 450.
    const int widths[] = {0, 450, 450, 1500, 1400, 1400, 0, 4050, 0, 0, 0, 0};
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(grid.columnWidth(c), widths[c]) << c;
    // Column 12 lies beyond the quick view, so its width must remain unset and not become 0.
    EXPECT_EQ(grid.columnWidth(12), std::nullopt);
    EXPECT_EQ(grid.rowHeight(2), 1000);
    EXPECT_TRUE(grid.wordWrap);
}

// Covers the picture choice in its two steps: deliveryPicture() maps style and direction to a
// number, -1 for none, and alertPicture() then either replaces that number or passes it on.
TEST_F(MessengerAudit, PictureTable)
{
    struct Case
    {
        const char* style;
        bool received;
        const char* alertType;
        int picture;
    };
    // Styles "6" and "7" mirror each other: "6" has picture 11 when received and none when sent,
    // "7" the reverse. Letters are case sensitive, as "D" gives 12 and "d" nothing. Alert types
    // "1" and "2" win even where the style has no picture, so "X" with "2" gives 14, while "",
    // "0", "3" and "x" leave the style's picture in place.
    const Case cases[] = {
        {"1", true, "", 1},   {"9", false, "", 1},  {"2", true, "", 2},   {"3", true, "", 6},
        {"4", false, "", 7},  {"5", true, "", 8},   {"0", true, "", 9},   {"6", true, "", 11},
        {"6", false, "", -1}, {"7", false, "", 11}, {"7", true, "", -1},  {"D", true, "", 12},
        {"d", true, "", -1},  {"X", true, "", -1},  {"1", true, "1", 13}, {"X", true, "2", 14},
        {"1", true, "3", 1},  {"1", true, "0", 1},  {"1", true, "x", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cls_audit::alertPicture(c.alertType, cls_audit::deliveryPicture(c.style, c.received)),
                  c.picture)
            << c.style << " " << c.received << " " << c.alertType;
}

// The profile type decides which field links a message to a person. Type 1 goes by public id,
// matched against the sender of received rows and the addressee of sent ones; type 4 needs both
// the connection key and the asset id; types 0 and 2 go by phone number.
TEST_F(MessengerAudit, HistoryKeysByProfileType)
{
    LocalFiles f;
    // message_from is A001 and message_to B002 on every row.
    add(f, Db::Message, {"inbox", "i-plain", "2026-03-13 10:00:00", "1", QVariant()});
    add(f, Db::Message, {"inbox", "i-conn", "2026-03-13 10:00:00", "1", QVariant(), "C1", "P1", "K1", "S1"});
    // Shares the connection key K1 but has asset S2, so type 4 must not list it. Without this row
    // a query that ignored the asset would pass.
    add(f, Db::Message,
        {"inbox", "i-conn-other", "2026-03-13 10:00:00", "1", QVariant(), "C1", "P1", "K1", "S2"});
    add(f, Db::Message,
        {"outbox", "o-sms", "2026-03-13 10:00:00", "2", QVariant(), "C1", "P1", QVariant(), QVariant(),
         "0777"});
    add(f, Db::Message, {"outbox", "o-conn", "2026-03-13 10:00:00", "7", QVariant(), "C1", "P1", "K1", "S1"});
    struct Case
    {
        qint16 type;
        const char* publicId;
        QStringList ids;
    };
    const Case cases[] = {
        {1, "A001", {"Ii-conn", "Ii-conn-other", "Ii-plain"}},
        {1, "B002", {"Oo-conn", "Oo-sms"}},
        {4, "", {"Ii-conn", "Oo-conn"}},
        {0, "", {"Oo-sms"}},
        {2, "", {"Oo-sms"}},
    };
    // The key, the phone and the asset are the same in each case, so a difference in the result
    // comes from the type and the public id alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.publicId);
        user_profile profile;
        profile.profile_type = c.type;
        profile.public_id = c.publicId;
        profile.connection_key = "K1";
        profile.phone_1 = "0777";
        GridState grid = filledGrid(13, 2);
        // A height set beforehand must survive, because the history loader, unlike the other two,
        // does not set row heights.
        grid.setRowHeight(1, 123);
        cls_audit(f.access).load_user_message_history(Db::Message, grid, profile, "S1");
        // Rows come in the database's order, received first.
        QStringList ids;
        // Joins the direction letter of column 10 to the id of column 9: a received "i-conn"
        // becomes "Ii-conn". The heading row is skipped.
        for (int r = 1; r < grid.rowCount(); ++r)
            ids << grid.text(r, 10) + grid.text(r, 9);
        ids.sort();
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(grid.rowHeight(1), 123);
    }
}

// The two views differ when the grid has fewer columns than they fill. The full view writes the
// five that exist and drops the rest, while the quick view throws.
TEST_F(MessengerAudit, ANarrowGridFailsTheQuickViewButNotTheFullOne)
{
    LocalFiles f;
    add(f, Db::Message, {"inbox", "i1", "2026-03-13 10:15:07", "1", QVariant()});
    GridState full = filledGrid(5, 1);
    cls_audit(f.access).msgAudit_load_messages(Db::Message, full, "C1");
    EXPECT_EQ(rowTexts(full, 1), QStringList({"A2026/03/13 10:15:07", "", "", "13/03/2026 10:15:07", "Ann"}));

    GridState quick = filledGrid(5, 1);
    OutgoingRecords outgoing;
    outgoing.conv_source_id = "C1";
    outgoing.conv_source_pid = "P1";
    EXPECT_THROW(cls_audit(f.access).quick_Audit_load_messages(quick, outgoing), std::out_of_range);
    // The exception does not undo earlier work: the grid has already grown from one row to two and
    // has its heading, so a caller that catches it holds a partly filled grid.
    EXPECT_EQ(quick.rowCount(), 2);
    EXPECT_EQ(quick.text(0, 3), "Date");
}
