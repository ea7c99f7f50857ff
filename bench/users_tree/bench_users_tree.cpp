// The console's lone-worker tree over 50,000 users in 50 locations and 500 departments: the users
// tree builder and its apply to a QTreeWidget, against the same query prepared once and run bare
// through the sqlite3 C API, filling a plain QTreeWidget of the same shape, in the same run.
#include "benchkit/databases.h"
#include "benchkit/timing.h"
#include "gridview/treeview.h"
#include "localdb/dataaccess.h"
#include "messenger/directorytrees.h"

#include <QApplication>
#include <QTreeWidget>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>
#include <sqlite3.h>
#include <string>

namespace {

// The departments are a whole multiple of the locations, so a user's own location is also its
// department's. User 1234 gets L34 and D234, and D234 lies in L34, since 234 % 50 is 34.
constexpr int kUsers = 50000;
constexpr int kLocations = 50;
constexpr int kDepartments = 500;

// The folder must end in a separator, as the file name is appended directly. The database and its
// tables must exist already, because the open mode does not create them.
void fill(const QString& folder)
{
    SQLite::Database db((folder + "kv_system.mdb").toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    SQLite::Statement loc(db, "INSERT INTO c_locations (location_id, location_name) VALUES (?, ?)");
    for (int i = 0; i < kLocations; ++i) {
        loc.bind(1, "L" + std::to_string(i));
        loc.bind(2, "Location " + std::to_string(i));
        loc.exec();
        // A statement that has run must be reset before it can be bound and run for the next row.
        loc.reset();
    }
    SQLite::Statement dep(
        db, "INSERT INTO c_departments (department_id, department_name, location_id) VALUES (?, ?, ?)");
    for (int i = 0; i < kDepartments; ++i) {
        dep.bind(1, "D" + std::to_string(i));
        dep.bind(2, "Department " + std::to_string(i));
        dep.bind(3, "L" + std::to_string(i % kLocations));
        dep.exec();
        dep.reset();
    }
    SQLite::Statement user(
        db, "INSERT INTO c_users (public_id, account_name, location, department, profile_type, "
            "sms_service) VALUES (?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kUsers; ++i) {
        // Four hex digits and the terminator take 5 bytes; the last user, 49999, becomes C34F.
        char id[8];
        std::snprintf(id, sizeof id, "%04X", i);
        user.bind(1, id);
        user.bind(2, "User " + std::to_string(i));
        user.bind(3, "L" + std::to_string(i % kLocations));
        user.bind(4, "D" + std::to_string(i % kDepartments));
        // Even users get type 0 and odd ones type 2, the two types both trees ask for, so no user
        // is filtered out.
        user.bind(5, i % 2 == 0 ? 0 : 2);
        user.bind(6, i % 3 == 0 ? -1 : 0);
        user.exec();
        user.reset();
    }
    // Without the commit the transaction's destructor would roll every row back.
    transaction.commit();
}

// The query and a plain fill: a node per new location and department name, one per user.
struct Bare
{
    explicit Bare(const QString& folder)
    {
        sqlite3_open_v2((folder + "kv_system.mdb").toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // The sort keeps the rows of a location, and of a department within it, together. build
        // relies on that, as it compares names with the previous row only. Preparing here keeps
        // that cost out of the timed runs.
        sqlite3_prepare_v2(
            db,
            "SELECT u.account_name, u.public_id, u.sms_service, l.location_id, l.location_name, "
            "d.department_id, d.department_name FROM c_users u "
            "JOIN c_locations l ON u.location = l.location_id "
            "JOIN c_departments d ON u.department = d.department_id "
            "WHERE u.profile_type IN (?, ?) ORDER BY l.location_name, l.location_id, "
            "d.department_name, d.department_id, u.account_name",
            -1, &query, nullptr);
    }
    ~Bare()
    {
        // The statement goes first, since sqlite3_close refuses a connection that still has one.
        sqlite3_finalize(query);
        sqlite3_close(db);
    }

    void build(QTreeWidget& tree)
    {
        tree.clear();
        sqlite3_bind_int(query, 1, 0);
        sqlite3_bind_int(query, 2, 2);
        QList<QTreeWidgetItem*> locations;
        QTreeWidgetItem* location = nullptr;
        QTreeWidgetItem* department = nullptr;
        QString locationName;
        QString departmentName;
        while (sqlite3_step(query) == SQLITE_ROW) {
            const QString loc = text(4);
            if (!location || loc != locationName) {
                locationName = loc;
                location = new QTreeWidgetItem(QStringList{loc});
                locations << location;
                // A new location always starts a new department node, even if the department name
                // equals the last one under the previous location.
                department = nullptr;
            }
            const QString dep = text(6);
            if (!department || dep != departmentName) {
                departmentName = dep;
                department = new QTreeWidgetItem(location, QStringList{dep});
            }
            auto* user = new QTreeWidgetItem(department, QStringList{text(0)});
            user->setData(0, Qt::UserRole, text(1));
        }
        // The reset lets the next run bind its values and read from the first row again.
        sqlite3_reset(query);
        tree.addTopLevelItems(locations);
        // Expanding comes after the items have joined the tree; it has no effect on an item
        // without one.
        for (QTreeWidgetItem* l : locations)
            l->setExpanded(true);
    }
    QString text(int column) const
    {
        // SQLite's buffer lasts only until the next step or reset, so the text is copied into a
        // QString. A NULL column gives an empty string.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, column)),
                                 sqlite3_column_bytes(query, column));
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform in the constructor, so this must come first; a platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchkit::LocalData data;
    fill(data.folder());
    data.connect();
    localdb::DataAccess& access = data.access;
    Bare bare(data.folder());

    QTreeWidget ourTree;
    QTreeWidget bareTree;
    const double ours = benchkit::bestMs([&] {
        localdb::TreeState tree;
        cls_users(access).update_users_tree_view(tree, {0, 2});
        applyTree(tree, ourTree);
    });
    const double bareMs = benchkit::bestMs([&] { bare.build(bareTree); });

    // Counts departments and users but not locations: a tree of the bare one's shape gives 500 +
    // 50,000 = 50,500.
    int ourItems = 0;
    for (int l = 0; l < ourTree.topLevelItemCount(); ++l)
        for (int d = 0; d < ourTree.topLevelItem(l)->childCount(); ++d)
            ourItems += 1 + ourTree.topLevelItem(l)->child(d)->childCount();
    std::printf("users %d, locations %d, departments %d; tree nodes under locations: %d\n", kUsers,
                kLocations, kDepartments, ourItems);
    std::printf("users_tree: %.1f ms; bare: %.1f ms; ratio %.2f\n", ours, bareMs, ours / bareMs);
    return 0;
}
