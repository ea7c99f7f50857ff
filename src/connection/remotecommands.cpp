/*
 * Turns a user's stored command text into a message packet and puts it in the send queue of the
 * first server connection. The single and the bulk send share the same path:
 * remote_command_number() picks the phone number, fillCommon() fills the record and queue()
 * converts it to a packet line. The bulk send reads its users from the system database by
 * location, profile type and, if given, department. Both use the message type held in the
 * application state, which the single send resets and the bulk send reads.
 */
#include "connection/remotecommands.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "localdb/localdatabases.h"
#include "localdb/messagetypes.h"
#include "messages/msgid.h"
#include "messages/msgrecord.h"
#include "messages/sendqueue.h"

#include <QStringList>

#include <SQLiteCpp/Statement.h>
#include <stdexcept>

namespace {

constexpr qint16 kLocationRequest = 48;
const QString kBulk = QStringLiteral("send_remote_command_to_all_users() ");

// A text column that holds no value ends a bulk run, as a missing value always has.
QString requiredText(SQLite::Statement& row, const char* column)
{
    // Null and empty differ here: null throws and so ends the run, while an empty text is returned
    // for the caller to judge.
    const SQLite::Column value = row.getColumn(column);
    if (value.isNull())
        throw std::runtime_error("Invalid use of Null");
    return QString::fromUtf8(value.getText());
}

// Null counts as false and any value but 0 as true, so -1 is true as well.
bool flag(SQLite::Statement& row, const char* column)
{
    const SQLite::Column value = row.getColumn(column);
    return !value.isNull() && value.getInt64() != 0;
}

} // namespace

// The second number wins when both flags are set. With neither flag the result is empty, which the
// callers take as having no number.
QString remote_command_number(bool comm_rc_1, const QString& phone_1, bool comm_rc_2, const QString& phone_2)
{
    QString number;
    if (comm_rc_1)
        number = phone_1;
    if (comm_rc_2)
        number = phone_2;
    return number;
}

RemoteCommands::RemoteCommands(AppState& state, LocalDatabases& databases)
    : m_state(state), m_databases(databases)
{
}

// The record needs its message_id beforehand, because message_source_id is copied from it here.
void RemoteCommands::fillCommon(msg_record& record, const QString& toId, const QString& toName,
                                const QString& command)
{
    record.packet_code = QStringLiteral("MSG");
    // The index is tested for a negative value before the cast, which would turn -1 into a huge
    // number. Out of range, server_id keeps the value it had.
    if (m_state.server_index >= 0 && size_t(m_state.server_index) < m_state.servers.size())
        record.server_id = m_state.servers[m_state.server_index].server_id;
    record.message_text = command;
    record.message_from = m_state.lUser.public_id;
    record.message_from_name = m_state.lUser.account_name;
    record.message_to = toId;
    record.message_to_name = toName;
    record.message_source_id = record.message_id;
    record.message_status = 2;
    record.asset_id = toId;
    record.wemb_id = toId;
    record.zrv_server_id = m_state.lUser.server_id;
    record.media_type = kLocationRequest;
}

// True means that the line was stored for sending, not that it has gone out. Only connection 0 is
// used; if it is absent or not connected, the failure is logged under userName and false returned.
bool RemoteCommands::queue(const msg_record& record, const QString& userName)
{
    const connection_record* connection = m_state.wsConn.empty() ? nullptr : &m_state.wsConn[0];
    if (connection && connection->connected) {
        // Works on a copy, so that the caller's record keeps its original text.
        msg_record safe = record;
        make_wire_safe(safe);
        QString line;
        msg_to_packet(safe, line);
        store_pending_message(m_state, 0, line);
        return true;
    }
    m_state.log->Writelog(userName + QStringLiteral(" no valid connection to server ") +
                          (connection ? connection->server_ip : QString()));
    return false;
}

void RemoteCommands::send_remote_command(const user_profile& profile)
{
    m_state.log->Writelog(QStringLiteral("send_remote_command(ZRVConsole) ") + profile.account_name +
                          QStringLiteral(", ") + profile.public_id);
    // Ends with only the log line above, whereas a blank command below is also shown to the
    // operator.
    if (!profile.found)
        return;
    if (profile.loc_request.isEmpty()) {
        m_state.prompt->ask(Prompt::Icon::Critical, QLatin1String(product::kProductName),
                            QStringLiteral("Remote Command command is blank for ") + profile.account_name +
                                QStringLiteral(" , cannot send request. Contact your system administrator"),
                            Prompt::Buttons::OkCancel);
        return;
    }
    // This is shared state: the style set here remains after the call, and a later bulk send
    // copies it into its records.
    localdb::clear_message_type(m_state.msg_type);
    m_state.msg_type.message_style = QStringLiteral("1");
    msg_record record;
    new_message_record(record, *m_state.clock);
    // Has to come before fillCommon(), which copies the id.
    new_message_id(m_state, record);
    const QString number =
        remote_command_number(profile.comm_rc_1, profile.phone_1, profile.comm_rc_2, profile.phone_2);
    if (number.isEmpty()) {
        m_state.log->Writelog(profile.account_name + QStringLiteral(" has no remote command number set"));
        return;
    }
    fillCommon(record, profile.public_id, profile.account_name, profile.loc_request);
    // The source is the logged-in user here; the bulk send puts the recipient's own id in this
    // field.
    record.message_source_pid = m_state.lUser.public_id;
    record.message_style = QStringLiteral("1");
    record.message_mobile_address = number;
    if (!queue(record, m_state.lUser.account_name))
        m_state.prompt->inform(Prompt::Icon::Warning, QLatin1String(product::kProductName),
                               QStringLiteral("The remote command for ") + profile.account_name +
                                   QStringLiteral(" was not sent: there is no connection to the server."));
}

void RemoteCommands::send_remote_command_to_all_users()
{
    const loc_dep_record& selection = m_state.loc_dep;
    m_state.log->Writelog(kBulk + QStringLiteral("loc_dep.valid =  ") +
                          (selection.valid ? QStringLiteral("True") : QStringLiteral("False")));
    m_state.log->Writelog(kBulk + QStringLiteral("loc_dep.location_name =  ") + selection.location_name);
    m_state.log->Writelog(kBulk + QStringLiteral("loc_dep.department_name =  ") + selection.department_name);
    if (!selection.valid)
        return;
    // Declared outside the try block, so that the notice at the end also appears when an error
    // cuts the run short.
    int notSent = 0;
    try {
        if (selection.location_name.isEmpty())
            throw std::runtime_error("Command text was not set for the command object.");
        if (!m_databases.db_system())
            throw std::runtime_error("kv_system.mdb is not open");
        SQLite::Database& db = *m_databases.db_system();
        // A department of blanks only counts as none, and the whole location is then selected.
        const bool oneDepartment = !selection.department_name.trimmed().isEmpty();
        // The count and the row query share this text, so both select by the same conditions.
        const std::string where = std::string(" FROM c_users WHERE location = ? AND profile_type = ?") +
                                  (oneDepartment ? " AND department = ?" : "");
        // The bind positions follow the question marks above; the third exists only when a
        // department was given.
        const auto bindSelection = [&](SQLite::Statement& statement) {
            statement.bind(1, selection.location_name.toStdString());
            statement.bind(2, int(selection.profile_type));
            if (oneDepartment)
                statement.bind(3, selection.department_name.toStdString());
        };
        SQLite::Statement count(db, "SELECT count(*)" + where);
        bindSelection(count);
        // A count query always yields one row, so the result of the step needs no test.
        count.executeStep();
        const int users = count.getColumn(0).getInt();
        if (users == 0) {
            m_state.log->Writelog(kBulk + QStringLiteral("No records found"));
            return;
        }
        m_state.log->Writelog(kBulk + QStringLiteral("No. of Users = %1").arg(users));
        SQLite::Statement rows(db, "SELECT *" + where);
        bindSelection(rows);
        while (rows.executeStep()) {
            const QString name = requiredText(rows, "account_name");
            m_state.log->Writelog(kBulk + QStringLiteral("Users = ") + name);
            msg_record record;
            // Made before the checks below, so a user who is then skipped has already been given
            // an id.
            new_message_id(m_state, record);
            const QString command = requiredText(rows, "loc_request");
            // An empty command skips this user only, while a null one has already thrown in
            // requiredText().
            if (command.isEmpty()) {
                m_state.log->Writelog(kBulk + name + QStringLiteral(", remote command is blank"));
                continue;
            }
            record.message_date = m_state.clock->now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
            // Unlike the columns read through requiredText(), a null phone reads as empty text, so
            // it leads to a skipped user and not to the end of the run.
            const QString number = remote_command_number(
                flag(rows, "comm_rc_1"), QString::fromUtf8(rows.getColumn("phone_1").getText()),
                flag(rows, "comm_rc_2"), QString::fromUtf8(rows.getColumn("phone_2").getText()));
            if (number.isEmpty()) {
                m_state.log->Writelog(name + QStringLiteral(" has no primary number set"));
                continue;
            }
            const QString id = requiredText(rows, "public_id");
            fillCommon(record, id, name, command);
            // Type and style come from the shared message type as it stands, since nothing in this
            // run sets them.
            record.message_type = m_state.msg_type.message_type;
            record.message_type_text = m_state.msg_type.message_type_text;
            record.message_source_pid = id;
            record.message_style = m_state.msg_type.message_style;
            record.message_mobile_address = number;
            if (!queue(record, name))
                ++notSent;
        }
    } catch (const std::exception& e) {
        // The run stops at the failing row, but commands queued for earlier users stay queued.
        m_state.log->Writelog(kBulk + QStringLiteral("error - ") + QString::fromUtf8(e.what()));
    }
    // One notice gives the total, rather than one for each user; skipped users are not part of it.
    if (notSent > 0)
        m_state.prompt->inform(
            Prompt::Icon::Warning, QLatin1String(product::kProductName),
            QStringLiteral("%1 remote commands were not sent: there is no connection to the "
                           "server.")
                .arg(notSent));
}
