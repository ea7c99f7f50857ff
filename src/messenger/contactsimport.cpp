#include "messenger/contactsimport.h"

#include "common/appstate.h"
#include "common/cp1252.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "messenger/directorytrees.h"
#include "schema/catalogue.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

using localdb::Db;
using localdb::Query;

namespace {

constexpr int kFields = 5;
constexpr qsizetype kMaxLineLength = 4096;
const char* const kFieldColumns[kFields] = {"mobile_name", "mobile_number", "public_id", "mmn_user",
                                            "folder_name"};

QString decodeFile(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? cp1252::toUnicode(bytes) : text;
}

bool isRefusal(const SQLite::Exception& e)
{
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
    bool number = false;
    const double value = text.toDouble(&number);
    if (!number)
        return std::nullopt;
    return value != 0;
}

std::optional<QString> cls_contactsimport::lineFault(const QString& line)
{
    if (line.size() > kMaxLineLength)
        return QStringLiteral("longer than %1 characters").arg(kMaxLineLength);
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() != kFields)
        return QStringLiteral("%1 fields, not %2").arg(fields.size()).arg(kFields);
    const schema::TableDef* table = schema::findTable(QStringLiteral("c_users_mobile"));
    for (int i = 0; i < kFields; ++i) {
        const schema::ColumnDef* column = table->column(QLatin1String(kFieldColumns[i]));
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
        Query find(m_access, Db::Core, "SELECT COUNT(*) FROM contacts_folders WHERE folder_name = ?");
        find.bind(1, folderName);
        found = find.next() && find.column(0).getInt64() > 0;
    }
    if (found || !addMissing)
        return;
    Query add(m_access, Db::Core, "INSERT INTO contacts_folders (folder_name, folder_default) VALUES (?, 0)");
    add.bind(1, folderName).next();
}

void cls_contactsimport::store_imported_contact(const QString& line)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    std::optional<qint64> rowid;
    {
        Query find(m_access, Db::Core,
                   "SELECT rowid FROM c_users_mobile WHERE mobile_number = ? ORDER BY rowid LIMIT 1");
        find.bind(1, f.at(1));
        if (find.next())
            rowid = find.column(0).getInt64();
    }
    const std::optional<bool> mmn = readBoolean(f.at(3));
    if (rowid) {
        // Only the first row with the number: the rest keep what they hold.
        Query edit(m_access, Db::Core,
                   mmn ? "UPDATE c_users_mobile SET mobile_name = ?, mobile_number = ?, public_id = ?, "
                         "folder_name = ?, mmn_user = ? WHERE rowid = ?"
                       : "UPDATE c_users_mobile SET mobile_name = ?, mobile_number = ?, public_id = ?, "
                         "folder_name = ? WHERE rowid = ?");
        edit.bind(1, f.at(0)).bind(2, f.at(1)).bind(3, f.at(2)).bind(4, f.at(4));
        int next = 5;
        if (mmn)
            edit.bind(next++, QVariant(*mmn));
        edit.bind(next, QVariant(*rowid)).next();
        return;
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
}

ContactsImportResult cls_contactsimport::importContacts(const QString& sFile)
{
    ContactsImportResult result;
    const auto note = [&](int lineNumber, const QString& reason) {
        result.notes << QStringLiteral("line %1: %2").arg(lineNumber).arg(reason);
        log(m_access, result.notes.last());
    };

    QFile file(sFile);
    if (!file.open(QIODevice::ReadOnly)) {
        result.failed = true;
        log(m_access, QStringLiteral("error - %1: %2").arg(sFile, file.errorString()));
    } else {
        const QStringList lines =
            decodeFile(file.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        try {
            SQLite::Database& db = m_access.database(Db::Core);
            SQLite::Transaction transaction(db);
            for (int i = 1; i < lines.size(); ++i) {
                const QString& line = lines.at(i);
                if (line.isEmpty())
                    continue;
                if (const std::optional<QString> fault = lineFault(line)) {
                    note(i + 1, QStringLiteral("skipped, ") + *fault);
                    continue;
                }
                try {
                    Savepoint unit(db);
                    ensure_contacts_folder(field(line, 4), true);
                    store_imported_contact(line);
                    unit.release();
                } catch (const SQLite::Exception& e) {
                    if (!isRefusal(e))
                        throw;
                    note(i + 1,
                         QStringLiteral("skipped, refused by the database: ") + QString::fromUtf8(e.what()));
                    continue;
                }
                ++result.stored;
                if (!readBoolean(field(line, 3)))
                    note(i + 1, QStringLiteral("stored without the MMN flag, \"%1\" is not a Boolean")
                                    .arg(field(line, 3)));
            }
            transaction.commit();
        } catch (const std::exception& e) {
            result.failed = true;
            result.stored = 0;
            log(m_access,
                QStringLiteral("error - %1, nothing of %2 was kept").arg(QString::fromUtf8(e.what()), sFile));
        }
    }
    log(m_access, QStringLiteral("%1: %2 contacts stored, %3 lines noted%4")
                      .arg(sFile)
                      .arg(result.stored)
                      .arg(result.notes.size())
                      .arg(result.failed ? QStringLiteral(", import failed") : QString()));
    cls_mobilecontacts(m_access).update_mobile_users_tree_view(m_tree);
    return result;
}
