/*
 * Moves options between AppSettings and the ini file by walking one table, kKeys, whose rows give
 * an option's section, spelling, type, default, save order and field. settings_load takes the rows
 * in table order and converts text with assign; settings_save sorts them by savePosition and
 * converts back with render. Scrambled values pass through cls_crypto, whose constants may be
 * overridden in the same file and so are read first. Loading, saving and write_key all start from
 * a fresh read of the file, so a save keeps the keys it does not set.
 */
#include "settings/settings.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "settings/crypto.h"
#include "settings/inifile.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <variant>

namespace {

const QString kSettings = QStringLiteral("settings");
const QString kSsh = QStringLiteral("ssh");
const QString kCrypto = QStringLiteral("crypto");
const QString kLimits = QStringLiteral("limits");
const QString kDefaultSettingsPassword = QStringLiteral("7351");

// Fixes which alternative of FieldRef a row must hold: QString for Text and Scrambled, qint16 for
// Integer, qint32 for Long, bool for Boolean, double for Double. A row whose kind does not match
// its field compiles, but std::get throws when the row is used.
enum class Kind
{
    Text,
    Integer,
    Long,
    Boolean,
    Double,
    // assign and render pass this kind through as plain text; the coding and decoding are done in
    // settings_save and settings_load.
    Scrambled
};

// What a missing key does beyond taking its plain default.
enum class Special
{
    None,
    AlwaysTrue,       // read and then forced true
    SettingsPassword, // default written to the file at once
    SoundFile,        // default is the program's siren, and it switches its play flag on
    IdleChoice,       // derives the idle minutes and the log-off time
    WriteOnly,        // saved, never read back
};

using FieldRef = std::variant<QString*, qint16*, qint32*, bool*, double*>;

// One option's row. Adding an option means adding a row, with a savePosition that no other row
// uses if it is to be saved.
struct KeyDef
{
    // A reference to one of the section names above, not a copy.
    const QString& section;
    const char* name;     // the spelling read
    const char* saveName; // the spelling written, where it differs
    Kind kind;
    const char* defaultText; // nullptr: a missing key leaves the field as it is
    Special special;
    int savePosition; // order of settings_save; -1 when it never writes the key
    // Finds the field in the AppSettings it is given, so the table itself is tied to no particular
    // record.
    FieldRef (*field)(AppSettings&);
};

// The lambda captures nothing and so converts to the plain function pointer in KeyDef. The
// argument is pasted after the dot, which lets nested members such as ssh.enabled work too.
#define FIELD(member) [](AppSettings& s) -> FieldRef { return &s.member; }

// Every key in the order settings_load reads it.
const KeyDef kKeys[] = {
    {kSettings, "loginpassword", nullptr, Kind::Text, nullptr, Special::None, 16, FIELD(loginpassword)},
    {kSettings, "loginserver", nullptr, Kind::Integer, nullptr, Special::None, 18, FIELD(loginserver)},
    {kSettings, "loginservername", nullptr, Kind::Text, nullptr, Special::None, 19, FIELD(loginservername)},
    {kSettings, "loginremember", nullptr, Kind::Boolean, nullptr, Special::None, 17, FIELD(loginremember)},
    {kSettings, "loginusername", nullptr, Kind::Text, nullptr, Special::None, 20, FIELD(loginusername)},
    {kSettings, "userlanguage", nullptr, Kind::Text, nullptr, Special::None, 21, FIELD(userlanguage)},
    {kSettings, "newmessagepopup", nullptr, Kind::Integer, "1", Special::None, 22, FIELD(newmessagepopup)},
    {kSettings, "quietmodeActive", "quietmodeactive", Kind::Boolean, nullptr, Special::None, 23,
     FIELD(quietmodeActive)},
    {kSettings, "autologoffActive", "autologoffactive", Kind::Boolean, nullptr, Special::None, 24,
     FIELD(autologoffActive)},
    {kSettings, "silentmodeActive", nullptr, Kind::Boolean, nullptr, Special::None, 25,
     FIELD(silentmodeActive)},
    {kSettings, "databasedaysview", nullptr, Kind::Integer, nullptr, Special::None, 26,
     FIELD(databasedaysview)},
    {kSettings, "databasedaysshow", nullptr, Kind::Integer, nullptr, Special::None, 27,
     FIELD(databasedaysshow)},
    {kSettings, "idleminutes", nullptr, Kind::Integer, "-1", Special::IdleChoice, 28, FIELD(idleminutes)},
    {kSettings, "oldMessagedays", nullptr, Kind::Double, "1", Special::None, 29, FIELD(oldMessagedays)},
    {kSettings, "oldMessagedaysName", nullptr, Kind::Text, "1 Days", Special::None, 30,
     FIELD(oldMessagedaysName)},
    {kSettings, "accessabilitymode", nullptr, Kind::Integer, nullptr, Special::None, 31,
     FIELD(accessabilitymode)},
    {kSettings, "accessabilitytalkingmessages", nullptr, Kind::Boolean, nullptr, Special::None, 32,
     FIELD(accessabilitytalkingmessages)},
    {kSettings, "accessabilityminimisedpreferred", nullptr, Kind::Boolean, nullptr, Special::None, 33,
     FIELD(accessabilityminimisedpreferred)},
    {kSettings, "accessabilityquitepreferred", nullptr, Kind::Boolean, nullptr, Special::None, 34,
     FIELD(accessabilityquitepreferred)},
    {kSettings, "HighLightOnlineUsers", nullptr, Kind::Boolean, nullptr, Special::None, 35,
     FIELD(HighLightOnlineUsers)},
    {kSettings, "cls_usersview", nullptr, Kind::Integer, nullptr, Special::None, 36, FIELD(cls_usersview)},
    {kSettings, "audioNotifyFile", nullptr, Kind::Text, nullptr, Special::SoundFile, 37,
     FIELD(audioNotifyFile)},
    {kSettings, "playaudionotify", nullptr, Kind::Boolean, nullptr, Special::None, 38,
     FIELD(playaudionotify)},
    {kSettings, "sip_volume", nullptr, Kind::Integer, "2", Special::None, 41, FIELD(sip_volume)},
    {kSettings, "autosignSMS", nullptr, Kind::Boolean, nullptr, Special::None, 39, FIELD(autosignSMS)},
    {kSettings, "autosigniture", nullptr, Kind::Text, nullptr, Special::None, 40, FIELD(autosigniture)},
    {kSettings, "autofooter", nullptr, Kind::Text, nullptr, Special::None, 42, FIELD(autofooter)},
    {kSettings, "syncipservertime", nullptr, Kind::Boolean, nullptr, Special::None, 43,
     FIELD(syncipservertime)},
    {kSettings, "myprofileofflinemodemypid", nullptr, Kind::Text, nullptr, Special::None, 44,
     FIELD(myprofileofflinemodemypid)},
    {kSettings, "lw_sort_descending", nullptr, Kind::Boolean, "-1", Special::None, 47,
     FIELD(lw_sort_descending)},
    {kSettings, "lw_manager_maximised", nullptr, Kind::Boolean, nullptr, Special::None, 46,
     FIELD(lw_manager_maximised)},
    {kSettings, "hide_cp", nullptr, Kind::Boolean, "-1", Special::AlwaysTrue, 48, FIELD(hide_cp)},
    {kSettings, "launchmapstobrowser", nullptr, Kind::Boolean, "0", Special::None, 49,
     FIELD(launchmapstobrowser)},
    {kSettings, "autostreamamber", nullptr, Kind::Boolean, "0", Special::None, 50, FIELD(autostreamamber)},
    {kSettings, "dv_show_assets", nullptr, Kind::Boolean, "-1", Special::None, 8, FIELD(dv_show_assets)},
    {kSettings, "dv_hide_amber", nullptr, Kind::Boolean, "0", Special::None, 9, FIELD(dv_hide_amber)},
    {kSettings, "dv_hide_white", nullptr, Kind::Boolean, "0", Special::None, 10, FIELD(dv_hide_white)},
    {kSettings, "dv_show_loneworkers", nullptr, Kind::Boolean, "-1", Special::None, 7,
     FIELD(dv_show_loneworkers)},
    {kSettings, "dv_show_responders", nullptr, Kind::Boolean, "-1", Special::None, 6,
     FIELD(dv_show_responders)},
    {kSettings, "data_purge", nullptr, Kind::Boolean, "0", Special::None, 11, FIELD(data_purge)},
    {kSettings, "system_check_enabled", nullptr, Kind::Boolean, "0", Special::None, 12,
     FIELD(system_check_enabled)},
    {kSettings, "system_check_frequency", nullptr, Kind::Integer, "1", Special::None, 13,
     FIELD(system_check_frequency)},
    {kSettings, "system_check_sound_name", nullptr, Kind::Text, "DEFAULT BEEP", Special::None, 14,
     FIELD(system_check_sound_name)},
    {kSettings, "system_check_sound_value", nullptr, Kind::Long, "0", Special::None, 15,
     FIELD(system_check_sound_value)},
    {kSettings, "setpwd", nullptr, Kind::Scrambled, nullptr, Special::SettingsPassword, 5, FIELD(setpwd)},
    {kSettings, "lw_red_audioNotifyFile", nullptr, Kind::Text, nullptr, Special::SoundFile, 52,
     FIELD(lw_red_audioNotifyFile)},
    {kSettings, "lw_red_playaudionotify", nullptr, Kind::Boolean, nullptr, Special::None, 51,
     FIELD(lw_red_playaudionotify)},
    {kSettings, "lw_red_playunmanaged", nullptr, Kind::Boolean, nullptr, Special::None, 53,
     FIELD(lw_red_playunmanaged)},
    {kSettings, "lw_red_playsilentmode", nullptr, Kind::Boolean, nullptr, Special::None, 54,
     FIELD(lw_red_playsilentmode)},
    {kSettings, "lw_red_miniMode", nullptr, Kind::Boolean, nullptr, Special::None, 55,
     FIELD(lw_red_miniMode)},
    {kSettings, "lw_amber_playaudionotify", nullptr, Kind::Boolean, nullptr, Special::None, 57,
     FIELD(lw_amber_playaudionotify)},
    {kSettings, "lw_amber_audioNotifyFile", nullptr, Kind::Text, nullptr, Special::None, 56,
     FIELD(lw_amber_audioNotifyFile)},
    {kSettings, "myprofileofflinemodemyname", nullptr, Kind::Text, nullptr, Special::WriteOnly, 45,
     FIELD(myprofileofflinemodemyname)},
    // A site's own choice: read, never written, so a save keeps what the file says.
    {kSettings, "website_url", nullptr, Kind::Text, nullptr, Special::None, -1, FIELD(website_url)},
    {kSsh, "enabled", nullptr, Kind::Boolean, nullptr, Special::None, 0, FIELD(ssh.enabled)},
    {kSsh, "password", nullptr, Kind::Scrambled, nullptr, Special::None, 3, FIELD(ssh.password)},
    {kSsh, "host", nullptr, Kind::Scrambled, nullptr, Special::None, 4, FIELD(ssh.host)},
    {kSsh, "rport", nullptr, Kind::Scrambled, nullptr, Special::None, 1, FIELD(ssh.rport)},
    {kSsh, "lport", nullptr, Kind::Scrambled, nullptr, Special::None, 2, FIELD(ssh.lport)},
    {kSsh, "randomPort", nullptr, Kind::Long, nullptr, Special::None, -1, FIELD(ssh.randomPort)},
    {kSsh, "randomPort_sql", nullptr, Kind::Long, nullptr, Special::None, -1, FIELD(SSH_SQL.randomPort_sql)},
    {kSsh, "user", nullptr, Kind::Text, "DVClientRun", Special::None, -1, FIELD(ssh.tunnel_user)},
    {kSsh, "sshport", nullptr, Kind::Long, "22", Special::None, -1, FIELD(ssh.ssh_port)},
};

#undef FIELD

// Takes a 64-bit value so that a sum or product can be tested before it is narrowed.
bool fitsInt16(qint64 v)
{
    return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max();
}

// A decimal number rounded to the nearest whole number, a half to the even one.
bool parseWhole(const QString& text, qint64 low, qint64 high, qint64& out)
{
    bool ok = false;
    // The C locale makes the point the decimal sign whatever the user's regional settings are. An
    // infinity or a NaN can convert successfully, hence the separate test for a finite value.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return false;
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range is tested after
    // rounding, so for a 16-bit field 32767.4 is accepted as 32767, while 32767.5 becomes 32768
    // and is refused. The test must also precede the cast, which is undefined for a double outside
    // the target type.
    const double rounded = std::nearbyint(value);
    if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high))
        return false;
    out = static_cast<qint64>(rounded);
    return true;
}

// Stores text in the field; a text that does not convert leaves the field as it was.
void assign(const QString& text, Kind kind, FieldRef field)
{
    // Each case asks for the variant alternative that belongs to its kind; the numeric cases write
    // only after a successful conversion.
    qint64 whole = 0;
    switch (kind) {
    case Kind::Text:
    case Kind::Scrambled:
        *std::get<QString*>(field) = text;
        return;
    case Kind::Integer:
        if (parseWhole(text, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(), whole))
            *std::get<qint16*>(field) = static_cast<qint16>(whole);
        return;
    case Kind::Long:
        if (parseWhole(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), whole))
            *std::get<qint32*>(field) = static_cast<qint32>(whole);
        return;
    // A number is needed here: -1 and 1 both give true, 0.4 rounds to 0 and gives false, and the
    // word "true" does not convert, so the field stays unchanged.
    case Kind::Boolean:
        if (parseWhole(text, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(), whole))
            *std::get<bool*>(field) = whole != 0;
        return;
    case Kind::Double: {
        bool ok = false;
        const double value = QLocale::c().toDouble(text.trimmed(), &ok);
        if (ok && std::isfinite(value))
            *std::get<double*>(field) = value;
        return;
    }
    }
}

// The counterpart of assign: each text it produces for a number or flag is one that assign can
// read back.
QString render(Kind kind, FieldRef field)
{
    switch (kind) {
    case Kind::Text:
    case Kind::Scrambled:
        return *std::get<QString*>(field);
    case Kind::Integer:
        return QString::number(*std::get<qint16*>(field));
    case Kind::Long:
        return QString::number(*std::get<qint32*>(field));
    case Kind::Boolean:
        // True is written as -1, which assign accepts like any other nonzero number.
        return *std::get<bool*>(field) ? QStringLiteral("-1") : QStringLiteral("0");
    case Kind::Double:
        // At most 15 significant digits, with a point as the decimal sign whatever the locale,
        // matching the parser in assign.
        return QString::number(*std::get<double*>(field), 'g', 15);
    }
    return QString();
}

// The spelling matters only when the key is new to the file. IniFile finds keys without regard to
// case, so writing "quietmodeactive" still replaces a line spelt "quietmodeActive".
QString saveName(const KeyDef& key)
{
    return QLatin1String(key.saveName ? key.saveName : key.name);
}

void readCryptoOverrides(const IniFile& ini, crypto_constants& constants)
{
    // The overrides are tried on a copy and taken together or not at all: if the resulting set
    // fails valid(), the constants stay as they were, even where a single number was usable.
    crypto_constants site = constants;
    const auto readInt = [&](const char* name, int& field) {
        // A missing key reads as empty text, which toInt rejects, so that constant keeps its
        // present value.
        bool ok = false;
        const int value = ini.value(kCrypto, QLatin1String(name)).toInt(&ok);
        if (ok)
            field = value;
    };
    readInt("odd_position_offset", site.odd_position_offset);
    readInt("even_position_offset", site.even_position_offset);
    readInt("max_filler_count", site.max_filler_count);
    if (site.valid())
        constants = site;
}

// The optional, read-only [limits] section: caps on what the server pushes, taken only when
// they are positive whole numbers of bytes.
void readLimits(const IniFile& ini, AppSettings& settings)
{
    const auto readBytes = [&](const char* name, qint64& field) {
        // Zero, negative, non-numeric and missing values all leave the present limit in place.
        bool ok = false;
        const qint64 value = ini.value(kLimits, QLatin1String(name)).toLongLong(&ok);
        if (ok && value > 0)
            field = value;
    };
    readBytes("delta_block_bytes", settings.delta_block_limit);
    readBytes("delivery_file_bytes", settings.delivery_file_limit);
}

} // namespace

// Changes only the record in memory; the file follows at the next settings_save. Turning the
// option off clears the stored password but leaves login_request alone. state.log must be set when
// on is true, because it is dereferenced.
void set_remember_me(AppState& state, bool on)
{
    AppSettings& settings = state.appSettings;
    settings.loginremember = on;
    settings.loginpassword =
        on ? modFunctions::login_hex_text(*state.log, settings.crypto, state.login_request.password)
           : QString();
}

bool idle_choice_minutes(qint16 choice, qint32& minutes)
{
    // Choices up to 6 count in steps of five minutes and later ones in hours: 6 gives 30, 7 gives
    // 60 and 8 gives 120. The 64-bit arithmetic lets the overflow be seen: 552 gives 546 × 60 =
    // 32760 and passes, 553 gives 32820 and is refused, with minutes left untouched.
    const qint64 base = choice <= 6 ? qint64(choice) : qint64(choice) - 6;
    const qint64 result = base * (choice <= 6 ? 5 : 60);
    if (!fitsInt16(base) || !fitsInt16(result))
        return false;
    minutes = static_cast<qint32>(result);
    return true;
}

cls_settings::cls_settings(AppState& state) : m_state(state) {}

// Joins the two parts as they are. No separator is added, so one of them has to bring it.
QString cls_settings::filePath() const
{
    return m_state.appSettings.SysPath + m_state.ini_file;
}

// Fills the record from the file. Keys that are absent and have no default keep whatever the
// record held before the call, so this is not a reset.
void cls_settings::settings_load()
{
    AppSettings& s = m_state.appSettings;
    IniFile ini;
    ini.load(filePath());
    // Must come before cls_crypto is built from s.crypto, or the file's own constants would miss
    // the values decoded below.
    readCryptoOverrides(ini, s.crypto);
    readLimits(ini, s);
    cls_crypto crypto(s.crypto);

    const qsizetype count = std::size(kKeys);
    // Counted by index because a SoundFile row reaches for the row after it. Each such row must
    // therefore be followed directly by its Boolean play flag, as audioNotifyFile is by
    // playaudionotify.
    for (qsizetype i = 0; i < count; ++i) {
        const KeyDef& key = kKeys[i];
        if (key.special == Special::WriteOnly)
            continue;
        const FieldRef field = key.field(s);
        const QString text = ini.value(key.section, QLatin1String(key.name));
        // A missing key and a key with an empty value look the same here, so both take the
        // default.
        const bool present = !text.isEmpty();

        // The settings password is decoded on the spot. The scrambled ssh values are stored still
        // encoded at this point and are decoded after the loop.
        if (present) {
            assign(key.special == Special::SettingsPassword ? crypto.decrypt(crypto.hex_decode(text)) : text,
                   key.kind, field);
        } else if (key.special == Special::SettingsPassword) {
            QString password = kDefaultSettingsPassword;
            *std::get<QString*>(field) = password;
            // The record gets the default in clear, the file its encoded form. Only this key is
            // set, so the rest of the file is written back as it was loaded.
            ini.setValue(key.section, QLatin1String(key.name), crypto.hex_encode(crypto.encrypt(password)));
            ini.save(filePath());
        } else if (key.special == Special::SoundFile) {
            *std::get<QString*>(field) = m_state.programFolder + QStringLiteral("/Siren.wav");
            // The play flag is the next key; its own value, when present, replaces this.
            *std::get<bool*>(kKeys[i + 1].field(s)) = true;
        } else if (key.defaultText) {
            // The default goes through the same conversion as a text from the file, so "-1" in a
            // Boolean row means true.
            assign(QLatin1String(key.defaultText), key.kind, field);
        }

        // Whatever the file or the default said, hide_cp ends up true.
        if (key.special == Special::AlwaysTrue) {
            *std::get<bool*>(field) = true;
        } else if (key.special == Special::IdleChoice) {
            // Without the key the row's default has already put -1 in idleminutes; the running
            // state gets -1 minutes and a null time to match.
            if (!present) {
                m_state.idle_minutes = -1;
                m_state.idle_logoff_at = QDateTime();
            } else {
                // idleminutes holds the menu choice, not minutes: a choice of 7 becomes 60 minutes
                // and a log-off time 3600 seconds from now.
                idle_choice_minutes(s.idleminutes, m_state.idle_minutes);
                m_state.idle_logoff_at = m_state.clock->now().addSecs(qint64(m_state.idle_minutes) * 60);
            }
        }
    }

    // setpwd is left out because the loop has already decoded it; a second pass would spoil it. A
    // new Scrambled row needs decoding in exactly one of the two places.
    for (QString* scrambled : {&s.ssh.password, &s.ssh.rport, &s.ssh.lport, &s.ssh.host})
        *scrambled = crypto.decrypt(crypto.hex_decode(*scrambled));
}

// Writes every row that has a save position from the record to the file. On failure the record in
// memory is unaffected.
void cls_settings::settings_save()
{
    AppSettings& s = m_state.appSettings;
    IniFile ini;
    // Starting from the present file preserves what the table does not write, such as website_url,
    // the crypto and limits sections, and comments.
    ini.load(filePath());
    cls_crypto crypto(s.crypto);

    // The order shows only for keys the file lacks, as they are appended, while existing ones are
    // replaced in place. In a new file the ssh section, with positions 0 to 4, therefore comes
    // before settings.
    std::vector<const KeyDef*> order;
    for (const KeyDef& key : kKeys) {
        if (key.savePosition >= 0)
            order.push_back(&key);
    }
    // std::sort does not keep the order of equal elements, so the positions have to be distinct
    // for a fixed result.
    std::sort(order.begin(), order.end(),
              [](const KeyDef* a, const KeyDef* b) { return a->savePosition < b->savePosition; });

    for (const KeyDef* key : order) {
        const FieldRef field = key->field(s);
        // Scrambled fields are in clear in the record and are encrypted, then turned into hex
        // text, only on their way to the file.
        const QString text = key->kind == Kind::Scrambled
                                 ? crypto.hex_encode(crypto.encrypt(*std::get<QString*>(field)))
                                 : render(key->kind, field);
        // A refused value (one holding a line break) keeps what the file had.
        ini.setValue(key->section, saveName(*key), text);
    }
    QString error;
    if (ini.save(filePath(), &error))
        return;
    // Every change of an option is saved at once: a file that cannot be written loses them all,
    // so the operator hears of it, once a run, and the log keeps each failure.
    if (m_state.log)
        m_state.log->Writelog(QLatin1String("settings_save() error - ") + filePath() + QLatin1String(": ") +
                              error);
    // Tested after the log entry, so later failures are still logged though no longer shown.
    if (m_state.settings_save_failure_shown || !m_state.prompt)
        return;
    // Set before the message is shown, so another failure while it is open would not raise a
    // second one.
    m_state.settings_save_failure_shown = true;
    m_state.prompt->inform(
        Prompt::Icon::Warning, QLatin1String(product::kProductName),
        QStringLiteral("The settings could not be saved to %1 (%2). Changes to them will be "
                       "lost when the console ends.")
            .arg(filePath(), error));
}

// Changes a single key and leaves the record alone. For a key that settings_save also writes, such
// as sip_volume, the caller must update appSettings too, or the next full save puts the old value
// back. A refused value returns false before anything is written.
bool cls_settings::write_key(const QString& section, const QString& key, const QString& value)
{
    IniFile ini;
    ini.load(filePath());
    return ini.setValue(section, key, value) && ini.save(filePath());
}
