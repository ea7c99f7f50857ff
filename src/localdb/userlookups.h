#pragma once

#include "common/records.h"

#include <QString>

#include <optional>

namespace localdb {

class DataAccess;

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
