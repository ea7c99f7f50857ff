/*
 * Turns the numeric media, alert and case status codes into the texts used for pictures and
 * display, and holds the list of keys that have a picture. The media table is scanned by
 * get_media_type_name() and also handed out as a read-only view, as is the responder table, while
 * alert types and case status go through switches. An unlisted media or alert code and a key
 * without a picture all end at "information", whereas an unlisted case status gives empty text.
 * The tables and the key list are constant, so the lookups share no changing state.
 */
#include "messages/codes.h"

#include <QtGlobal>

namespace {

// Codes may share a picture: 30 and 43 to 46 all give "mapoffline". A code itself must appear
// once, because the scan stops at the first match and a second row would never be reached. An
// image key added here also belongs in image_list_keys(), or image_list_key() replaces it with
// "information".
constexpr MediaType kMediaTypes[] = {
    {MEDIA_PLAIN, "MEDIA_PLAIN", "information"},
    {MEDIA_INTERNET, "MEDIA_INTERNET", "internet"},
    {MEDIA_IMAGE, "MEDIA_IMAGE", "image"},
    {MEDIA_AUDIO, "MEDIA_AUDIO", "audio"},
    {MEDIA_TPA, "MEDIA_TPA", "tpa"},
    {MEDIA_MAP, "MEDIA_MAP", "map"},
    {MEDIA_RECORDING_HEADSET, "MEDIA_RECORDING_HEADSET", "recording_headset"},
    {MEDIA_TAKE_OWNERSHIP, "MEDIA_TAKE_OWNERSHIP", "takeownership"},
    {MEDIA_DECLINE_OWNERSHIP, "MEDIA_DECLINE_OWNERSHIP", "declineownership"},
    {MEDIA_CASE_CLOSED, "MEDIA_CASE_CLOSED", "caseclosed"},
    {MEDIA_CASE_OPENED, "MEDIA_CASE_OPENED", "caseopened"},
    {MEDIA_TAKE_OWNERSHIP_SMS, "MEDIA_TAKE_OWNERSHIP_SMS", "takeownershipsms"},
    {MEDIA_NO_RESPONSE, "MEDIA_NO_RESPONSE", "noresponse"},
    {MEDIA_TPA_CLOSED_BY_OWNER, "MEDIA_TPA_CLOSED_BY_OWNER", "tpaclosedbyowner"},
    {MEDIA_TPA_EXPIRED, "MEDIA_TPA_EXPIRED", "tpaexpired"},
    {MEDIA_SMS, "MEDIA_SMS", "sms"},
    {MEDIA_ORIGINAL_DOCUMENT, "MEDIA_ORIGINAL_DOCUMENT", "originaldocument"},
    {MEDIA_ADVANCED_TPA, "MEDIA_ADVANCED_TPA", "advancedtpa"},
    {MEDIA_CASE_CLOSED_NOTE, "MEDIA_CASE_CLOSED_NOTE", "caseclosednote"},
    {MEDIA_LIVEAUDIO_FEED, "MEDIA_LIVEAUDIO_FEED", "information"},
    {MEDIA_SMS_TO_NETWORK, "MEDIA_SMS_TO_NETWORK", "smstonetwork"},
    {MEDIA_SMS_TO_PHONE, "MEDIA_SMS_TO_PHONE", "smstophone"},
    {MEDIA_PRE_RECORD_TEAM, "MEDIA_PRE_RECORD_TEAM", "recording_preteam"},
    {MEDIA_POST_RECORD_TEAM, "MEDIA_POST_RECORD_TEAM", "recording_postteam"},
    {MEDIA_TESSARY_TEAM, "MEDIA_TESSARY_TEAM", "maponline"},
    {MEDIA_TPA_ESC_TEAM, "MEDIA_TPA_ESC_TEAM", "tpaexpired"},
    {MEDIA_DIGITAL_SWITCH_ON, "MEDIA_DIGITAL_SWITCH_ON", "digital_switchon"},
    {MEDIA_TPA_OPENED, "MEDIA_TPA_OPENED", "information"},
    {MEDIA_MAP_ONLINE, "MEDIA_MAP_ONLINE", "maponline"},
    {MEDIA_MAP_OFFLINE, "MEDIA_MAP_OFFLINE", "mapoffline"},
    {MEDIA_ORMIC_ALERTTEAM, "MEDIA_ORMIC_ALERTTEAM", "digital_switchon"},
    {MEDIA_OPERATORNORESPONSE_TEAM, "MEDIA_OPERATORNORESPONSE_TEAM", "noresponse"},
    {MEDIA_CASE_CLOSE_REASON, "MEDIA_CASE_CLOSE_REASON", "caseclosednote"},
    {MEDIA_SOS, "MEDIA_SOS", "sos"},
    {MEDIA_MAN_DOWN, "MEDIA_MAN_DOWN", "mandown"},
    {MEDIA_TPA_NOTE, "MEDIA_TPA_NOTE", "tpa_note"},
    {MEDIA_ON_DUTY, "MEDIA_ON_DUTY", "information"},
    {MEDIA_OFF_DUTY, "MEDIA_OFF_DUTY", "information"},
    {MEDIA_NO_CASE, "MEDIA_NO_CASE", "information"},
    {MEDIA_MAP_OFFLINE_2, "MEDIA_MAP_OFFLINE_2", "mapoffline"},
    {MEDIA_MAP_OFFLINE_3, "MEDIA_MAP_OFFLINE_3", "mapoffline"},
    {MEDIA_MAP_OFFLINE_4, "MEDIA_MAP_OFFLINE_4", "mapoffline"},
    {MEDIA_MAP_OFFLINE_5, "MEDIA_MAP_OFFLINE_5", "mapoffline"},
    {MEDIA_GATEWAY_SMS, "MEDIA_GATEWAY_SMS", "information"},
    {MEDIA_CASE_REPLY, "MEDIA_CASE_REPLY", "information"},
    {MEDIA_SWITCH_NOT_RESPONDING, "MEDIA_SWITCH_NOT_RESPONDING", "switch_notresponding"},
    {MEDIA_SWITCH_RESPONDING, "MEDIA_SWITCH_RESPONDING", "switch_responding"},
    {MEDIA_SWITCH_ON, "MEDIA_SWITCH_ON", "switch_on"},
    {MEDIA_SWITCH_OFF, "MEDIA_SWITCH_OFF", "switch_off"},
    {MEDIA_BATTERY_LOW, "MEDIA_BATTERY_LOW", "bat_low"},
    {MEDIA_BATTERY_NORMAL, "MEDIA_BATTERY_NORMAL", "bat_normal"},
    {MEDIA_SUPPLY_BATTERY, "MEDIA_SUPPLY_BATTERY", "dac_supply_battery"},
    {MEDIA_SUPPLY_MAINS, "MEDIA_SUPPLY_MAINS", "dac_supply_mains"},
    {MEDIA_LONEWORKER_CONTACT_NUMBER, "MEDIA_LONEWORKER_CONTACT_NUMBER", "information"},
};

// The codes are media types that also have a row in the table above. The column names are plain
// text the compiler can't check, so renaming an alertcase column means changing it here too. For
// example, 23 pairs with post_record_team and is shown, while 22 pairs with pre_record_team and is
// not.
constexpr ResponderType kResponderTypes[] = {
    {MEDIA_PRE_RECORD_TEAM, "pre_record_team", false}, {MEDIA_POST_RECORD_TEAM, "post_record_team", true},
    {MEDIA_TESSARY_TEAM, "tessary_team_id", false},    {MEDIA_TPA_ESC_TEAM, "tpa_esc_team", true},
    {MEDIA_ORMIC_ALERTTEAM, "ormic_team", false},      {MEDIA_OPERATORNORESPONSE_TEAM, "ra_nr_team", true},
};

// This must stay one of image_list_keys(), since image_list_key() returns it as the fallback
// without checking it again.
const QString kInformation = QStringLiteral("information");

} // namespace

// The view points into a constant array with static storage, so callers may keep it for the life
// of the program, and its length follows the table.
std::span<const MediaType> media_types()
{
    return kMediaTypes;
}

std::span<const ResponderType> responder_types()
{
    return kResponderTypes;
}

QString get_media_type_name(qint16 mediaType)
{
    for (const MediaType& entry : kMediaTypes) {
        if (entry.code == mediaType)
            return QString::fromLatin1(entry.imageKey);
    }
    // Gaps in the numbering land here: 26 has no row and gives "information", while 29 is found
    // and gives "maponline".
    return kInformation;
}

QString get_alert_type_name(qint16 alertType)
{
    switch (alertType) {
    case ALERT_WHITE:
        return QStringLiteral("white");
    case ALERT_AMBER:
        return QStringLiteral("amber");
    case ALERT_RED:
        return QStringLiteral("red");
    // No alert grade still has a picture of its own, so 0 must not fall through to the default.
    case ALERT_NONE:
        return QStringLiteral("tpa");
    default:
        return kInformation;
    }
}

QString case_status_text(qint16 caseStatus)
{
    switch (caseStatus) {
    case CASE_OPEN:
        return QStringLiteral("Open ");
    case CASE_MANAGED:
        return QStringLiteral("Managed ");
    case CASE_CLOSED:
        return QStringLiteral("Closed ");
    // The unused value 2 ends here, so a caller that joins the result to other text adds nothing,
    // not even a blank.
    default:
        return QString();
    }
}

const QStringList& image_list_keys()
{
    // The media types 27 and 31 name "digital_switchon"; its picture ships with the others.
    static const QStringList keys = {
        "white",
        "teammembervalid",
        "teammemberinvalid",
        "amber",
        "red",
        "caseopened",
        "caseclosed",
        "audio",
        "recording",
        "tpa_responder",
        "recording_preteam",
        "recording_postteam",
        "recording_headset",
        "information",
        "image",
        "video",
        "internet",
        "map",
        "maponline",
        "mapoffline",
        "tpa",
        "tpa_note",
        "tpaexpired",
        "tpaclosedbyowner",
        "advancedtpa",
        "noresponse",
        "takeownership",
        "takeownershipsms",
        "declineownership",
        "sms",
        "smstophone",
        "caseclosednote",
        "originaldocument",
        "switch_responding",
        "switch_notresponding",
        "bat_low",
        "bat_normal",
        "dac_supply_mains",
        "dac_supply_battery",
        "smstonetwork",
        "sos",
        "mandown",
        "switch_on",
        "switch_off",
        "digital_switchon",
    };
    return keys;
}

QString image_list_key(const QString& key)
{
    // The comparison is case-sensitive: "red" is returned as it is, but "Red" becomes
    // "information".
    return image_list_keys().contains(key) ? key : kInformation;
}

void register_code_icons()
{
    // In a static library the linker can drop the resource's own initialiser, so it is called
    // explicitly, before a picture is first loaded. Q_INIT_RESOURCE can't be used inside a
    // namespace, which is why this function stays at global scope.
    Q_INIT_RESOURCE(messages_icons);
}
