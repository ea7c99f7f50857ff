#pragma once

#include <QString>
#include <QStringList>

namespace localdb {

class DataAccess;

// The entry that stands for no choice at the top of a name box and its id box.
inline constexpr int kBlankEntryWidth = 30;

// A combo box's entries; the window shows them as they are.
using ComboItems = QStringList;

// Every group name, in the table's own order. Failures reach the caller.
void db_load_groups(DataAccess& access, ComboItems& xCombo);

// A blank entry, then the lone workers by account name: all of them for an empty pDeptID,
// otherwise those of that department and those without one. Server client accounts (profile
// type 1) never appear. Nothing happens while the system database is not open; a
// failure keeps the entries added so far.
void db_load_loneworkers(DataAccess& access, ComboItems& xCombo, ComboItems& xComboID,
                         const QString& pDeptID);

// A blank entry, then the departments by name, under the same rules.
void db_load_departments(DataAccess& access, ComboItems& xCombo, ComboItems& xComboID);

// action_list from actions in action_number order, with one empty entry after the rows; an
// empty table keeps the list. Failures reach the caller.
void db_load_actions(DataAccess& access);

// The own profile's db_version and db_version_date from the table db_version; version 0 and
// an empty date after a rebuilt system database or a failure.
void db_load_db_version(DataAccess& access);

// The own profile's db_version from its location's dataset_version, dated today; -1 and today
// on a failure.
void db_load_loc_db_version(DataAccess& access);

} // namespace localdb
