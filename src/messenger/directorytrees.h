#pragma once

#include "localdb/treestate.h"

#include <QList>
#include <QString>

#include <optional>

namespace localdb {
class DataAccess;
}

// The directory trees. Each builder empties the tree it is given and fills it again from one
// query. Node keys are the parts below joined by one TAB; the readers of the trees take them
// by position, so parts are only ever added at the end.
//
// Names and keys compare without letter case, as the store sorts them; a row whose node key is
// already in the tree reuses that node. A row that cannot be read is logged and skipped, and
// the build goes on with the next.

// Users tree: location, department and user nodes.
//   "L" location_name, location_id
//   "D" location_name, department_name, location_id, department_id
//   "U" public_id, sms_service ("True"/"False"), location_name, department_name
// Locations and departments are told apart by their ids, so two that share a name each get
// their node; a remote command takes the id from the node.
namespace users_tree_key {
inline constexpr int kLocationIdOfLocation = 2;
inline constexpr int kLocationIdOfDepartment = 3;
inline constexpr int kDepartmentIdOfDepartment = 4;
} // namespace users_tree_key

class cls_users
{
public:
    explicit cls_users(localdb::DataAccess& access) : m_access(access) {}

    // Lists the users whose profile type is in userType, under their location and department,
    // by location name, department name and account name. Users without a location or
    // department row, or whose location or department name is empty, are not listed. At the end
    // the locations are open and everything else is closed.
    void update_users_tree_view(localdb::TreeState& xTree, const QList<int>& userType);

private:
    localdb::DataAccess& m_access;
};

// The profile types that a console condition names: the form "WHERE profile_type = 0 OR
// profile_type = 2" or a list "0, 2". Anything else is refused (no value), so no text of a
// caller ever reaches the SQL.
std::optional<QList<int>> profileTypesOfCondition(const QString& condition);

// Team tree: "R" team_name, team_pid; under it "C" account_name, public_id, team_pid. Teams are
// closed at the end, members open.
class cls_teams
{
public:
    explicit cls_teams(localdb::DataAccess& access) : m_access(access) {}
    void update_team_tree_view(localdb::TreeState& xTree);

private:
    localdb::DataAccess& m_access;
};

// Group tree, from the group members in table order: "R" group_name, group_name; under it "L"
// (member type "1") and "E" (member type "2") members, and one "T" node per team row (member
// type "3": the group's key, the team's public id) with the team's members ("T", "3",
// group_name, account_name, public_id) below it. Groups and teams end open.
class cls_groups
{
public:
    explicit cls_groups(localdb::DataAccess& access) : m_access(access) {}
    void update_group_tree_view(localdb::TreeState& xTree);

private:
    localdb::DataAccess& m_access;
};

// Mobile-contacts tree: "R" folder_name; under it "M" mobile_name, mobile_number, mmn_user,
// public_id. A contact whose folder is null is first given the default folder in the store
// (an empty folder when there is no default); contacts of an empty folder are not listed.
class cls_mobilecontacts
{
public:
    explicit cls_mobilecontacts(localdb::DataAccess& access) : m_access(access) {}
    void update_mobile_users_tree_view(localdb::TreeState& xTree);

private:
    localdb::DataAccess& m_access;
};
