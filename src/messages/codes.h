#pragma once

#include <QString>
#include <QStringList>

#include <span>

// The codes a message line and the local tables carry, in one place.

// Media types: what a message is (wire part 24, the inbox and outbox rows, responder types).
inline constexpr qint16 MEDIA_PLAIN = 0;
inline constexpr qint16 MEDIA_INTERNET = 1;
inline constexpr qint16 MEDIA_IMAGE = 2;
inline constexpr qint16 MEDIA_AUDIO = 3;
inline constexpr qint16 MEDIA_TPA = 4;
inline constexpr qint16 MEDIA_MAP = 5;
inline constexpr qint16 MEDIA_RECORDING_HEADSET = 6;
inline constexpr qint16 MEDIA_TAKE_OWNERSHIP = 7;
inline constexpr qint16 MEDIA_DECLINE_OWNERSHIP = 8;
inline constexpr qint16 MEDIA_CASE_CLOSED = 9;
inline constexpr qint16 MEDIA_CASE_OPENED = 10;
inline constexpr qint16 MEDIA_TAKE_OWNERSHIP_SMS = 11;
inline constexpr qint16 MEDIA_NO_RESPONSE = 12;
inline constexpr qint16 MEDIA_TPA_CLOSED_BY_OWNER = 13;
inline constexpr qint16 MEDIA_TPA_EXPIRED = 14;
inline constexpr qint16 MEDIA_SMS = 15;
inline constexpr qint16 MEDIA_ORIGINAL_DOCUMENT = 16;
inline constexpr qint16 MEDIA_ADVANCED_TPA = 17;
inline constexpr qint16 MEDIA_CASE_CLOSED_NOTE = 18;
inline constexpr qint16 MEDIA_LIVEAUDIO_FEED = 19;
inline constexpr qint16 MEDIA_SMS_TO_NETWORK = 20;
inline constexpr qint16 MEDIA_SMS_TO_PHONE = 21;
inline constexpr qint16 MEDIA_PRE_RECORD_TEAM = 22;
inline constexpr qint16 MEDIA_POST_RECORD_TEAM = 23;
inline constexpr qint16 MEDIA_TESSARY_TEAM = 24;
inline constexpr qint16 MEDIA_TPA_ESC_TEAM = 25;
inline constexpr qint16 MEDIA_DIGITAL_SWITCH_ON = 27;
inline constexpr qint16 MEDIA_TPA_OPENED = 28;
inline constexpr qint16 MEDIA_MAP_ONLINE = 29;
inline constexpr qint16 MEDIA_MAP_OFFLINE = 30;
inline constexpr qint16 MEDIA_ORMIC_ALERTTEAM = 31;
inline constexpr qint16 MEDIA_OPERATORNORESPONSE_TEAM = 32;
inline constexpr qint16 MEDIA_CASE_CLOSE_REASON = 33;
inline constexpr qint16 MEDIA_SOS = 35;
inline constexpr qint16 MEDIA_MAN_DOWN = 37;
inline constexpr qint16 MEDIA_TPA_NOTE = 39;
inline constexpr qint16 MEDIA_ON_DUTY = 40;
inline constexpr qint16 MEDIA_OFF_DUTY = 41;
inline constexpr qint16 MEDIA_NO_CASE = 42;
inline constexpr qint16 MEDIA_MAP_OFFLINE_2 = 43;
inline constexpr qint16 MEDIA_MAP_OFFLINE_3 = 44;
inline constexpr qint16 MEDIA_MAP_OFFLINE_4 = 45;
inline constexpr qint16 MEDIA_MAP_OFFLINE_5 = 46;
inline constexpr qint16 MEDIA_GATEWAY_SMS = 48;
inline constexpr qint16 MEDIA_CASE_REPLY = 78;
inline constexpr qint16 MEDIA_SWITCH_NOT_RESPONDING = 79;
inline constexpr qint16 MEDIA_SWITCH_RESPONDING = 80;
inline constexpr qint16 MEDIA_SWITCH_ON = 81;
inline constexpr qint16 MEDIA_SWITCH_OFF = 82;
inline constexpr qint16 MEDIA_BATTERY_LOW = 93;
inline constexpr qint16 MEDIA_BATTERY_NORMAL = 94;
inline constexpr qint16 MEDIA_SUPPLY_BATTERY = 95;
inline constexpr qint16 MEDIA_SUPPLY_MAINS = 96;
inline constexpr qint16 MEDIA_LONEWORKER_CONTACT_NUMBER = 107;

// Alert types (wire part 23 and the case's grade).
inline constexpr qint16 ALERT_NONE = 0;
inline constexpr qint16 ALERT_AMBER = 1;
inline constexpr qint16 ALERT_RED = 2;
inline constexpr qint16 ALERT_WHITE = 3;

// Case status of an alertcase row; 2 is not used.
inline constexpr qint16 CASE_OPEN = 0;
inline constexpr qint16 CASE_CLOSED = 1;
inline constexpr qint16 CASE_MANAGED = 3;

// Message status (wire part 13, inbox and outbox rows).
inline constexpr qint16 STATUS_DONE = 1;
inline constexpr qint16 STATUS_PENDING = 2;

// Message styles (wire part 15).
inline constexpr char STYLE_NETWORK[] = "1";
inline constexpr char STYLE_SMS[] = "2";
inline constexpr char STYLE_VIA_CONNECTION[] = "6";
inline constexpr char STYLE_TO_CONNECTION[] = "7";
inline constexpr char STYLE_LOGON_ALERT[] = "8";
inline constexpr char STYLE_SILENT[] = "9";
inline constexpr char STYLE_CANCELLED[] = "X";

// Profile types of a users row and a user_profile; 0 and 2 are lone workers without a name.
inline constexpr qint16 PROFILE_SERVER_CLIENT = 1;
inline constexpr qint16 PROFILE_ASSET = 3;
inline constexpr qint16 PROFILE_CONNECTION = 4;

struct MediaType
{
    qint16 code;
    const char* constant;
    const char* imageKey;
};

// A team message's media type as the responder_type of a responder row.
struct ResponderType
{
    qint16 code;
    // The alertcase column that names the team.
    const char* alertcaseColumn;
    // Listed in the console's responder view.
    bool shown;
};

std::span<const MediaType> media_types();
std::span<const ResponderType> responder_types();

// The image key of a media type; "information" for every code not in the table.
QString get_media_type_name(qint16 mediaType);
// "white", "amber", "red", "tpa" (for 0), else "information".
QString get_alert_type_name(qint16 alertType);
// "Open ", "Managed ", "Closed " (trailing blank included); empty for other values.
QString case_status_text(qint16 caseStatus);

// Every key the console's image list holds a picture for.
const QStringList& image_list_keys();
// The key to look a picture up by: the key itself when the image list has it, else
// "information", so that a missing picture never stops the caller.
QString image_list_key(const QString& key);

// Makes the pictures that ship with this library (":/icons/...") available.
void register_code_icons();
