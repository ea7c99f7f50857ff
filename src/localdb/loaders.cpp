/*
 * Fills combo box lists and shared application state from the local SQLite databases. Group names,
 * actions and the stored version come from the core database; lone workers, departments and the
 * location's dataset version come from the system database. The paired loaders check that the
 * system database is open, seed both lists with a blank entry and then append row by row, so an
 * entry's position links a name to its id. The version loaders write into the profile held in the
 * application state and turn failures into fallback values.
 */
#include "localdb/loaders.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"

#include <sqlite3.h>

namespace localdb {

namespace {

const char* const kVersionDateFormat = "yyyy/MM/dd";

void startPair(ComboItems& names, ComboItems& ids)
{
    // Both lists get the blank, so index 0 means no choice in each and row n of the query lands at
    // index n in both.
    const QString blank(kBlankEntryWidth, QLatin1Char(' '));
    names = ComboItems{blank};
    ids = ComboItems{blank};
}

// Adds the rows' two columns to the pair until the first failure.
void fillPair(Query& q, const char* nameColumn, const char* idColumn, ComboItems& names, ComboItems& ids)
{
    while (q.next()) {
        // Both columns are read before either list grows; if a read throws, the lists still have
        // equal length and their indexes still match.
        const QString name = text(q.column(nameColumn));
        const QString id = text(q.column(idColumn));
        names << name;
        ids << id;
    }
}

int errorNumber(const std::exception& e)
{
    // Only SQLite's own exceptions carry a code; the "Type mismatch" error thrown below, for
    // example, is logged with 0.
    if (const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e))
        return sqlite->getErrorCode();
    return 0;
}

} // namespace

void db_load_groups(DataAccess& access, ComboItems& xCombo)
{
    // Clearing comes before the query, so a failure leaves the list empty or partly filled rather
    // than with its old entries.
    xCombo.clear();
    Query q(access, Db::Core, "SELECT * FROM c_groups ");
    while (q.next())
        xCombo << text(q.column("group_name"));
}

void db_load_loneworkers(DataAccess& access, ComboItems& xCombo, ComboItems& xComboID, const QString& pDeptID)
{
    // Tested before startPair, so both lists keep their former entries while the database is
    // closed.
    if (!access.isOpen(Db::System))
        return;
    startPair(xCombo, xComboID);
    try {
        if (pDeptID.isEmpty()) {
            Query q(access, Db::System,
                    "SELECT * FROM c_users WHERE profile_type <> 1 ORDER BY account_name ASC");
            fillPair(q, "account_name", "public_id", xCombo, xComboID);
        } else {
            // NULL needs its own test because in SQL a comparison with NULL is not true.
            Query q(access, Db::System,
                    "SELECT * FROM c_users WHERE (department = ? OR department = '' OR department IS NULL) "
                    "AND profile_type <> 1 ORDER BY account_name ASC");
            q.bind(1, pDeptID);
            fillPair(q, "account_name", "public_id", xCombo, xComboID);
        }
    } catch (const std::exception&) {
        // The boxes keep what was added.
    }
}

void db_load_departments(DataAccess& access, ComboItems& xCombo, ComboItems& xComboID)
{
    if (!access.isOpen(Db::System))
        return;
    startPair(xCombo, xComboID);
    try {
        Query q(access, Db::System, "SELECT * FROM c_departments ORDER BY department_name ASC");
        fillPair(q, "department_name", "department_id", xCombo, xComboID);
    } catch (const std::exception&) {
        // The boxes keep what was added.
    }
}

void db_load_actions(DataAccess& access)
{
    Query q(access, Db::Core, "SELECT * FROM actions ORDER BY action_number");
    // Rows are gathered in a local list, so an exception midway leaves the shared action_list
    // untouched.
    std::vector<action_record> actions;
    while (q.next()) {
        action_record entry;
        entry.action_number = int16(q.column("action_number"));
        entry.action_auto_send = flag(q.column("action_auto_send"));
        entry.action_auto_populate = flag(q.column("action_auto_populate"));
        entry.action_button_text = textOrEmpty(q.column("action_button_text"));
        entry.action_auto_text = textOrEmpty(q.column("action_auto_text"));
        actions.push_back(entry);
    }
    if (actions.empty())
        return;
    // Three rows therefore give a list of four; code that takes its size must allow for the extra
    // entry.
    actions.emplace_back();
    access.state().action_list = std::move(actions);
}

void db_load_db_version(DataAccess& access)
{
    AppState& st = access.state();
    try {
        Query q(access, Db::Core, "SELECT * FROM db_version");
        if (q.next()) {
            const SQLite::Column version = q.column("published_version");
            // SQLite reads a NULL as 0.0, which would otherwise pass for a real version.
            if (version.isNull())
                throw NullValue();
            const QString stored = text(q.column("published_date"));
            // Only the first ten characters count: "2021-03-04 00:00:00" is stored in the profile
            // as "2021/03/04".
            const QDate date = QDate::fromString(stored.left(10), QLatin1String("yyyy-MM-dd"));
            if (!date.isValid())
                throw std::runtime_error("Type mismatch");
            st.lUser.db_version = version.getDouble();
            st.lUser.db_version_date = date.toString(QLatin1String(kVersionDateFormat));
        }
    } catch (const std::exception& e) {
        st.log->Writelog(QStringLiteral("db_load_db_version(%1) error - ").arg(errorNumber(e)) +
                         QString::fromUtf8(e.what()));
        // Raising the flag sends a failure through the same reset below as a rebuilt database.
        st.system_db_rebuilt = true;
    }
    if (st.system_db_rebuilt) {
        st.lUser.db_version = 0;
        st.lUser.db_version_date.clear();
        // The flag is used up here, so the next call keeps the version it reads.
        st.system_db_rebuilt = false;
    }
}

void db_load_loc_db_version(DataAccess& access)
{
    AppState& st = access.state();
    const QString today = st.clock->now().date().toString(QLatin1String(kVersionDateFormat));
    try {
        Query q(access, Db::System, "SELECT * FROM c_locations WHERE location_id = ?");
        q.bind(1, st.lUser.location_id);
        if (q.next()) {
            const SQLite::Column version = q.column("dataset_version");
            if (version.isNull())
                throw NullValue();
            st.lUser.db_version = static_cast<double>(version.getInt());
            st.lUser.db_version_date = today;
        }
    } catch (const std::exception&) {
        // Reached by an exception only; when no location matches, the profile's former version and
        // date stay.
        st.lUser.db_version = -1;
        st.lUser.db_version_date = today;
    }
}

} // namespace localdb
