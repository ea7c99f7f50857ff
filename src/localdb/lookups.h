#pragma once

#include "common/records.h"

#include <QDateTime>
#include <QString>

namespace localdb {

class DataAccess;

// The team of a public id; an empty or blank id, or one without a team row, changes nothing.
void db_get_team(DataAccess& access, const QString& teamPid, team_record& team);

// The team's name, or "Team <teamID> is not a valid team".
QString db_get_team_name(DataAccess& access, const QString& teamID);

bool db_is_team_member(DataAccess& access, const QString& publicID, const QString& teamID);

// True only for a case whose status is 1 (closed). Failures reach the caller.
bool db_is_case_closed(DataAccess& access, const QString& caseId);

// The account name behind the asset of the case's take-ownership message (inbox first, then
// outbox); the asset's id when it has no user row; empty text without such a message.
// Failures reach the caller.
QString db_get_case_owner_name(DataAccess& access, const QString& caseId);

// The date of the case's closing message, or now when there is none. Failures reach the
// caller.
QDateTime db_get_case_close_date(DataAccess& access, const QString& caseId);

// The default folder of mobile contacts, or empty text. Failures reach the caller.
void db_get_default_contacts_folder(DataAccess& access, QString& folderName);

// The SMS gateway: the server component of type 2, or empty fields.
server_component db_get_server_component(DataAccess& access);

} // namespace localdb
