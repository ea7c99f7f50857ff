/*
 * Looks up users, locations, departments, connection profiles and mobile contacts. A full user
 * profile goes through UserProfileCache first: find compares a stamp of the system database with
 * the stored one, and on a miss the row is read, its location and department names are resolved,
 * and the result is offered to keep. find has to run before keep, as it sets the stamp and decides
 * whether anything may be kept. The connection profile lookup lets failures reach the caller; the
 * other lookups catch those of their queries.
 */
#include "localdb/userlookups.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"

#include <sqlite3.h>

namespace localdb {

namespace {

// One name-or-key lookup: the first row's column, or empty text. A failure is logged with the
// operation's name and the key it was given.
QString lookupName(DataAccess& access, const char* operation, const char* sql, const QString& key,
                   bool* failed = nullptr)
{
    QString result;
    try {
        Query q(access, Db::System, sql);
        q.bind(1, key);
        if (q.next())
            result = text(q.column(0));
    } catch (const std::exception& e) {
        access.state().log->Writelog(QLatin1String(operation) + QLatin1String("(), key= ") + key +
                                     QLatin1String(" - error ") + QString::fromUtf8(e.what()));
        // Only ever raised, not reset, so one flag can gather the outcome of several lookups. A
        // key without a row is not a failure.
        if (failed)
            *failed = true;
    }
    return result;
}

// Shared by the profile lookup and the public name functions, so both read a name the same way.
constexpr char kLocNameSql[] = "SELECT location_name FROM c_locations WHERE location_id = ?";
constexpr char kDepNameSql[] = "SELECT department_name FROM c_departments WHERE department_id = ?";

// The stored text marks a line break with character 7; each one becomes CR LF. The parameter is a
// copy, so the caller's text is not changed.
QString withLineBreaks(QString info)
{
    return info.replace(QChar(7), QLatin1String("\r\n"));
}

} // namespace

void clear_user_profile(user_profile& profile)
{
    profile = user_profile();
}

// No row for the key: the lookup clears only these.
void clearNotFound(user_profile& profile)
{
    // Phones 2 to 4, public_id and the location and department names keep the caller's values, so
    // test found before using them.
    profile.found = false;
    profile.account_name.clear();
    profile.account_info.clear();
    profile.phone_1.clear();
    profile.location_id.clear();
    profile.department_id.clear();
}

// A kept row gives the caller's profile what reading it gave: the fields the users table does
// not fill stay as the caller had them.
void applyFound(const UserProfileCache::Entry& entry, user_profile& profile)
{
    // The kept row is a copy of some earlier caller's whole profile, including that caller's
    // connection and version fields. The lines below put back this caller's own. A new field that
    // the users table does not fill needs a line here too, or it would pass from one caller to
    // another.
    user_profile out = entry.row;
    out.server_id = std::move(profile.server_id);
    out.db_version = profile.db_version;
    out.db_version_date = std::move(profile.db_version_date);
    out.connection_duplex = profile.connection_duplex;
    out.connection_key = std::move(profile.connection_key);
    out.connection_zrv = profile.connection_zrv;
    // Reading a null account_info leaves the caller's text alone, so a kept row has to do the
    // same.
    if (entry.accountInfoNull)
        out.account_info = std::move(profile.account_info);
    profile = std::move(out);
}

// Combines three counters into one value to compare: commits by other connections, the file's
// version as this connection sees it, and the rows this connection has changed. An empty result
// means that no reliable stamp can be had, and find then treats the lookup as a miss.
std::optional<UserProfileCache::Stamp> UserProfileCache::stamp(DataAccess& access)
{
    try {
        sqlite3* handle = access.database(Db::System).getHandle();
        // Inside a transaction its own uncommitted changes count, which no stamp shows.
        if (!sqlite3_get_autocommit(handle))
            return std::nullopt;
        Stamp now;
        {
            // Commits by other connections; reading it also brings the file's own version up to date.
            Query version(access, Db::System, "PRAGMA data_version");
            if (!version.next())
                return std::nullopt;
            // This read has to come before the file-control call, which reports the version as the
            // read left it.
            now.dataVersion = version.column(0).getInt64();
        }
        // Commits on this connection, schema changes included.
        if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_DATA_VERSION, &now.fileVersion) != SQLITE_OK)
            return std::nullopt;
        now.ownChanges = sqlite3_total_changes64(handle);
        return now;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const UserProfileCache::Entry* UserProfileCache::find(DataAccess& access, qint16 selector, const QString& key)
{
    const std::optional<Stamp> now = stamp(access);
    m_keepable = now.has_value();
    // The stamp does not tell which row changed, so a difference drops all entries. It is taken
    // before the caller reads the row: a change that lands during that read shows up as a
    // different stamp at the next find, and the entry is discarded.
    if (!now || now != m_stamp) {
        m_entries.clear();
        m_stamp = now;
        return nullptr;
    }
    // Any selector other than 0 means a lookup by account name, so 1 and 2 share an entry. The
    // returned pointer refers to the cache's own storage; use it before the next call that changes
    // the cache.
    const auto it = m_entries.find({selector != 0, key});
    return it == m_entries.end() ? nullptr : &it->second;
}

void UserProfileCache::keep(qint16 selector, const QString& key, Entry entry)
{
    // Without a stamp from the last find there would be nothing to tell when the entry goes stale.
    if (!m_keepable)
        return;
    // A full cache is emptied as a whole rather than entry by entry, which keeps its size within
    // kMaxEntries.
    if (m_entries.size() >= kMaxEntries)
        m_entries.clear();
    m_entries.insert_or_assign({selector != 0, key}, std::move(entry));
}

void UserProfileCache::clear()
{
    m_entries.clear();
    // Without a stored stamp the next find counts as a change and starts afresh; until then keep
    // stores nothing.
    m_stamp.reset();
    m_keepable = false;
}

// Selector 0 searches by public id, any other value by account name. Without a system file the
// profile is left entirely as it was, found included.
void db_get_user_profile(DataAccess& access, const QString& key, qint16 selector, user_profile& profile)
{
    if (!access.systemFileExists())
        return;
    UserProfileCache& cache = access.userProfiles();
    if (const UserProfileCache::Entry* kept = cache.find(access, selector, key)) {
        if (kept->found)
            applyFound(*kept, profile);
        else
            clearNotFound(profile);
        return;
    }
    try {
        Query q(access, Db::System,
                selector == 0 ? "SELECT * FROM c_users WHERE public_id = ?"
                              : "SELECT * FROM c_users WHERE account_name = ?");
        q.bind(1, key);
        if (!q.next()) {
            clearNotFound(profile);
            // A miss is kept as well, so asking again for an unknown key needs no query on c_users
            // until the stamp changes.
            cache.keep(selector, key, {});
            return;
        }
        profile.account_name = text(q.column("account_name"));
        profile.phone_1 = textOrEmpty(q.column("phone_1"));
        profile.phone_2 = textOrEmpty(q.column("phone_2"));
        profile.phone_3 = textOrEmpty(q.column("phone_3"));
        profile.phone_4 = textOrEmpty(q.column("phone_4"));
        const SQLite::Column info = q.column("account_info");
        // Remembered for the cache entry, where applyFound needs it to tell a null from an empty
        // text.
        const bool infoNull = info.isNull();
        if (!infoNull)
            profile.account_info = withLineBreaks(textOrEmpty(info));
        profile.sms_service = flag(q.column("sms_service"));
        profile.public_id = text(q.column("public_id"));
        profile.external_sms = flag(q.column("external_sms"));
        profile.internal_sms = flag(q.column("internal_sms"));
        profile.reception_mode = flag(q.column("reception_mode"));
        profile.quiet_mode = flag(q.column("quiet_mode"));
        profile.silent_messages = flag(q.column("silent_messages"));
        profile.logon_alerting = flag(q.column("logon_alerting"));
        profile.location_only = flag(q.column("location_only"));
        profile.zrv_enabled = flag(q.column("zrv_enabled"));
        profile.zrv_no_amber = flag(q.column("zrv_no_amber"));
        // A user without a location or department is an ordinary user: a null key reads as
        // empty text and gives an empty name.
        profile.location_id = textOrEmpty(q.column("location"));
        // A name that could not be read is logged at each lookup, so such a row is not kept.
        bool nameFailed = false;
        profile.location_name =
            lookupName(access, "get_loc_name", kLocNameSql, profile.location_id, &nameFailed);
        profile.department_id = textOrEmpty(q.column("department"));
        profile.department_name =
            lookupName(access, "get_dep_name", kDepNameSql, profile.department_id, &nameFailed);
        profile.profile_type = int16(q.column("profile_type"));
        profile.loc_request = textOrEmpty(q.column("loc_request"));
        profile.phone_1_vc = flag(q.column("phone_1_vc"));
        profile.phone_2_vc = flag(q.column("phone_2_vc"));
        profile.comm_rc_1 = flag(q.column("comm_rc_1"));
        profile.comm_rc_2 = flag(q.column("comm_rc_2"));
        // Set after the last column is read. If an earlier read throws, found stays as the caller
        // passed it, while the fields read so far are already overwritten.
        profile.found = true;
        if (!nameFailed)
            cache.keep(selector, key, {true, profile, infoNull});
    } catch (const std::exception& e) {
        access.state().log->Writelog(QLatin1String("db_get_user_profile()") + QString::fromUtf8(e.what()));
    }
}

QString get_loc_name(DataAccess& access, const QString& key)
{
    return lookupName(access, "get_loc_name", kLocNameSql, key);
}

// The reverse of get_loc_name. An unknown name gives empty text, and if two locations share a name
// the first row returned decides.
QString get_loc_key(DataAccess& access, const QString& name)
{
    return lookupName(access, "get_loc_key", "SELECT location_id FROM c_locations WHERE location_name = ?",
                      name);
}

QString get_dep_name(DataAccess& access, const QString& key)
{
    return lookupName(access, "get_dep_name", kDepNameSql, key);
}

QString get_dep_key(DataAccess& access, const QString& name)
{
    return lookupName(access, "get_dep_key",
                      "SELECT department_id FROM c_departments WHERE department_name = ?", name);
}

void db_get_connection_profile(DataAccess& access, const QString& key, user_profile& profile)
{
    // The length of the key picks the column: "1234" is searched as a public id, "Harbour" as an
    // account name. An account name of exactly four characters is therefore taken for an id.
    Query q(access, Db::Core,
            key.size() == 4 ? "SELECT * FROM c_brell_connections WHERE public_id = ?"
                            : "SELECT * FROM c_brell_connections WHERE connection_account_name = ?");
    q.bind(1, key);
    if (!q.next()) {
        profile.found = false;
        return;
    }
    profile.account_name = text(q.column("connection_account_name"));
    profile.public_id = text(q.column("public_id"));
    // Fixed here, not read from the row: type 4 is the kind of profile that start-up removes from
    // the users table.
    profile.profile_type = 4;
    // Holds the key as the caller gave it, whether that was an id or a name.
    profile.connection_key = key;
    profile.connection_duplex = flag(q.column("connection_duplex"));
    profile.connection_zrv = flag(q.column("connection_zrv"));
    profile.found = true;
}

std::optional<QString> db_get_phone_1(DataAccess& access, const QString& publicID)
{
    // Three outcomes: the stored phone; empty text when the user has no row or the query fails; no
    // value only when the row exists and its phone is null.
    std::optional<QString> result = QString();
    try {
        Query q(access, Db::System, "SELECT phone_1 FROM c_users WHERE public_id = ?");
        q.bind(1, publicID);
        if (q.next()) {
            const SQLite::Column phone = q.column(0);
            result = phone.isNull() ? std::nullopt : std::optional<QString>(textOrEmpty(phone));
        }
    } catch (const std::exception&) {
        // The alert-case store records the responder without a phone.
    }
    return result;
}

QString db_get_external_contact_name(DataAccess& access, const QString& pMobileNumber,
                                     const QString& pExternalPID, qint16 pType)
{
    QString result = QStringLiteral("(UnKnown)");
    try {
        // A non-zero type needs the number and the public id to match exactly, both trimmed. Type
        // 0 has no id to go by and searches on the end of the number alone.
        if (pType != 0) {
            Query q(access, Db::Core,
                    "SELECT mobile_name FROM c_users_mobile WHERE mobile_number = ? AND public_id = ?");
            q.bind(1, trimSpaces(pMobileNumber)).bind(2, trimSpaces(pExternalPID));
            // A contact whose name is null keeps the "(UnKnown)" text, just like a missing one.
            if (q.next() && !q.column(0).isNull())
                result = textOrEmpty(q.column(0));
            return result;
        }
        // A number stored without its country prefix still ends in the same nine digits.
        const QString tail = pMobileNumber.size() > 9 ? pMobileNumber.right(9) : pMobileNumber;
        QString pattern = tail;
        // Escapes the LIKE wildcards so they match as plain characters: "5_1" becomes "5\_1". The
        // backslash has to go first, or the ones added for % and _ would be doubled in turn.
        pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        Query q(access, Db::Core,
                "SELECT mobile_name FROM c_users_mobile WHERE mobile_number LIKE ? ESCAPE '\\'");
        // "+447700900123" and "07700900123" both give "%700900123%", so either form finds a
        // contact stored in the other. The closing % also allows for characters stored after the
        // number.
        q.bind(1, QLatin1Char('%') + pattern + QLatin1Char('%'));
        if (q.next() && !q.column(0).isNull())
            result = textOrEmpty(q.column(0));
    } catch (const std::exception&) {
        // An unreadable contact list leaves the sender unnamed.
    }
    return result;
}

} // namespace localdb
