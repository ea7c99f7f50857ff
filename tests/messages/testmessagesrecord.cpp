/*
 * Checks the text line in which a message record travels: 27 parts separated by TABs. Records are
 * written with msg_to_packet and read back with parse_message_line, and whole records are
 * compared, so a lost or swapped part shows up. A part that cannot be read keeps its default and
 * marks the record as failed, while the other parts are still read. Some fields belong to the
 * local side alone and must not travel. Reading into an existing record has to give the same
 * result as reading into a new one.
 */
#include "messages/msgrecord.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// A record with a distinct value in every part, negative and extreme numbers included.
msg_record fullRecord()
{
    msg_record r;
    r.packet_code = "MSG";
    r.server_id = "S1";
    r.message_id = "7EACD9C6000000000000000001AB12";
    // The line break and the characters beyond ASCII must survive the trip: only a TAB separates
    // parts.
    r.message_text = QString::fromUtf8("Help – I fell (€5)\r\nline two");
    r.message_date = "2026/12/13 09:12:06";
    r.message_from = "AB12";
    r.message_from_name = "Ann Bell";
    r.message_to = "CD34";
    r.message_to_name = "Ops";
    r.message_type = "01";
    r.message_type_text = "Alert";
    r.message_source_id = "CASE0001";
    r.message_source_pid = "LW01";
    r.message_status = -1;
    r.message_response = true;
    r.message_style = "7";
    r.message_mobile_address = "+447700900123";
    r.brell_id = "BR01";
    r.asset_id = "AS01";
    r.wemb_id = "WE01";
    r.zrv_team_id = "TM01";
    r.tessary_team_id = "TM02";
    r.zrv_server_id = "ZS01";
    r.alert_type = 32767;
    r.media_type = -32768;
    r.broadcast_response = true;
    // Written as a subtraction because 2147483648 does not fit an int, so the minus sign would
    // apply to a wider type.
    r.rt_status = -2147483647 - 1;
    return r;
}

// split() keeps empty parts, so an index in this list is the part's place on the line, counted
// from 0.
QStringList parts(const msg_record& record)
{
    QString line;
    msg_to_packet(record, line);
    return line.split(u'\t');
}

msg_record parseParts(const QStringList& parts)
{
    return parse_message_line(parts.join(u'\t'));
}

} // namespace

TEST(MessageLine, RoundTripsEveryPartAndDropsTheLocalFields)
{
    msg_record written = fullRecord();
    // These three get values unlike their defaults, so that any of them leaking into the line
    // would spoil the comparison below.
    written.mirrored_connection = true;
    written.parse_ok = false;
    written.parse_error = "old";

    QString line;
    msg_to_packet(written, line);
    // 26 separators make 27 parts, with indexes 0 to 26.
    EXPECT_EQ(line.count(u'\t'), 26);
    EXPECT_TRUE(line.startsWith("MSG\tS1\t7EACD9C6000000000000000001AB12\t"));
    EXPECT_TRUE(line.endsWith("\tTM01\tTM02\tZS01\t32767\t-32768\tTrue\t-2147483648"));

    msg_record expected = fullRecord();
    expected.parse_ok = true;
    EXPECT_EQ(parse_message_line(line), expected);

    msg_record cleared;
    cleared.packet_code = "MSG";
    msg_to_packet(cleared, line);
    msg_record clearedRead = parse_message_line(line);
    EXPECT_TRUE(clearedRead.parse_ok);
    // Reading sets parse_ok, which the unread record does not have; with that undone, the two must
    // be equal.
    clearedRead.parse_ok = false;
    EXPECT_EQ(clearedRead, cleared);
}

TEST(MessageLine, ANewRecordWritesItsDateAndZeroes)
{
    testing_support::FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(9, 12, 6)));
    msg_record record = fullRecord();
    // Starts from a full record to show that the old values go: only the clock's date, the zeroes
    // and the False values are left on the line.
    new_message_record(record, clock);
    QString line;
    msg_to_packet(record, line);
    EXPECT_EQ(line, "\t\t\t\t2026/12/13 09:12:06\t\t\t\t\t\t\t\t\t0\tFalse\t\t\t\t\t\t\t\t\t0\t0\tFalse\t0");
}

TEST(MessageLine, ReadsEachPartOnItsOwn)
{
    const QStringList good = parts(fullRecord());
    // Replaces one part of a good line by its index, so a failure can come only from that part.
    const auto with = [&](int part, const QString& value) {
        QStringList changed = good;
        changed[part] = value;
        return parseParts(changed);
    };

    const struct
    {
        // read is filled while the table is built, and check looks at the fields that the case is
        // about. Extra parts are ignored and a missing one is an error. Numbers must fit their
        // field: 99999 is too large for a qint16, and 2147483648 is one above the largest int.
        const char* name;
        msg_record read;
        bool ok;
        std::function<bool(const msg_record&)> check;
    } cases[] = {
        {"26 parts", parseParts(good.mid(0, 26)), false,
         [](const msg_record& r) { return r.rt_status == 0 && r.broadcast_response; }},
        {"30 parts", parseParts(good + QStringList{"x", "y", "z"}), true,
         [](const msg_record& r) { return r.rt_status == -2147483647 - 1; }},
        {"letters as media type", with(24, "abc"), false,
         [](const msg_record& r) { return r.media_type == 0 && r.broadcast_response && r.rt_status != 0; }},
        {"empty media type", with(24, ""), false, [](const msg_record& r) { return r.media_type == 0; }},
        {"TRUE", with(14, "TRUE"), true, [](const msg_record& r) { return r.message_response; }},
        {"-1 as Boolean", with(25, "-1"), true, [](const msg_record& r) { return r.broadcast_response; }},
        {"0 as Boolean", with(14, "0"), true, [](const msg_record& r) { return !r.message_response; }},
        {"yes as Boolean", with(14, "yes"), false, [](const msg_record& r) { return !r.message_response; }},
        {"-1 as status", with(13, "-1"), true, [](const msg_record& r) { return r.message_status == -1; }},
        {"alert type out of range", with(23, "99999"), false,
         [](const msg_record& r) { return r.alert_type == 0 && r.media_type == -32768; }},
        {"rt_status out of range", with(26, "2147483648"), false,
         [](const msg_record& r) { return r.rt_status == 0; }},
        {"TAB in the text", with(3, "a\tb"), false,
         [](const msg_record& r) {
             // The extra TAB moves every later part one place on: the date slot gets "b", the
             // sender gets the date, and the alert type gets "ZS01", which is no number.
             return r.message_text == "a" && r.message_date == "b" && r.message_from == "2026/12/13 09:12:06";
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read.parse_ok, c.ok) << c.name;
        // An error text is present exactly when reading failed.
        EXPECT_EQ(c.read.parse_error.isEmpty(), c.ok) << c.name;
        EXPECT_TRUE(c.check(c.read)) << c.name;
        EXPECT_FALSE(c.read.mirrored_connection) << c.name;
    }
}

TEST(MessageLine, AnEmptyLineHasNoParts)
{
    const msg_record read = parse_message_line(QString());
    EXPECT_FALSE(read.parse_ok);
    EXPECT_FALSE(read.parse_error.isEmpty());
    msg_record empty;
    // With the two parse fields copied over, the comparison covers all the rest, which must still
    // have its defaults.
    empty.parse_ok = read.parse_ok;
    empty.parse_error = read.parse_error;
    EXPECT_EQ(read, empty);
}

TEST(MessageLine, CarriesAMegabyteOfText)
{
    msg_record record = fullRecord();
    record.message_text = QString(1024 * 1024, u'é');
    QString line;
    msg_to_packet(record, line);
    const msg_record read = parse_message_line(line);
    EXPECT_TRUE(read.parse_ok);
    EXPECT_EQ(read.message_text, record.message_text);
    // This is the last part of the line, so it shows that nothing after the long text was cut off.
    EXPECT_EQ(read.rt_status, record.rt_status);
}

TEST(MessageLine, SendersCanMakeTextsSafeForTheWire)
{
    msg_record record = fullRecord();
    // The zero character is added on its own because it would end a string literal passed as a C
    // string. It and the TAB each become one space.
    record.message_text = QString("one\ttwo") + QChar(0) + "three";
    record.message_to_name = "x\ty";
    make_wire_safe(record);
    EXPECT_EQ(record.message_text, "one two three");
    EXPECT_EQ(record.message_to_name, "x y");
    QString line;
    msg_to_packet(record, line);
    EXPECT_TRUE(parse_message_line(line).parse_ok);
    EXPECT_EQ(wire_safe_text("plain"), "plain");
}

TEST(MessageLine, ReadingIntoAUsedRecordLeavesNothingOfItAndSparesItsCopies)
{
    msg_record record = fullRecord();
    record.mirrored_connection = true;
    // QString copies share their data until one is changed, so reading into record must not write
    // into the buffers that copy still uses.
    const msg_record copy = record;
    QString longLine;
    msg_to_packet(fullRecord(), longLine);

    // This line has 3 parts, so all the others must fall back to their defaults and not keep what
    // fullRecord() put there.
    parse_message_line(record, "MSG\tS2\tshort");
    EXPECT_EQ(record, parse_message_line("MSG\tS2\tshort"));
    EXPECT_TRUE(record.message_text.isEmpty());
    EXPECT_FALSE(record.mirrored_connection);
    EXPECT_EQ(copy.server_id, "S1");
    EXPECT_EQ(copy.message_id, "7EACD9C6000000000000000001AB12");

    // Going from short to long and back to short also covers a record whose strings were filled by
    // an earlier read.
    parse_message_line(record, longLine);
    EXPECT_EQ(record, parse_message_line(longLine));
    parse_message_line(record, "MSG\tS3");
    EXPECT_EQ(record, parse_message_line("MSG\tS3"));
    EXPECT_EQ(copy, [] {
        msg_record expected = fullRecord();
        expected.mirrored_connection = true;
        return expected;
    }());
}
