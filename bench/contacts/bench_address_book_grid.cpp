// The address book's contacts grid over 10,000 contacts, on a shown table view: the grid loader
// and its apply, against the same query run bare through the sqlite3 C API into a model that
// joins the view whole, in the same run.
#include "benchkit/bare.h"
#include "benchkit/databases.h"
#include "benchkit/timing.h"
#include "gridview/gridview.h"
#include "localdb/dataaccess.h"
#include "localdb/gridlayouts.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>
#include <string>

namespace {

constexpr int kContacts = 10000;

// Runs before the grid's own connection is opened, on a separate one that closes when the function
// returns. The file name is appended straight to the folder, so the folder must end in a
// separator.
void fill(const QString& folder)
{
    SQLite::Database db((folder + "kv_core_client.mdb").toStdString(), SQLite::OPEN_READWRITE);
    // One transaction spares a commit for each of the 10,000 inserts; if an insert throws, leaving
    // the scope rolls everything back.
    SQLite::Transaction transaction(db);
    SQLite::Statement add(db, "INSERT INTO c_users_mobile (mobile_name, mobile_number, mmn_user, public_id, "
                              "folder_name) VALUES (?, ?, ?, '', ?)");
    for (int i = 0; i < kContacts; ++i) {
        add.bind(1, "Contact " + std::to_string(i));
        add.bind(2, "07" + std::to_string(100000000 + i));
        add.bind(3, i % 2 ? -1 : 0);
        // Contact 123 lands in Folder 23, so the 50 folders hold 200 contacts each.
        add.bind(4, "Folder " + std::to_string(i % 50));
        add.exec();
        // A statement that has run must be reset before its parameters can be bound again.
        add.reset();
    }
    transaction.commit();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchkit::LocalData data;
    fill(data.folder());
    data.connect();
    Bare bare(data.folder() + "kv_core_client.mdb");
    sqlite3_stmt* query = bare.prepare("SELECT mobile_name, mobile_number, public_id, mmn_user, folder_name "
                                       "FROM c_users_mobile ORDER BY mobile_name");

    QTableView ourView;
    ourView.show();
    QTableView bareView;
    bareView.show();
    const double ours = benchkit::bestMs([&] {
        localdb::GridState grid;
        localdb::db_load_grid(data.access,
                              {QStringLiteral("c_users_mobile"),
                               QStringLiteral("mobile_users"),
                               QString(),
                               QStringLiteral("ORDER BY mobile_name"),
                               {},
                               true,
                               400},
                              grid);
        applyGrid(grid, ourView);
        // Handles the layout and paint events that the new model queued, so their cost falls
        // inside the measured time.
        QCoreApplication::processEvents();
    });
    const double bareMs = benchkit::bestMs([&] {
        auto* model = new QStandardItemModel(0, 5, &bareView);
        for (const QStringList& row : bare.rows(query)) {
            QList<QStandardItem*> items;
            for (const QString& text : row)
                items << new QStandardItem(text);
            // The model takes ownership of the items. It is attached only once full, so the view
            // doesn't react to every row.
            model->appendRow(items);
        }
        // Null on the first round, where the delete below does nothing. Later rounds must free the
        // previous model themselves, because setModel doesn't.
        QAbstractItemModel* old = bareView.model();
        bareView.setModel(model);
        delete old;
        QCoreApplication::processEvents();
    });

    std::printf("contacts %d; rows shown: ours %d, bare %d\n", kContacts, ourView.model()->rowCount(),
                bareView.model()->rowCount());
    // A ratio above 1 means the loader is slower: 30 ms against 20 ms prints 1.50.
    std::printf("address_book_grid: %.1f ms; bare: %.1f ms; ratio %.2f\n", ours, bareMs, ours / bareMs);
    return 0;
}
