/*
 * Imports tab-separated contacts into the Core database inside one transaction and then rebuilds
 * the contacts tree. Past the header, a line goes through lineFault(), then a savepoint in which
 * its folder is added if missing and its contact is updated or inserted. A constraint error undoes
 * that one savepoint, while another database error or a reading error leaves the transaction
 * uncommitted and so undoes the whole import. Reasons are gathered as notes in the result and
 * written to the event log as well.
 */
#include "messenger/contactsimport.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "messenger/contactsfile.h"
#include "messenger/directorytrees.h"
#include "schema/catalogue.h"

#include <QRegularExpression>
#include <QSet>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

using localdb::Db;
using localdb::Query;

namespace {

constexpr int kFields = 5;
constexpr qsizetype kMaxLineLength = 4096;
// In the order of the fields in a line: lineFault() checks field i against column i, and
// store_imported_contact() takes the fields by the same positions.
const char* const kFieldColumns[kFields] = {"mobile_name", "mobile_number", "public_id", "mmn_user",
                                            "folder_name"};

bool isRefusal(const SQLite::Exception& e)
{
    // SQLite keeps the primary code in the low byte of an extended one: a unique violation, 2067,
    // gives 19, which is SQLITE_CONSTRAINT.
    return (e.getErrorCode() & 0xff) == SQLITE_CONSTRAINT;
}

void log(localdb::DataAccess& access, const QString& text)
{
    access.state().log->Writelog(QStringLiteral("importContacts() ") + text);
}

// A line and its folder row are one unit: a refusal undoes both and leaves earlier lines kept.
class Savepoint
{
public:
    explicit Savepoint(SQLite::Database& db) : m_db(db) { m_db.exec("SAVEPOINT contact_line"); }
    ~Savepoint()
    {
        if (m_released)
            return;
        // A database that cannot even roll back fails the whole import, which undoes the rest.
        try {
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so it takes the
            // RELEASE after it to close it. Nothing may leave this destructor, as it also runs
            // while an exception is passing through.
            m_db.exec("ROLLBACK TO contact_line");
            m_db.exec("RELEASE contact_line");
        } catch (const std::exception&) {
        }
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void release()
    {
        m_db.exec("RELEASE contact_line");
        // Set after the RELEASE, so that if that throws, the destructor still rolls the line back.
        m_released = true;
    }

private:
    SQLite::Database& m_db;
    bool m_released = false;
};

QString field(const QString& line, int index)
{
    return line.section(QLatin1Char('\t'), index, index);
}

} // namespace

std::optional<bool> cls_contactsimport::readBoolean(const QString& text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Decimal only: "nan", "inf" and exponents read as numbers elsewhere, not here.
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    // Judged by digits without converting, so size and precision play no part: "0.00" and "-0" are
    // False, "10" and "0.5" are True.
    return text.contains(nonZero);
}

std::optional<QString> cls_contactsimport::lineFault(const QString& line)
{
    // Comes first because readLine() cuts a longer line at 4097 characters, and the fields of a
    // cut line would be counted wrongly.
    if (line.size() > kMaxLineLength)
        return QStringLiteral("longer than %1 characters").arg(kMaxLineLength);
    // The store compares text only up to a NUL: "07<NUL>AA" and "07<NUL>BB" would be one number.
    for (const QChar c : line)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return QStringLiteral("holds the control character 0x%1")
                .arg(c.unicode(), 2, 16, QLatin1Char('0'));
    // Empty fields are kept by the split, so a line with four TABs has five fields even when
    // nothing stands between them.
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() != kFields)
        return QStringLiteral("%1 fields, not %2").arg(fields.size()).arg(kFields);
    const schema::TableDef* table = schema::findTable(QStringLiteral("c_users_mobile"));
    for (int i = 0; i < kFields; ++i) {
        const schema::ColumnDef* column = table->column(QLatin1String(kFieldColumns[i]));
        // A column that is not text has no length to check. A flag that cannot be read is no fault
        // here: the line is stored and importContacts() notes it.
        if (column->type != schema::ColumnType::Text)
            continue;
        if (fields.at(i).isEmpty() && !column->allowZeroLength)
            return QStringLiteral("%1 is empty").arg(QLatin1String(column->name));
        if (fields.at(i).size() > column->size)
            return QStringLiteral("%1 is longer than %2 characters")
                .arg(QLatin1String(column->name))
                .arg(column->size);
    }
    return std::nullopt;
}

void cls_contactsimport::ensure_contacts_folder(const QString& folderName, bool addMissing)
{
    const schema::ColumnDef* column =
        schema::findTable(QStringLiteral("contacts_folders"))->column(QStringLiteral("folder_name"));
    if (folderName.isEmpty() || folderName.size() > column->size)
        return;
    bool found = false;
    {
        // The inner scope ends the lookup statement before the insert below is run.
        Query find(m_access, Db::Core, "SELECT COUNT(*) FROM contacts_folders WHERE folder_name = ?");
        find.bind(1, folderName);
        found = find.next() && find.column(0).getInt64() > 0;
    }
    if (found || !addMissing)
        return;
    // The new folder is not marked as the default one.
    Query add(m_access, Db::Core, "INSERT INTO contacts_folders (folder_name, folder_default) VALUES (?, 0)");
    add.bind(1, folderName).next();
}

qint64 cls_contactsimport::store_imported_contact(const QString& line)
{
    // The fields are taken by position without a check, so the line must have passed lineFault(),
    // which makes sure there are five.
    const QStringList f = line.split(QLatin1Char('\t'));
    std::optional<qint64> rowid;
    {
        Query find(m_access, Db::Core,
                   "SELECT rowid FROM c_users_mobile WHERE mobile_number = ? ORDER BY rowid LIMIT 1");
        find.bind(1, f.at(1));
        if (find.next())
            rowid = find.column(0).getInt64();
    }
    // Without a readable flag the shorter UPDATE is chosen, and an existing contact keeps the
    // mmn_user it has.
    const std::optional<bool> mmn = readBoolean(f.at(3));
    if (rowid) {
        // Only the first row with the number: the rest keep what they hold.
        Query edit(m_access, Db::Core,
                   mmn ? "UPDATE c_users_mobile SET mobile_name = ?, mobile_number = ?, public_id = ?, "
                         "folder_name = ?, mmn_user = ? WHERE rowid = ?"
                       : "UPDATE c_users_mobile SET mobile_name = ?, mobile_number = ?, public_id = ?, "
                         "folder_name = ? WHERE rowid = ?");
        edit.bind(1, f.at(0)).bind(2, f.at(1)).bind(3, f.at(2)).bind(4, f.at(4));
        // The row id is the last parameter in both statements: number 6 after a flag at 5, or
        // number 5 without one.
        int next = 5;
        if (mmn)
            edit.bind(next++, QVariant(*mmn));
        edit.bind(next, QVariant(*rowid)).next();
        return *rowid;
    }
    Query add(m_access, Db::Core,
              "INSERT INTO c_users_mobile (mobile_name, mobile_number, public_id, folder_name, mmn_user) "
              "VALUES (?, ?, ?, ?, ?)");
    // A new row without a readable flag holds False, as every Boolean of the store does.
    add.bind(1, f.at(0))
        .bind(2, f.at(1))
        .bind(3, f.at(2))
        .bind(4, f.at(4))
        .bind(5, QVariant(mmn.value_or(false)));
    add.next();
    // Must follow the insert directly, since another insert on this connection would change the
    // answer.
    return m_access.database(Db::Core).getLastInsertRowid();
}

ContactsImportResult cls_contactsimport::importContacts(const QString& sFile)
{
    ContactsImportResult result;
    const auto note = [&](const QString& text) {
        result.notes << text;
        log(m_access, text);
    };
    const auto lineNote = [&](int lineNumber, const QString& reason) {
        note(QStringLiteral("line %1: %2").arg(QString::number(lineNumber), reason));
    };
    const auto refuseFile = [&](const QString& reason) {
        result.failed = true;
        note(QStringLiteral("file refused, %1").arg(reason));
    };

    ContactsFile file;
    switch (file.open(sFile)) {
    case ContactsFile::Opened::Refused:
        refuseFile(file.error());
        break;
    // Reported by the failed mark and the log, without a note in the result.
    case ContactsFile::Opened::Unreadable:
        result.failed = true;
        log(m_access, QStringLiteral("error - %1: %2").arg(sFile, file.error()));
        break;
    case ContactsFile::Opened::Ok:
        // Rows, not lines: two lines with one number store one contact.
        QSet<qint64> storedRows;
        try {
            SQLite::Database& db = m_access.database(Db::Core);
            // Rolls back when destroyed without a commit, which is how an exception from the loop
            // undoes the lines already released.
            SQLite::Transaction transaction(db);
            QString line;
            // Reads the header and drops it, so the numbering starts at 2. Blank lines are passed
            // over but still counted, which keeps the numbers equal to those an editor shows.
            file.readLine(line, kMaxLineLength);
            for (int lineNumber = 2; file.readLine(line, kMaxLineLength); ++lineNumber) {
                if (line.isEmpty())
                    continue;
                if (const std::optional<QString> fault = lineFault(line)) {
                    lineNote(lineNumber, QStringLiteral("skipped, ") + *fault);
                    continue;
                }
                try {
                    // Declared inside the try, so the rollback is done before the handler below
                    // notes the line and goes on.
                    Savepoint unit(db);
                    // The folder comes first, but inside the same savepoint: if the contact is
                    // then refused, a folder added for it goes too.
                    ensure_contacts_folder(field(line, 4), true);
                    const qint64 row = store_imported_contact(line);
                    unit.release();
                    storedRows.insert(row);
                } catch (const SQLite::Exception& e) {
                    if (!isRefusal(e))
                        throw;
                    lineNote(lineNumber, QStringLiteral("skipped, refused by the database: ") +
                                             QString::fromUtf8(e.what()));
                    continue;
                }
                if (!readBoolean(field(line, 3)))
                    lineNote(lineNumber,
                             QStringLiteral("stored without the MMN flag, \"%1\" is not a Boolean")
                                 .arg(field(line, 3)));
            }
            transaction.commit();
            // Set after the commit, so a failed import reports 0 stored. Three lines of which two
            // share a number give 2.
            result.stored = int(storedRows.size());
        } catch (const ContactsFile::Refused& e) {
            refuseFile(QString::fromUtf8(e.what()));
        } catch (const std::exception& e) {
            result.failed = true;
            log(m_access,
                QStringLiteral("error - %1, nothing of %2 was kept").arg(QString::fromUtf8(e.what()), sFile));
        }
        break;
    }
    log(m_access, QStringLiteral("%1: %2 contacts stored, %3 lines noted%4")
                      .arg(sFile, QString::number(result.stored), QString::number(result.notes.size()),
                           result.failed ? QStringLiteral(", import failed") : QString()));
    cls_mobilecontacts(m_access).update_mobile_users_tree_view(m_tree);
    return result;
}
