// The contacts import of a file of 100,000 lines, each contact in a folder of its own: the
// import (with its tree rebuild) against the same rows written bare through the sqlite3 C API,
// the file read line by line and each folder and number looked up first, in the same run.
#include "benchkit/bare.h"
#include "benchkit/databases.h"
#include "localdb/dataaccess.h"
#include "localdb/treestate.h"
#include "messenger/contactsimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

constexpr int kLines = 100000;

void writeContacts(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("Name\tNumber\tID\tMMN\tFolder\r\n");
    // The three values go in by one arg call, which fills both uses of %1. For i = 7 the line
    // holds Contact 7, 07000000007, an empty ID, True and Folder 7.
    for (int i = 0; i < kLines; ++i)
        file.write(QStringLiteral("Contact %1\t07%2\t\t%3\tFolder %1\r\n")
                       .arg(QString::number(i), QString::number(i).rightJustified(9, QLatin1Char('0')),
                            i % 2 ? QStringLiteral("True") : QStringLiteral("0"))
                       .toUtf8());
}

// The rows the import writes, written as plainly as the store allows.
double writeBare(const QString& coreFile, const QString& contactsFile)
{
    Bare db(coreFile);
    sqlite3_stmt* findFolder = db.prepare("SELECT COUNT(*) FROM contacts_folders WHERE folder_name = ?");
    sqlite3_stmt* addFolder =
        db.prepare("INSERT INTO contacts_folders (folder_name, folder_default) VALUES (?, 0)");
    sqlite3_stmt* findContact =
        db.prepare("SELECT rowid FROM c_users_mobile WHERE mobile_number = ? ORDER BY rowid LIMIT 1");
    sqlite3_stmt* addContact =
        db.prepare("INSERT INTO c_users_mobile (mobile_name, mobile_number, public_id, "
                   "folder_name, mmn_user) VALUES (?, ?, ?, ?, ?)");
    // SQLITE_TRANSIENT makes SQLite copy the text. Bindings outlast a reset, while the fields they
    // came from die with each pass of the loop.
    const auto bind = [](sqlite3_stmt* s, int at, const QByteArray& text) {
        sqlite3_bind_text(s, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    };
    // Opening the database and preparing the statements stay outside the measured time; reading
    // the file and the commit are inside it.
    QElapsedTimer timer;
    timer.start();
    QFile file(contactsFile);
    file.open(QIODevice::ReadOnly);
    // Skips the header line.
    file.readLine();
    // A single transaction covers all the rows, and later folder lookups on this connection still
    // see the folders added within it.
    db.exec("BEGIN");
    while (!file.atEnd()) {
        // Trimming drops the CRLF, and split keeps the empty ID, so name, number, ID, MMN and
        // folder stay at 0 to 4. The indexes below are unchecked and rely on all five fields being
        // there.
        const QList<QByteArray> f = file.readLine().trimmed().split('\t');
        bind(findFolder, 1, f[4]);
        sqlite3_step(findFolder);
        // The count has to be read before the reset, which discards the current row.
        const bool found = sqlite3_column_int(findFolder, 0) > 0;
        sqlite3_reset(findFolder);
        if (!found) {
            bind(addFolder, 1, f[4]);
            sqlite3_step(addFolder);
            sqlite3_reset(addFolder);
        }
        // Run for its cost alone: the result is not used, as each number in the file is distinct
        // and the insert follows regardless.
        bind(findContact, 1, f[1]);
        sqlite3_step(findContact);
        sqlite3_reset(findContact);
        // Parameters 1 to 3 take fields 0 to 2, and parameter 4 takes field 4, the folder. Field 3
        // is the flag, bound below as an integer.
        for (int i = 0; i < 4; ++i)
            bind(addContact, i + 1, f[i == 3 ? 4 : i]);
        sqlite3_bind_int(addContact, 5, f[3] == "True" ? -1 : 0);
        sqlite3_step(addContact);
        sqlite3_reset(addContact);
    }
    db.exec("COMMIT");
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchkit::LocalData ours;
    ours.connect();
    // A second data folder, so the bare run does not meet the rows that the import has already
    // stored.
    benchkit::LocalData bare;
    const QString contactsFile = ours.dir.filePath(QStringLiteral("contacts.txt"));
    writeContacts(contactsFile);

    localdb::TreeState tree;
    QElapsedTimer timer;
    timer.start();
    const ContactsImportResult result = cls_contactsimport(ours.access, tree).importContacts(contactsFile);
    const double oursMs = double(timer.nsecsElapsed()) / 1e6;
    const double bareMs = writeBare(bare.folder() + "kv_core_client.mdb", contactsFile);

    std::printf("lines %d in distinct folders: %d contacts stored, %d notes, %d tree nodes\n", kLines,
                result.stored, int(result.notes.size()), tree.size());
    std::printf("contacts_import: %.1f ms; bare: %.1f ms; ratio %.2f\n", oursMs, bareMs, oursMs / bareMs);
    // The exit code is nonzero unless all 100,000 lines were stored, so a partial import can't
    // pass as a fast one.
    return result.stored == kLines ? 0 : 1;
}
