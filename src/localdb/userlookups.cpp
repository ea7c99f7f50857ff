#include "localdb/userlookups.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"

namespace localdb {

namespace {

// One name-or-key lookup: the first row's column, or empty text. A failure is logged with the
// operation's name and the key it was given.
QString lookupName(DataAccess& access, const char* operation, const char* sql, const QString& key)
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
    }
    return result;
}

QString withLineBreaks(QString info)
{
    return info.replace(QChar(7), QLatin1String("\r\n"));
}

} // namespace

void clear_user_profile(user_profile& profile)
{
    profile = user_profile();
}

void db_get_user_profile(DataAccess& access, const QString& key, qint16 selector, user_profile& profile)
{
    if (!access.systemFileExists())
        return;
    try {
        Query q(access, Db::System,
                selector == 0 ? "SELECT * FROM c_users WHERE public_id = ?"
                              : "SELECT * FROM c_users WHERE account_name = ?");
        q.bind(1, key);
        if (!q.next()) {
            profile.found = false;
            profile.account_name.clear();
            profile.account_info.clear();
            profile.phone_1.clear();
            profile.location_id.clear();
            profile.department_id.clear();
            return;
        }
        profile.account_name = text(q.column("account_name"));
        profile.phone_1 = textOrEmpty(q.column("phone_1"));
        profile.phone_2 = textOrEmpty(q.column("phone_2"));
        profile.phone_3 = textOrEmpty(q.column("phone_3"));
        profile.phone_4 = textOrEmpty(q.column("phone_4"));
        if (const SQLite::Column info = q.column("account_info"); !info.isNull())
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
        profile.location_name = get_loc_name(access, profile.location_id);
        profile.department_id = textOrEmpty(q.column("department"));
        profile.department_name = get_dep_name(access, profile.department_id);
        profile.profile_type = int16(q.column("profile_type"));
        profile.loc_request = textOrEmpty(q.column("loc_request"));
        profile.phone_1_vc = flag(q.column("phone_1_vc"));
        profile.phone_2_vc = flag(q.column("phone_2_vc"));
        profile.comm_rc_1 = flag(q.column("comm_rc_1"));
        profile.comm_rc_2 = flag(q.column("comm_rc_2"));
        profile.found = true;
    } catch (const std::exception& e) {
        access.state().log->Writelog(QLatin1String("db_get_user_profile()") + QString::fromUtf8(e.what()));
    }
}

QString get_loc_name(DataAccess& access, const QString& key)
{
    return lookupName(access, "get_loc_name", "SELECT location_name FROM c_locations WHERE location_id = ?",
                      key);
}

QString get_loc_key(DataAccess& access, const QString& name)
{
    return lookupName(access, "get_loc_key", "SELECT location_id FROM c_locations WHERE location_name = ?",
                      name);
}

QString get_dep_name(DataAccess& access, const QString& key)
{
    return lookupName(access, "get_dep_name",
                      "SELECT department_name FROM c_departments WHERE department_id = ?", key);
}

QString get_dep_key(DataAccess& access, const QString& name)
{
    return lookupName(access, "get_dep_key",
                      "SELECT department_id FROM c_departments WHERE department_name = ?", name);
}

void db_get_connection_profile(DataAccess& access, const QString& key, user_profile& profile)
{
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
    profile.profile_type = 4;
    profile.connection_key = key;
    profile.connection_duplex = flag(q.column("connection_duplex"));
    profile.connection_zrv = flag(q.column("connection_zrv"));
    profile.found = true;
}

std::optional<QString> db_get_phone_1(DataAccess& access, const QString& publicID)
{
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
        if (pType != 0) {
            Query q(access, Db::Core,
                    "SELECT mobile_name FROM c_users_mobile WHERE mobile_number = ? AND public_id = ?");
            q.bind(1, trimSpaces(pMobileNumber)).bind(2, trimSpaces(pExternalPID));
            if (q.next() && !q.column(0).isNull())
                result = textOrEmpty(q.column(0));
            return result;
        }
        // A number stored without its country prefix still ends in the same nine digits.
        const QString tail = pMobileNumber.size() > 9 ? pMobileNumber.right(9) : pMobileNumber;
        QString pattern = tail;
        pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        Query q(access, Db::Core,
                "SELECT mobile_name FROM c_users_mobile WHERE mobile_number LIKE ? ESCAPE '\\'");
        q.bind(1, QLatin1Char('%') + pattern + QLatin1Char('%'));
        if (q.next() && !q.column(0).isNull())
            result = textOrEmpty(q.column(0));
    } catch (const std::exception&) {
        // An unreadable contact list leaves the sender unnamed.
    }
    return result;
}

} // namespace localdb
