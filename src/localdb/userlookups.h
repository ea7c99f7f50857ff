#pragma once

#include "common/records.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace localdb {

class DataAccess;

// What db_get_user_profile found for each key, kept while the system file shows no change: the
// lookup runs twice for every alert that arrives. Any write through the system handle, a commit
// by any other connection or process, and the handle's closing each empty it; while the handle
// is inside a transaction nothing is kept or answered.
class UserProfileCache
{
public:
    struct Entry
    {
        bool found = false;
        // The row's fields as the lookup fills them.
        user_profile row;
        bool accountInfoNull = false;
    };

    // The entry for the key, while the file is as it was when the entry was kept.
    const Entry* find(DataAccess& access, qint16 selector, const QString& key);
    // Keeps what the lookup just read, unless the file changed since find() was asked.
    void keep(qint16 selector, const QString& key, Entry entry);
    void clear();

private:
    struct Stamp
    {
        qint64 dataVersion = 0;
        unsigned fileVersion = 0;
        qint64 ownChanges = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stamp(DataAccess& access);

    static constexpr std::size_t kMaxEntries = 4096;
    std::map<std::pair<bool, QString>, Entry> m_entries;
    std::optional<Stamp> m_stamp;
    bool m_keepable = false;
};

// Empties every text, zeroes every number and clears every flag.
void clear_user_profile(user_profile& profile);

// Fills the profile from the users table by public id (selector 0) or by account name (any
// other selector). Nothing changes when the system file is missing; a key that matches no row
// clears found, account_name, account_info, phone_1 and the location and department keys only.
void db_get_user_profile(DataAccess& access, const QString& key, qint16 selector, user_profile& profile);

// Names and keys of locations and departments; empty text when there is none.
QString get_loc_name(DataAccess& access, const QString& key);
QString get_loc_key(DataAccess& access, const QString& name);
QString get_dep_name(DataAccess& access, const QString& key);
QString get_dep_key(DataAccess& access, const QString& name);

// A connection of c_brell_connections presented as a user: by public id when the key has four
// characters, by account name otherwise. Failures reach the caller.
void db_get_connection_profile(DataAccess& access, const QString& key, user_profile& profile);

// The user's phone_1 as stored: a null column gives no value, no user gives
// empty text.
std::optional<QString> db_get_phone_1(DataAccess& access, const QString& publicID);

// The name of a mobile contact, or "(UnKnown)". pType 0 matches the number's last nine
// characters anywhere in the stored number; any other pType matches number and owner exactly.
QString db_get_external_contact_name(DataAccess& access, const QString& pMobileNumber,
                                     const QString& pExternalPID, qint16 pType);

} // namespace localdb
