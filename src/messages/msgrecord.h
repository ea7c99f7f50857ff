#pragma once

#include <QString>

#include <functional>

class Clock;

// One message: the 27 parts of its line in wire order, then three fields that never travel.
struct msg_record
{
    static constexpr int kPartCount = 27;

    QString packet_code;
    QString server_id;
    QString message_id;
    QString message_text;
    QString message_date;
    QString message_from;
    QString message_from_name;
    QString message_to;
    QString message_to_name;
    QString message_type;
    QString message_type_text;
    QString message_source_id;
    QString message_source_pid;
    qint16 message_status = 0;
    bool message_response = false;
    QString message_style;
    QString message_mobile_address;
    QString brell_id;
    QString asset_id;
    QString wemb_id;
    QString zrv_team_id;
    QString tessary_team_id;
    QString zrv_server_id;
    qint16 alert_type = 0;
    qint16 media_type = 0;
    bool broadcast_response = false;
    qint32 rt_status = 0;

    bool mirrored_connection = false;
    bool parse_ok = false;
    QString parse_error;

    bool operator==(const msg_record&) const = default;
};

// Empties the record and dates it now ("yyyy/mm/dd hh:mm:ss").
void new_message_record(msg_record& record, const Clock& clock);

// Reads a message line part by part; a part that is missing or does not convert keeps its
// empty value, and parse_ok / parse_error tell what failed. Never fails outright.
msg_record parse_message_line(const QString& line);
// The same into the caller's record, which is emptied first; a record that is read into
// again and again reuses the room of its texts.
void parse_message_line(msg_record& record, const QString& line);

// Writes the 27 parts joined by TAB into line, replacing what it held.
void msg_to_packet(const msg_record& record, QString& line);

// A TAB or NUL in a text would split or cut the packet on the wire: senders pass the texts
// they put into a record through this before the line is built.
QString wire_safe_text(const QString& text);
void make_wire_safe(msg_record& record);

// The characters of all the record's texts, the parse error's included: what a copy of it holds.
qsizetype text_chars(const msg_record& record);
// Calls visit with each of the record's texts, the parse error's included.
void for_each_text(msg_record& record, const std::function<void(QString&)>& visit);
