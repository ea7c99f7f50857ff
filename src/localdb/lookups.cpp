/*
 * Single-purpose reads over the system, core and message databases, each running its own query
 * when called and keeping nothing between calls. The owner and the closing date of a case share
 * one search that tries inbox before outbox; the owner's asset id is then turned into a name
 * through the system database. Failures take two routes: the team and server-component lookups
 * catch them and give a fallback, while the case and contacts-folder lookups let them reach the
 * caller.
 */
#include "localdb/lookups.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "localdb/dataaccess.h"

#include <stdexcept>

namespace localdb {

namespace {

// The asset or date column of the first message of a case with one of the given media types,
// looked for in inbox and then in outbox.
template <typename Read>
bool firstCaseMessage(DataAccess& access, const char* inboxSql, const char* outboxSql, const QString& caseId,
                      Read read)
{
    // The order of this list is the priority: a row in inbox ends the search, so outbox is queried
    // only when inbox has none.
    for (const char* sql : {inboxSql, outboxSql}) {
        Query q(access, Db::Message, sql);
        q.bind(1, caseId);
        if (q.next()) {
            // The query ends with this pass of the loop, so read must copy out what it needs while
            // q stands on the row.
            read(q);
            return true;
        }
    }
    return false;
}

// Takes the first format that gives a valid date and a valid time. "2024-03-05" fails the first
// format and matches the second, with midnight as its time. Text that fits none, empty text
// included, throws.
QDateTime parseStoredDate(const QString& stored)
{
    for (const char* format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd", "yyyy/MM/dd hh:mm:ss"}) {
        // A local time that a clock change skips reads as no moment, but its date and time are
        // still the ones stored.
        const QDateTime when = QDateTime::fromString(stored, QLatin1String(format));
        // when.isValid() would refuse such a skipped time, so the two parts are tested on their
        // own.
        if (when.date().isValid() && when.time().isValid())
            return localMoment(when.date(), when.time());
    }
    throw std::runtime_error("Type mismatch");
}

} // namespace

// Writes only team_pid and team_name, and only once a row is found. A row with a null name still
// sets team_pid and leaves team_name as the caller had it.
void db_get_team(DataAccess& access, const QString& teamPid, team_record& team)
{
    // The trimmed text serves this test alone; the query binds the id as it was passed.
    if (trimSpaces(teamPid).isEmpty())
        return;
    try {
        Query q(access, Db::System, "SELECT * FROM c_teams WHERE team_pid = ?");
        q.bind(1, teamPid);
        if (!q.next())
            return;
        team.team_pid = teamPid;
        if (const SQLite::Column name = q.column("team_name"); !name.isNull())
            team.team_name = textOrEmpty(name);
    } catch (const std::exception&) {
        // The record stays as it was.
    }
}

QString db_get_team_name(DataAccess& access, const QString& teamID)
{
    // Prepared before the query so that a missing row and a failed query give the same text.
    QString result = QLatin1String("Team ") + teamID + QLatin1String(" is not a valid team");
    try {
        Query q(access, Db::System, "SELECT team_name FROM c_teams WHERE team_pid = ?");
        q.bind(1, teamID);
        if (q.next())
            result = text(q.column(0));
    } catch (const std::exception&) {
        // The text says the team is not known.
    }
    return result;
}

bool db_is_team_member(DataAccess& access, const QString& publicID, const QString& teamID)
{
    try {
        Query q(access, Db::System, "SELECT 1 FROM c_teams_members WHERE team_pid = ? AND public_id = ?");
        // The placeholders take the team first, the reverse of the order of the function's
        // parameters.
        q.bind(1, teamID).bind(2, publicID);
        return q.next();
    } catch (const std::exception&) {
        // A caller cannot tell a failed query from a user who is not a member.
        return false;
    }
}

// A case without a row and a case with a null status both count as not closed.
bool db_is_case_closed(DataAccess& access, const QString& caseId)
{
    Query q(access, Db::Message, "SELECT case_status FROM alertcase WHERE case_id = ?");
    q.bind(1, caseId);
    if (!q.next())
        return false;
    const SQLite::Column status = q.column(0);
    return !status.isNull() && status.getInt64() == 1;
}

QString db_get_case_owner_name(DataAccess& access, const QString& caseId)
{
    QString assetId;
    const bool found = firstCaseMessage(
        access,
        "SELECT asset_id FROM inbox WHERE message_source_id = ? AND (media_type = '7' OR media_type = '11')",
        "SELECT asset_id FROM outbox WHERE message_source_id = ? AND (media_type = '7' OR media_type = '11')",
        caseId, [&](Query& q) { assetId = text(q.column(0)); });
    if (!found)
        return QString();
    // An empty asset id has no user to look up, so the system database is not queried.
    if (assetId.isEmpty())
        return assetId;
    Query q(access, Db::System, "SELECT account_name FROM c_users WHERE public_id = ?");
    q.bind(1, assetId);
    // With asset id "1234" and no such user, the result is "1234" itself.
    return q.next() ? text(q.column(0)) : assetId;
}

// Only a missing message gives the current time. A closing message whose date cannot be parsed
// throws instead, so a bad date is not mistaken for an open case.
QDateTime db_get_case_close_date(DataAccess& access, const QString& caseId)
{
    const QDateTime now = access.state().clock->now();
    QDateTime closed;
    const bool found = firstCaseMessage(
        access, "SELECT message_date FROM inbox WHERE message_source_id = ? AND media_type = '9'",
        "SELECT message_date FROM outbox WHERE message_source_id = ? AND media_type = '9'", caseId,
        [&](Query& q) { closed = parseStoredDate(text(q.column(0))); });
    return found ? closed : now;
}

void db_get_default_contacts_folder(DataAccess& access, QString& folderName)
{
    // Cleared first, so that without a default row, or after a failure, the caller's earlier
    // folder name does not survive.
    folderName.clear();
    Query q(access, Db::Core, "SELECT folder_name FROM contacts_folders WHERE folder_default <> 0");
    if (q.next())
        folderName = text(q.column(0));
}

server_component db_get_server_component(DataAccess& access)
{
    // Starts with default fields, which are what the caller gets when no row matches or the query
    // fails.
    server_component component;
    try {
        Query q(access, Db::Core,
                "SELECT public_id, account_name FROM c_server_components WHERE server_type = 2");
        if (q.next()) {
            component.public_id = text(q.column(0));
            component.account_name = text(q.column(1));
        }
    } catch (const std::exception&) {
        // What was read before the failure is kept.
    }
    return component;
}

} // namespace localdb
