/*
 * Fills the tree views of users, teams, groups and mobile contacts from the System and Core
 * databases. The builders share one pattern: clear the tree, walk a query, let nodeFor() find or
 * make the parent node for the row, and add the row's own node below it. The parent's index is
 * carried from row to row, with -1 for none yet. In the users, teams and groups trees a row that
 * throws is logged and skipped, and a failing query ends the build with the nodes made so far. The
 * mobile contacts are read whole first, because contacts without a folder are written back to the
 * database before the tree is made.
 */
#include "messenger/directorytrees.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "localdb/lookups.h"

#include <QRegularExpression>

#include <SQLiteCpp/Transaction.h>
#include <exception>
#include <string>
#include <vector>

using localdb::Db;
using localdb::Query;
using localdb::TreeState;

namespace {

// The numbers repeat between trees: 1 is a location or a group, 4 a user or an external member, 6
// a team or a folder. Within one tree they differ, so a new kind of node needs a number its own
// tree does not use yet.
enum Picture
{
    kLocationPicture = 1,
    kDepartmentPicture = 2,
    kContactPicture = 3,
    kUserPicture = 4,
    kMemberPicture = 5,
    kTeamPicture = 6,
    kGroupPicture = 1,
    kExternalPicture = 4,
    kFolderPicture = 6
};

// This spelling becomes part of the user and contact keys, so changing it changes the keys.
QString trueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

void logLine(localdb::DataAccess& access, const QString& text)
{
    // Without an event log the text is dropped, so the trees can also be built when none is set.
    if (EventLog* log = access.state().log)
        log->Writelog(text);
}

// The whole query failed: the build keeps what it has.
void logFailure(localdb::DataAccess& access, const char* procedure, const std::exception& e)
{
    logLine(access, QLatin1String(procedure) + QLatin1String("() error - ") + QString::fromUtf8(e.what()));
}

void logSkippedRow(localdb::DataAccess& access, const char* procedure, int row, const std::exception& e)
{
    logLine(access, QStringLiteral("%1() row %2 skipped - %3")
                        .arg(QLatin1String(procedure))
                        .arg(row)
                        .arg(QString::fromUtf8(e.what())));
}

// The node of key under parent: the current one when its key is the same without regard to
// case, else the node already holding the key, else a new one.
int nodeFor(TreeState& tree, int current, int parent, const QString& key, const QString& text, int picture)
{
    // The test for -1 has to come first, as there is no node to ask for a key before the first
    // row.
    if (current >= 0 && QString::compare(tree.node(current).key, key, Qt::CaseInsensitive) == 0)
        return current;
    return tree.add(parent, key, text, picture);
}

// Builds one placeholder per type, so 3 gives "?, ?, ?" and the values are bound by the caller.
// Both joins are inner ones: a user whose location or department has no matching row is left out
// of the result.
std::string usersQuery(qsizetype typeCount)
{
    std::string placeholders;
    for (qsizetype i = 0; i < typeCount; ++i)
        placeholders += i == 0 ? "?" : ", ?";
    // Ordered by id after each name, so the rows of two locations (or departments) that share a
    // name come one location after the other.
    return "SELECT u.account_name, u.public_id, u.sms_service, l.location_id, l.location_name, "
           "d.department_id, d.department_name FROM c_users u "
           "JOIN c_locations l ON u.location = l.location_id "
           "JOIN c_departments d ON u.department = d.department_id "
           "WHERE u.profile_type IN (" +
           placeholders +
           ") ORDER BY l.location_name, l.location_id, d.department_name, d.department_id, u.account_name";
}

} // namespace

// Builds three levels: location, department, user. The query's order brings the users of one
// department together, so the two carried indexes change when a new location or department begins.
// An empty type list runs no query and leaves the tree cleared.
void cls_users::update_users_tree_view(TreeState& xTree, const QList<int>& userType)
{
    static constexpr const char* kProcedure = "update_users_tree_view";
    xTree.clear();
    int location = -1;
    int department = -1;
    int row = 0;
    try {
        if (!userType.isEmpty()) {
            const std::string sql = usersQuery(userType.size());
            Query q(m_access, Db::System, sql.c_str());
            for (qsizetype i = 0; i < userType.size(); ++i)
                q.bind(static_cast<int>(i) + 1, userType.at(i));
            while (q.next()) {
                ++row;
                try {
                    const QString locationName = localdb::textOrEmpty(q.column(4));
                    // A user without a location name gets no node at all, while one with a
                    // location but no department name, further down, still leaves the location in
                    // the tree.
                    if (locationName.isEmpty())
                        continue;
                    const QString locationId = localdb::textOrEmpty(q.column(3));
                    const int before = location;
                    // The id is part of the key, so two locations with the same name get a node
                    // each.
                    location =
                        nodeFor(xTree, location, -1, TreeState::joinKey({"L", locationName, locationId}),
                                locationName, kLocationPicture);
                    if (location != before) {
                        xTree.scrollTo(location);
                        // The carried department lies under the previous location, so it must not
                        // serve as the current one here.
                        department = -1;
                    }
                    const QString departmentName = localdb::textOrEmpty(q.column(6));
                    if (departmentName.isEmpty())
                        continue;
                    department = nodeFor(xTree, department, location,
                                         TreeState::joinKey({"D", locationName, departmentName, locationId,
                                                             localdb::textOrEmpty(q.column(5))}),
                                         departmentName, kDepartmentPicture);
                    xTree.scrollTo(xTree.size() - 1);
                    xTree.add(department,
                              TreeState::joinKey({"U", localdb::text(q.column(1)),
                                                  trueFalse(localdb::flag(q.column(2))), locationName,
                                                  departmentName}),
                              localdb::text(q.column(0)), kUserPicture);
                } catch (const std::exception& e) {
                    // Nodes added before the row failed stay, and the loop goes on with the next
                    // row.
                    logSkippedRow(m_access, kProcedure, row, e);
                }
            }
        }
    } catch (const std::exception& e) {
        logFailure(m_access, kProcedure, e);
    }
    // Stands outside the try so that it also runs on a partly built tree. Location keys are the
    // ones that begin with "L".
    xTree.expandOnly(QLatin1Char('L'));
}

// Turns a condition text into the numbers it names, so that they can be bound as values and the
// text itself need not go into a query. Two forms are taken, matched from end to end: "where
// profile_type = 2 or profile_type = 3", with "where" optional, and a plain list such as "2, 3".
// Anything else, the empty text included, gives nothing.
std::optional<QList<int>> profileTypesOfCondition(const QString& condition)
{
    static const QRegularExpression whereForm(
        QStringLiteral(
            "^\\s*(?:where\\s+)?profile_type\\s*=\\s*(\\d+)((?:\\s+or\\s+profile_type\\s*=\\s*\\d+)*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression listForm(QStringLiteral("^\\s*\\d+(?:\\s*,\\s*\\d+)*\\s*$"));
    static const QRegularExpression number(QStringLiteral("\\d+"));
    if (!whereForm.match(condition).hasMatch() && !listForm.match(condition).hasMatch())
        return std::nullopt;
    QList<int> types;
    for (auto it = number.globalMatch(condition); it.hasNext();) {
        bool ok = false;
        const int type = it.next().captured().toInt(&ok);
        // A number too large for int, such as 99999999999, refuses the whole condition; leaving it
        // out would give a list that differs from what was asked.
        if (!ok)
            return std::nullopt;
        // Repeats are dropped and the first appearance sets the order: "3, 1, 3" gives 3 and 1.
        if (!types.contains(type))
            types.append(type);
    }
    return types;
}

// Builds two levels, team and member, from a single table, so a team without members does not
// appear.
void cls_teams::update_team_tree_view(TreeState& xTree)
{
    static constexpr const char* kProcedure = "update_team_tree_view";
    xTree.clear();
    int team = -1;
    int row = 0;
    try {
        Query q(m_access, Db::System,
                "SELECT team_name, account_name, public_id, team_pid FROM c_teams_members "
                "ORDER BY team_name, account_name");
        while (q.next()) {
            ++row;
            try {
                const QString teamName = localdb::textOrEmpty(q.column(0));
                if (teamName.isEmpty())
                    continue;
                const QString teamPid = localdb::textOrEmpty(q.column(3));
                const int before = team;
                // The rows are sorted by team name and account, not by team_pid, so two teams of
                // one name can alternate. The key holds the pid, so each row goes back to its own
                // team: pids 7, 8, 7 make two nodes, and the third row lands under the first.
                team = nodeFor(xTree, team, -1, TreeState::joinKey({"R", teamName, teamPid}), teamName,
                               kTeamPicture);
                if (team != before)
                    xTree.scrollTo(team);
                const QString accountName = localdb::text(q.column(1));
                xTree.scrollTo(xTree.add(
                    team, TreeState::joinKey({"C", accountName, localdb::text(q.column(2)), teamPid}),
                    accountName, kMemberPicture));
            } catch (const std::exception& e) {
                logSkippedRow(m_access, kProcedure, row, e);
            }
        }
    } catch (const std::exception& e) {
        logFailure(m_access, kProcedure, e);
    }
    xTree.expandOnly(QLatin1Char('R'), false);
}

// Builds groups with their members, in the order of the table's rows. Rows of one group need not
// be neighbours: when a group comes up again later, nodeFor() returns to the node that holds its
// key.
void cls_groups::update_group_tree_view(TreeState& xTree)
{
    static constexpr const char* kProcedure = "update_group_tree_view";
    xTree.clear();
    int group = -1;
    int row = 0;
    try {
        Query q(
            m_access, Db::Core,
            "SELECT group_name, account_name, public_id, mobile_number, member_type FROM c_groups_members "
            "ORDER BY rowid");
        while (q.next()) {
            ++row;
            try {
                const QString groupName = localdb::textOrEmpty(q.column(0));
                if (groupName.isEmpty())
                    continue;
                // Made once and used twice: it is the group's own key and also a part of the key
                // of a team inside the group.
                const QString groupKey = TreeState::joinKey({"R", groupName, groupName});
                const int before = group;
                group = nodeFor(xTree, group, -1, groupKey, groupName, kGroupPicture);
                if (group != before)
                    xTree.scrollTo(group);
                const QString memberType = localdb::textOrEmpty(q.column(4));
                const QString accountName = localdb::textOrEmpty(q.column(1));
                const QString publicId = localdb::textOrEmpty(q.column(2));
                // The member type decides the key's first part and the picture. Types 1 and 2 add
                // a single node, and 2 also puts the mobile number in the key; type 3 adds a team
                // with its members below it. With another type the group node is made but nothing
                // is put under it.
                if (memberType == QLatin1String("1")) {
                    xTree.scrollTo(xTree.add(
                        group, TreeState::joinKey({"L", memberType, groupName, accountName, publicId}),
                        accountName, kMemberPicture));
                } else if (memberType == QLatin1String("2")) {
                    xTree.scrollTo(
                        xTree.add(group,
                                  TreeState::joinKey({"E", memberType, groupName, accountName, publicId,
                                                      localdb::textOrEmpty(q.column(3))}),
                                  accountName, kExternalPicture));
                } else if (memberType == QLatin1String("3")) {
                    const int team = xTree.add(group, TreeState::joinKey({"T", groupKey, publicId}),
                                               accountName, kTeamPicture);
                    xTree.scrollTo(team);
                    Query members(m_access, Db::System,
                                  "SELECT account_name, public_id FROM c_teams_members WHERE team_pid = ?");
                    // For a team row the public_id column holds the team's pid, which is what
                    // finds its members in the System database.
                    members.bind(1, publicId);
                    while (members.next()) {
                        const QString memberName = localdb::text(members.column(0));
                        xTree.scrollTo(xTree.add(team,
                                                 TreeState::joinKey({"T", memberType, groupName, memberName,
                                                                     localdb::text(members.column(1))}),
                                                 memberName, kMemberPicture));
                    }
                }
            } catch (const std::exception& e) {
                // This also catches a failure while a team's members are read: the team and the
                // members added so far stay in the tree.
                logSkippedRow(m_access, kProcedure, row, e);
            }
        }
    } catch (const std::exception& e) {
        logFailure(m_access, kProcedure, e);
    }
}

// Works in three steps: read the contacts, give those whose folder is NULL the default folder in
// the database, then build the tree from the copies in memory. The order matters, as the tree
// shows the folders as the second step left them.
void cls_mobilecontacts::update_mobile_users_tree_view(TreeState& xTree)
{
    static constexpr const char* kProcedure = "update_mobile_users_tree_view";
    xTree.clear();
    QString defaultFolder;
    try {
        localdb::db_get_default_contacts_folder(m_access, defaultFolder);
    } catch (const std::exception& e) {
        logFailure(m_access, kProcedure, e);
    }

    struct Contact
    {
        qint64 rowid = 0;
        QString name;
        QString number;
        bool mmnUser = false;
        QString publicId;
        // No value stands for NULL, which is replaced by the default folder; an empty text is a
        // stored value and is left as it is.
        std::optional<QString> folder;
    };
    // Read whole before any folder is written back: the write moves the row within the order
    // the query walks.
    std::vector<Contact> contacts;
    try {
        Query q(
            m_access, Db::Core,
            "SELECT rowid, mobile_name, mobile_number, mmn_user, public_id, folder_name FROM c_users_mobile "
            "ORDER BY folder_name, mobile_name");
        while (q.next()) {
            const SQLite::Column folder = q.column(5);
            contacts.push_back(
                {q.column(0).getInt64(), localdb::textOrEmpty(q.column(1)), localdb::textOrEmpty(q.column(2)),
                 localdb::flag(q.column(3)), localdb::textOrEmpty(q.column(4)),
                 folder.isNull() ? std::nullopt : std::optional(localdb::textOrEmpty(folder))});
        }
    } catch (const std::exception& e) {
        logFailure(m_access, kProcedure, e);
        // Stops before the write-back, so a list read in part changes nothing in the database and
        // the tree stays empty.
        return;
    }

    // These point into contacts, which must not grow or be reordered from here on.
    std::vector<Contact*> unfiled;
    for (Contact& c : contacts)
        if (!c.folder)
            unfiled.push_back(&c);
    if (!unfiled.empty()) {
        std::vector<Contact*> written;
        try {
            SQLite::Transaction transaction(m_access.database(Db::Core));
            for (Contact* c : unfiled) {
                try {
                    // The NULL test is repeated in the statement so that a folder set since the
                    // read is not overwritten.
                    Query write(
                        m_access, Db::Core,
                        "UPDATE c_users_mobile SET folder_name = ? WHERE rowid = ? AND folder_name IS NULL");
                    write.bind(1, defaultFolder).bind(2, QVariant(c->rowid));
                    write.next();
                    written.push_back(c);
                } catch (const std::exception& e) {
                    // The position in the list, counted from 1: the contact at index 2 is logged
                    // as row 3.
                    logSkippedRow(m_access, kProcedure, static_cast<int>(c - contacts.data()) + 1, e);
                }
            }
            // The copies in memory get the folder after the commit. If the commit fails, they stay
            // without one, and the tree does not show a folder that was not stored.
            transaction.commit();
            for (Contact* c : written)
                c->folder = defaultFolder;
        } catch (const std::exception& e) {
            logFailure(m_access, kProcedure, e);
        }
    }

    int folder = -1;
    // SQLite sorts NULL first, so the contacts just filed lead the list and the default folder's
    // node is made before the others. Contacts that already had that folder come later and join
    // the same node through its key.
    for (const Contact& c : contacts) {
        // Leaves out contacts whose folder is an empty text and those whose write-back failed;
        // they are still in the table.
        if (!c.folder || c.folder->isEmpty())
            continue;
        const int before = folder;
        folder = nodeFor(xTree, folder, -1, TreeState::joinKey({"R", *c.folder}), *c.folder, kFolderPicture);
        if (folder != before) {
            xTree.scrollTo(folder);
            xTree.setExpanded(folder, true);
        }
        xTree.add(folder, TreeState::joinKey({"M", c.name, c.number, trueFalse(c.mmnUser), c.publicId}),
                  c.name, kContactPicture);
    }
}
