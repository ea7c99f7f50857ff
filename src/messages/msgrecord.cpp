#include "messages/msgrecord.h"

#include "common/clock.h"
#include "protocol/fields.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace {

// How each wire part is held in the record.
struct Part
{
    enum Kind
    {
        Text,
        Int16,
        Boolean,
        Int32,
    };
    Kind kind;
    QString msg_record::*text = nullptr;
    qint16 msg_record::*int16 = nullptr;
    bool msg_record::*boolean = nullptr;
    qint32 msg_record::*int32 = nullptr;
};

constexpr Part text(QString msg_record::*field)
{
    return {Part::Text, field};
}

constexpr Part int16(qint16 msg_record::*field)
{
    return {Part::Int16, nullptr, field};
}

constexpr Part boolean(bool msg_record::*field)
{
    return {Part::Boolean, nullptr, nullptr, field};
}

constexpr Part int32(qint32 msg_record::*field)
{
    return {Part::Int32, nullptr, nullptr, nullptr, field};
}

constexpr Part kParts[msg_record::kPartCount] = {
    text(&msg_record::packet_code),
    text(&msg_record::server_id),
    text(&msg_record::message_id),
    text(&msg_record::message_text),
    text(&msg_record::message_date),
    text(&msg_record::message_from),
    text(&msg_record::message_from_name),
    text(&msg_record::message_to),
    text(&msg_record::message_to_name),
    text(&msg_record::message_type),
    text(&msg_record::message_type_text),
    text(&msg_record::message_source_id),
    text(&msg_record::message_source_pid),
    int16(&msg_record::message_status),
    boolean(&msg_record::message_response),
    text(&msg_record::message_style),
    text(&msg_record::message_mobile_address),
    text(&msg_record::brell_id),
    text(&msg_record::asset_id),
    text(&msg_record::wemb_id),
    text(&msg_record::zrv_team_id),
    text(&msg_record::tessary_team_id),
    text(&msg_record::zrv_server_id),
    int16(&msg_record::alert_type),
    int16(&msg_record::media_type),
    boolean(&msg_record::broadcast_response),
    int32(&msg_record::rt_status),
};

// A text that only this record holds keeps its room: a record that is read into again and
// again (the incoming message) then needs no new memory for its texts.
void setText(QString& field, QStringView value)
{
    if (!field.isDetached() || field.capacity() < value.size()) {
        field = value.toString();
        return;
    }
    // Most parts keep their length from one message to the next (codes, ids, dates).
    if (field.size() != value.size())
        field.resize(value.size());
    std::copy(value.begin(), value.end(), field.data());
}

// Gives the part its empty value, as a part the line does not hold has.
void emptyPart(msg_record& record, const Part& part)
{
    switch (part.kind) {
    case Part::Text:
        setText(record.*part.text, QStringView());
        break;
    case Part::Int16:
        record.*part.int16 = 0;
        break;
    case Part::Boolean:
        record.*part.boolean = false;
        break;
    case Part::Int32:
        record.*part.int32 = 0;
        break;
    }
}

// Reads one part into its field; false when it does not convert, which leaves the empty value.
bool readPart(msg_record& record, const Part& part, QStringView value)
{
    switch (part.kind) {
    case Part::Text:
        setText(record.*part.text, value);
        return true;
    case Part::Int16: {
        const auto number = wire::readInt16(value);
        record.*part.int16 = number.value_or(0);
        return number.has_value();
    }
    case Part::Boolean: {
        const auto flag = wire::readBoolean(value);
        record.*part.boolean = flag.value_or(false);
        return flag.has_value();
    }
    case Part::Int32: {
        const auto number = wire::readInt32(value);
        record.*part.int32 = number.value_or(0);
        return number.has_value();
    }
    }
    return false;
}

// Where the part that starts at from ends: at the next TAB or at the end of the line. Parts are
// short, so four characters at a time in a word beat a search call for each: a lane that holds
// a TAB is zero after the XOR, and only a zero lane keeps its top bit through the subtraction.
qsizetype partEnd(const QChar* line, qsizetype size, qsizetype from)
{
    constexpr quint64 kOnes = 0x0001000100010001ULL;
    constexpr quint64 kTops = 0x8000800080008000ULL;
    constexpr quint64 kTabs = kOnes * wire::kFieldSeparator.unicode();
    for (; from + 4 <= size; from += 4) {
        quint64 word;
        std::memcpy(&word, line + from, sizeof word);
        word ^= kTabs;
        if ((word - kOnes) & ~word & kTops)
            break;
    }
    while (from < size && line[from] != wire::kFieldSeparator)
        ++from;
    return from;
}

void writePart(const msg_record& record, const Part& part, QString& line)
{
    switch (part.kind) {
    case Part::Text:
        line += record.*part.text;
        break;
    case Part::Int16:
        line += QString::number(record.*part.int16);
        break;
    case Part::Boolean:
        line += wire::writeBoolean(record.*part.boolean);
        break;
    case Part::Int32:
        line += QString::number(record.*part.int32);
        break;
    }
}

} // namespace

void new_message_record(msg_record& record, const Clock& clock)
{
    record = msg_record{};
    record.message_date = clock.now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

msg_record parse_message_line(const QString& line)
{
    msg_record record;
    parse_message_line(record, line);
    return record;
}

void parse_message_line(msg_record& record, const QString& line)
{
    record.mirrored_connection = false;
    record.parse_ok = true;
    record.parse_error.clear();
    const QChar* const chars = line.constData();
    const qsizetype size = line.size();
    qsizetype start = 0;
    int index = 0;
    // An empty line has no parts at all, so even the packet code counts as missing.
    while (size > 0 && index < msg_record::kPartCount) {
        const qsizetype end = partEnd(chars, size, start);
        if (!readPart(record, kParts[index], QStringView(chars + start, end - start))) {
            record.parse_ok = false;
            record.parse_error =
                QStringLiteral("part %1 does not convert: \"%2\"")
                    .arg(index)
                    .arg(QStringView(line).sliced(start, std::min<qsizetype>(end - start, 40)));
        }
        ++index;
        if (end == size)
            break;
        start = end + 1;
    }
    if (index < msg_record::kPartCount) {
        record.parse_ok = false;
        record.parse_error =
            QStringLiteral("the line has %1 parts, %2 expected").arg(index).arg(msg_record::kPartCount);
        for (int missing = index; missing < msg_record::kPartCount; ++missing)
            emptyPart(record, kParts[missing]);
    }
}

void msg_to_packet(const msg_record& record, QString& line)
{
    line.clear();
    for (int index = 0; index < msg_record::kPartCount; ++index) {
        if (index > 0)
            line += wire::kFieldSeparator;
        writePart(record, kParts[index], line);
    }
}

QString wire_safe_text(const QString& text)
{
    if (!text.contains(u'\t') && !text.contains(QChar(u'\0')))
        return text;
    QString safe = text;
    for (QChar& c : safe) {
        if (c == u'\t' || c == u'\0')
            c = u' ';
    }
    return safe;
}

void make_wire_safe(msg_record& record)
{
    for (const Part& part : kParts) {
        if (part.kind == Part::Text)
            record.*part.text = wire_safe_text(record.*part.text);
    }
}

qsizetype text_chars(const msg_record& record)
{
    qsizetype chars = record.parse_error.size();
    for (const Part& part : kParts) {
        if (part.kind == Part::Text)
            chars += (record.*part.text).size();
    }
    return chars;
}

void for_each_text(msg_record& record, const std::function<void(QString&)>& visit)
{
    for (const Part& part : kParts) {
        if (part.kind == Part::Text)
            visit(record.*part.text);
    }
    visit(record.parse_error);
}
