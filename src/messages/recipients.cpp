/*
 * Decides whether a typed recipient list is acceptable, and answers smaller questions about
 * connections and on-line users. check_recipient_list walks the entries between semicolons, tidies
 * each one and tests it through a RecipientDirectory, which LocalRecipientDirectory answers from
 * the local databases. The two connection checks log a database failure and answer false, while
 * the directory's lookups have no catch of their own, so their caller must be ready for
 * exceptions.
 */
#include "messages/recipients.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "localdb/userlookups.h"

#include <QAbstractItemModel>
#include <QRegularExpression>

#include <exception>
#include <stdexcept>

using localdb::Db;
using localdb::Query;

bool is_numeric(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    return number.match(text).hasMatch();
}

bool is_zrv_connection(AppState& state, localdb::DataAccess& access, const QString& publicId)
{
    state.log->Writelog(QLatin1String("is_zrv_connection() APPG ID = ") + cutForLog(publicId));
    if (publicId.isEmpty())
        return false;
    bool result = false;
    try {
        Query q(access, Db::Core, "SELECT connection_zrv FROM c_brell_connections WHERE public_id = ?");
        q.bind(1, publicId);
        // No row and an unset flag both give False, and so does a failure, since result changes
        // only when the query succeeds.
        result = q.next() && localdb::flag(q.column(0));
    } catch (const std::exception& e) {
        state.log->log_function_error(QString::fromUtf8(e.what()), QStringLiteral("is_zrv_connection"),
                                      publicId);
    }
    state.log->Writelog(QLatin1String("is_zrv_connection() RESULT = ") +
                        (result ? QLatin1String("True") : QLatin1String("False")));
    return result;
}

bool db_is_connection(AppState& state, localdb::DataAccess& access, const QString& publicId)
{
    if (publicId.isEmpty())
        return false;
    try {
        Query q(access, Db::Core, "SELECT 1 FROM c_brell_connections WHERE public_id = ?");
        q.bind(1, publicId);
        return q.next();
    } catch (const std::exception& e) {
        state.log->log_function_error(QString::fromUtf8(e.what()), QStringLiteral("db_is_connection"),
                                      publicId);
        return false;
    }
}

bool is_user_online(const QAbstractItemModel& usersGrid, const QString& publicId)
{
    // A recipient not found has no id; the blank row a titled grid keeps is no user.
    if (publicId.isEmpty())
        return false;
    for (int row = 0; row < usersGrid.rowCount(); ++row) {
        if (usersGrid.index(row, 1).data().toString() != publicId)
            continue;
        const QString state = usersGrid.index(row, 4).data().toString().trimmed();
        if (state.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (state.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        bool number = false;
        // "-1" counts as online and "0" as offline; an empty state is no number either, so it
        // throws instead of passing for offline.
        const qlonglong value = state.toLongLong(&number);
        if (!number)
            throw std::invalid_argument("Type mismatch");
        return value != 0;
    }
    return false;
}

std::optional<QString> LocalRecipientDirectory::userNameById(const QString& publicId)
{
    Query q(m_access, Db::System, "SELECT account_name FROM c_users WHERE public_id = ?");
    q.bind(1, publicId);
    if (!q.next())
        return std::nullopt;
    return localdb::textOrEmpty(q.column(0));
}

bool LocalRecipientDirectory::userExistsByName(const QString& accountName)
{
    Query q(m_access, Db::System, "SELECT 1 FROM c_users WHERE account_name = ?");
    q.bind(1, accountName);
    return q.next();
}

bool LocalRecipientDirectory::connectionExistsByName(const QString& connectionName)
{
    Query q(m_access, Db::Core, "SELECT 1 FROM c_brell_connections WHERE connection_account_name = ?");
    q.bind(1, connectionName);
    return q.next();
}

QString LocalRecipientDirectory::contactName(const QString& number, const QString& ownerId, bool exact)
{
    return localdb::db_get_external_contact_name(m_access, number, ownerId, exact ? 1 : 0);
}

std::optional<RecipientListCheck> check_recipient_list(const QString& toText, bool externalSms,
                                                       bool autosignSMS, const QString& signatureText,
                                                       RecipientDirectory& directory)
{
    if (toText.isEmpty())
        return std::nullopt;
    RecipientListCheck check;
    // Blanks alone give an invalid result, not nothing. From here on valid can only turn false,
    // and a bad entry does not stop the tidying of those after it.
    check.valid = !toText.trimmed().isEmpty();
    bool mobileContact = false;
    QStringList entries = toText.split(u';');
    for (QString& entry : entries) {
        QString s = entry.trimmed();
        if (s.isEmpty())
            continue;
        // "1234@5550100(Old)" is cut to "1234@5550100" and gets the name found now for number
        // 5550100 and owner 1234; the tests below then see the address without its name.
        if (s.size() > 5 && s.at(4) == u'@') {
            if (s.contains(u'('))
                s = s.left(s.indexOf(u'('));
            const QStringList parts = s.split(u'@');
            entry = s + QLatin1Char('(') + directory.contactName(parts.value(1), parts.value(0), true) +
                    QLatin1Char(')');
        } else if (s.contains(u'(') && is_numeric(s.left(s.indexOf(u'(')))) {
            s = s.left(s.indexOf(u'('));
            entry = s + QLatin1Char('(') + directory.contactName(s, QString(), false) + QLatin1Char(')');
        }
        if (s.count(u'@') == 1) {
            const QString before = s.section(u'@', 0, 0);
            const QString after = s.section(u'@', 1);
            if (!externalSms || !is_numeric(after) || before.size() != 4)
                check.valid = false;
            else
                mobileContact = true;
        } else if (is_numeric(s)) {
            // Up to four characters are taken as a public id, and the entry becomes that user's
            // account name. Longer numbers pass only with externalSms and are not looked up.
            if (s.size() < 5) {
                if (const auto name = directory.userNameById(s))
                    entry = name->trimmed();
                else
                    check.valid = false;
            } else if (!externalSms) {
                check.valid = false;
            }
        } else if (s.size() < 5) {
            // A short text that is no number is tried as a public id too; names of users and
            // connections are matched only from five characters on.
            if (const auto name = directory.userNameById(s))
                entry = name->trimmed();
            else
                check.valid = false;
        } else if (!directory.userExistsByName(s) && !directory.connectionExistsByName(s)) {
            check.valid = false;
        }
    }
    // Entries left as typed above still have their outer blanks. Empty ones were skipped, not
    // removed, so "a; ;b" becomes "a;;b".
    for (QString& entry : entries)
        entry = entry.trimmed();
    check.text = entries.join(u';');
    // A 20-character signature and a mobile contact leave 160 - 20 - 5 = 135; the 5 comes off
    // once, however many such contacts are listed. A long signature can make the result negative,
    // so the caller has to clamp it.
    check.maxTextLength = 160 - (autosignSMS ? int(signatureText.size()) : 0) - (mobileContact ? 5 : 0);
    return check;
}
