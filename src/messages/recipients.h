#pragma once

#include <QString>

#include <optional>

class QAbstractItemModel;
struct AppState;

namespace localdb {
class DataAccess;
}

// The whole text reads as a whole number: digits with an optional leading sign, no blanks.
bool is_numeric(const QString& text);

// A connection whose connection_zrv is set: only its messages open alert cases.
bool is_zrv_connection(AppState& state, localdb::DataAccess& access, const QString& publicId);

// A connection of that public id exists; False, logged, when the table cannot be read.
bool db_is_connection(AppState& state, localdb::DataAccess& access, const QString& publicId);

// Whether the users grid shows the user online: the first row whose column 1 is the public id
// (exact), read in column 4 ("True" or "False", any letter case, or a whole number). A state
// that reads as neither throws std::invalid_argument ("Type mismatch") for the caller to handle.
// No such row, or an empty id: false.
bool is_user_online(const QAbstractItemModel& usersGrid, const QString& publicId);

// What the recipient check needs to know of the directory.
class RecipientDirectory
{
public:
    virtual ~RecipientDirectory() = default;
    // The account name of the user with that public id, or nothing.
    virtual std::optional<QString> userNameById(const QString& publicId) = 0;
    virtual bool userExistsByName(const QString& accountName) = 0;
    virtual bool connectionExistsByName(const QString& connectionName) = 0;
    // db_get_external_contact_name: by the number alone (exact false) or by number and owner.
    virtual QString contactName(const QString& number, const QString& ownerId, bool exact) = 0;
};

// The directory of the local databases.
class LocalRecipientDirectory final : public RecipientDirectory
{
public:
    explicit LocalRecipientDirectory(localdb::DataAccess& access) : m_access(access) {}
    std::optional<QString> userNameById(const QString& publicId) override;
    bool userExistsByName(const QString& accountName) override;
    bool connectionExistsByName(const QString& connectionName) override;
    QString contactName(const QString& number, const QString& ownerId, bool exact) override;

private:
    localdb::DataAccess& m_access;
};

struct RecipientListCheck
{
    QString text;          // the tidied list
    bool valid = false;    // recipients_valid
    int maxTextLength = 0; // of the message box
};

// Checks and tidies a recipient list typed into the composer's To box. An empty text gives
// nothing: the box and the flag stay as they were.
std::optional<RecipientListCheck> check_recipient_list(const QString& toText, bool externalSms,
                                                       bool autosignSMS, const QString& signatureText,
                                                       RecipientDirectory& directory);
