/*
 * Sets up four local databases under the sandbox's path, seeds them with two connections and two
 * users, and moves test messages into the case logic. A test makes a message with alert() and
 * passes it to receive(), which gives the handler its packet text, or to sendLine(), which quotes
 * the same text's fields for the scripted server. The ids in alert() match rows the constructor
 * stores, so a received alert finds its connection, operator and lone worker. value() and count()
 * then read the stored result.
 */
#include "caseskit.h"

#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "schema/rules.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace cases_test {

StatementCounter::StatementCounter(SQLite::Database& db, QString part) : m_db(db), m_part(std::move(part))
{
    // SQLite keeps one trace callback per connection, so use one counter per database at a time: a
    // second would replace the first.
    sqlite3_trace_v2(m_db.getHandle(), SQLITE_TRACE_STMT, &StatementCounter::onTrace, this);
}

StatementCounter::~StatementCounter()
{
    // Without this SQLite would call onTrace() with a destroyed counter at the next statement; the
    // database must therefore outlive the counter.
    sqlite3_trace_v2(m_db.getHandle(), 0, nullptr, nullptr);
}

int StatementCounter::onTrace(unsigned kind, void* self, void* statement, void* sql)
{
    (void)statement;
    auto* counter = static_cast<StatementCounter*>(self);
    // The text is the SQL as prepared, with placeholders in place of bound values, so the part
    // cannot match a bound value.
    if (kind == SQLITE_TRACE_STMT &&
        QString::fromUtf8(static_cast<const char*>(sql)).contains(counter->m_part))
        ++counter->m_count;
    return 0;
}

CasesKit::CasesKit()
{
    cls_dbmake make(state);
    make.dbMake_check_core_database(state.appSettings.SysPath + "kv_core_client.mdb");
    make.dbMake_check_message_database(state.appSettings.SysPath + "kv_message.mdb");
    make.dbMake_check_Archive_database(state.appSettings.SysPath + "kv_archive.mdb");
    cls_dbmake_system(state).database_check(state.appSettings.SysPath + "kv_system.mdb");
    // A new system file means a first run; these tests play a console that has registered.
    state.registration_mode = false;
    // Comes after the files are made and before the helpers below, which write through these
    // connections.
    dbs.db_public_connect();
    state.lUser.public_id = "OP01";
    state.lUser.account_name = "Operator One";
    state.wsConn.resize(1);
    state.msgStackOutbox.resize(1);
    addConnection("ZC01", "Alert Centre", true);
    addConnection("PC01", "Plain Centre", false);
    addUser("LW01", "Lone Worker", "0700111222", "Keys at reception");
    addUser("OP01", "Operator One");
}

CasesKit::~CasesKit() = default;

void CasesKit::addUser(const QString& publicId, const QString& name, const QString& phone,
                       const QString& accountInfo, int profileType)
{
    schema::TableWriter users(system(), "c_users");
    const auto r = users.insert({{"public_id", publicId},
                                 {"account_name", name},
                                 {"phone_1", phone},
                                 {"account_info", accountInfo},
                                 {"profile_type", profileType}});
    // A failed assertion returns from this helper alone: the constructor or test that called it
    // goes on without the row.
    ASSERT_TRUE(r.written) << r.error.toStdString();
}

void CasesKit::useServer(const QString& serverId)
{
    // Replaces the whole list, so index 0 is this server whatever the test had set before.
    state.servers = {server_record{}};
    state.servers[0].server_id = serverId;
    state.server_index = 0;
}

void CasesKit::addConnection(const QString& publicId, const QString& name, bool zrv)
{
    schema::TableWriter connections(core(), "c_brell_connections");
    const auto r = connections.insert({{"ip_server_id", "01"},
                                       {"connection_account_name", name},
                                       {"connection_zrv", zrv},
                                       {"public_id", publicId}});
    ASSERT_TRUE(r.written) << r.error.toStdString();
}

void CasesKit::addTeamMember(const QString& team, const QString& publicId, const QString& name)
{
    schema::TableWriter members(system(), "c_teams_members");
    const auto r = members.insert(
        {{"team_name", "Team " + team}, {"account_name", name}, {"public_id", publicId}, {"team_pid", team}});
    ASSERT_TRUE(r.written) << r.error.toStdString();
}

void CasesKit::receive(const msg_record& message)
{
    QString line;
    msg_to_packet(message, line);
    handler.store_message(0, line);
    // Runs after the handler has returned; an unset std::function would throw if called, hence the
    // check.
    if (sliceHandled)
        sliceHandled();
}

QString CasesKit::value(SQLite::Database& db, const QString& sql)
{
    SQLite::Statement q(db, sql.toStdString());
    if (!q.executeStep())
        return "<none>";
    // A null would otherwise read as empty text, and a test could not tell the two apart.
    if (q.getColumn(0).isNull())
        return "<null>";
    return QString::fromStdString(q.getColumn(0).getString());
}

int CasesKit::count(SQLite::Database& db, const QString& sql)
{
    SQLite::Statement q(db, sql.toStdString());
    // The step's result is not checked, so the query must give a row, as SELECT count(*) does even
    // on an empty table; without one getColumn() throws.
    q.executeStep();
    return q.getColumn(0).getInt();
}

msg_record alert(const QString& caseId, qint16 media, qint16 alertType)
{
    msg_record m;
    m.packet_code = "MSG";
    m.server_id = "01";
    static int serial = 0;
    // The serial runs on for the whole process, so two alerts about one case still have different
    // ids: the first is 7EACD9C6, then 000000000000000001, then ZC01.
    m.message_id = QStringLiteral("7EACD9C6%1ZC01").arg(++serial, 18, 10, QLatin1Char('0'));
    m.message_text = "Alarm raised";
    m.message_date = "2026/03/13 10:14:00";
    m.message_from = "ZC01";
    m.message_from_name = "Alert Centre";
    m.message_to = "OP01";
    m.message_to_name = "Operator One";
    m.message_type = "01";
    m.message_type_text = "Normal";
    m.message_source_id = caseId;
    m.message_source_pid = "LW01";
    m.message_status = 2;
    m.message_style = "6";
    m.brell_id = "ZC01";
    m.asset_id = "LW01";
    m.zrv_team_id = "T001";
    m.zrv_server_id = "ZC01";
    m.alert_type = alertType;
    m.media_type = media;
    m.rt_status = 1;
    return m;
}

namespace {

QString quotedField(QString field)
{
    // Backslashes go first: for a"b the other order would make a\"b and then a\\"b, which leaves
    // the quote bare.
    field.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

} // namespace

QString sendLine(const msg_record& m)
{
    QString line;
    msg_to_packet(m, line);
    QStringList fields;
    // The split keeps empty fields, so an unset one is sent as "" and those after it hold their
    // places.
    for (const QString& field : line.split(QLatin1Char('\t')))
        fields << quotedField(field);
    return QLatin1String("send ") + fields.join(QLatin1Char(' '));
}

} // namespace cases_test
