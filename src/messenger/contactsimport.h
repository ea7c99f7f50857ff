#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace localdb {
class DataAccess;
class TreeState;
} // namespace localdb

// What an import did: the contacts stored, and one note per line skipped or stored with a
// doubt ("line N: <reason>") or for a file refused unread, as the event log has them.
struct ContactsImportResult
{
    // Rows written, not lines: lines that share a number store one contact.
    int stored = 0;
    QStringList notes;
    // The file could not be read or the database failed: nothing of the file was kept.
    bool failed = false;
};

// Imports personal mobile contacts from a tab-separated file into c_users_mobile, adds the
// folders the file names to contacts_folders, and rebuilds the mobile-contacts tree.
//
// The file is read line by line as ContactsFile says (UTF-16 after its byte-order mark, UTF-8,
// or Windows-1252); a file that is no regular file or is over ContactsFile::kMaxBytes is
// refused unread. The first line is a header. Every other line holds five fields, taken as
// they stand: name, number, public id, the MMN flag and the folder. A line that does not fit
// (another number of fields, a value that is empty or too long for its column, over 4096
// characters, a control character other than TAB) is skipped whole, folder row included. A line and its
// folder row are kept or refused together: a line the database refuses is skipped alone and the import goes
// on; a failing file or database keeps nothing of the file. The tree is rebuilt in every case.
class cls_contactsimport
{
public:
    cls_contactsimport(localdb::DataAccess& access, localdb::TreeState& mobile_users_tree)
        : m_access(access), m_tree(mobile_users_tree)
    {
    }

    ContactsImportResult importContacts(const QString& sFile);

    // Adds a contacts folder of that name when there is none and addMissing is set. An empty
    // name or one too long for the column adds nothing.
    void ensure_contacts_folder(const QString& folderName, bool addMissing);

    // Stores one checked line: the first contact with its number (in table order) is
    // rewritten, else a new one is added. A flag that does not read as a Boolean is left out.
    // Answers the row written; the database's refusal reaches the caller.
    qint64 store_imported_contact(const QString& line);

    // Why a line cannot be stored, or nothing when it can.
    static std::optional<QString> lineFault(const QString& line);
    // The flag as the import and the address book read it: "True" or "False" in any case, or
    // a decimal number (0 is False); nothing for anything else, "nan" and "inf" included.
    static std::optional<bool> readBoolean(const QString& text);

private:
    localdb::DataAccess& m_access;
    localdb::TreeState& m_tree;
};
