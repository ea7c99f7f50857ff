#include "cases/registers.h"

#include "cases/casestore.h"
#include "cases/gridmodel.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/records.h"
#include "localdb/dataaccess.h"
#include "messages/dbwritemessage.h"
#include "messages/msgrecord.h"
#include "schema/catalogue.h"

#include <exception>
#include <limits>

using localdb::Db;

Registers::Registers(AppState& state, localdb::DataAccess& access, CaseStore& cases)
    : m_state(state), m_access(access), m_cases(cases)
{
}

void Registers::run(const char* procedure, const char* sql, const QVariantList& values)
{
    try {
        SQLite::Statement& statement = m_access.statement(Db::Message, sql);
        for (int i = 0; i < values.size(); ++i)
            localdb::bindValue(statement, i + 1, values[i]);
        statement.exec();
        statement.reset();
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String(procedure) + QLatin1String(" skipped: ") +
                              QString::fromUtf8(e.what()));
    }
}

void Registers::add(const char* procedure, const char* table,
                    const std::vector<std::pair<QString, QVariant>>& fields)
{
    try {
        const auto result = m_cases.writer(table).insert(fields);
        for (const QString& refused : result.refused)
            m_state.log->Writelog(QLatin1String(procedure) + QLatin1String(" refused ") + refused);
        if (!result.written)
            m_state.log->Writelog(QLatin1String(procedure) + QLatin1String(" skipped: ") + result.error);
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String(procedure) + QLatin1String(" skipped: ") +
                              QString::fromUtf8(e.what()));
    }
}

void Registers::db_open_tpa(const msg_record& message, const user_profile& profile)
{
    db_close_tpa(profile.public_id);
    const QString minutesText = message.message_text.section(QStringLiteral(", Expires in "), 0, 0).trimmed();
    bool ok = false;
    const int minutes = minutesText.toInt(&ok);
    const bool fits =
        ok && minutes >= std::numeric_limits<qint16>::min() && minutes <= std::numeric_limits<qint16>::max();
    const QDateTime opened = message_date_value(message.message_date);
    QVariant expiry;
    if (fits && opened.isValid())
        expiry = opened.addSecs(qint64(minutes) * 60);
    add("db_open_tpa()", "tpa",
        {{"loneworker_id", message.asset_id},
         {"case_id", message.message_source_id},
         {"loneworker_name", profile.account_name},
         {"tpa_minutes", fits ? QVariant(minutes) : QVariant()},
         {"tpa_opened", opened.isValid() ? QVariant(opened) : QVariant()},
         {"tpa_expiry", expiry},
         {"phone_1", profile.phone_1},
         {"phone_2", profile.phone_2},
         {"active", true}});
}

void Registers::db_close_tpa(const QString& publicId)
{
    run("db_close_tpa()", "UPDATE tpa SET active = 0, closed = ? WHERE loneworker_id = ? AND active <> 0",
        {stored_day_text(m_state.clock->now().date(), "00:00:00"), publicId});
}

void Registers::db_set_tpa_note(const msg_record& message)
{
    run("db_set_tpa_note()", "UPDATE tpa SET message = ? WHERE case_id = ?",
        {message.message_text, message.message_source_id});
}

void Registers::db_expire_tpa()
{
    const QDateTime now = m_state.clock->now();
    run("db_expire_tpa()", "UPDATE tpa SET active = 0, closed = ? WHERE tpa_expiry <= ? AND active <> 0",
        {stored_day_text(now.date(), "00:00:00"), now.toString(QLatin1String(schema::kDateFormat))});
}

void Registers::db_open_onduty(const msg_record& message, const user_profile& profile)
{
    db_close_onduty(profile.public_id);
    add("db_open_onduty()", "onduty",
        {{"loneworker_id", message.asset_id},
         {"loneworker_name", profile.account_name},
         {"phone_1", profile.phone_1},
         {"phone_2", profile.phone_2},
         {"date_onduty", m_state.clock->now()},
         {"message_onduty", message.message_text},
         {"active", true}});
}

void Registers::db_set_offduty_note(const QString& publicId, const QString& text)
{
    run("db_set_offduty_note()",
        "UPDATE onduty SET message_offduty = ? WHERE loneworker_id = ? AND active <> 0", {text, publicId});
}

void Registers::db_close_onduty(const QString& publicId)
{
    run("db_close_onduty()",
        "UPDATE onduty SET date_offduty = ?, active = 0 WHERE loneworker_id = ? AND active <> 0",
        {m_state.clock->now().toString(QLatin1String(schema::kDateFormat)), publicId});
}

void Registers::load_tpa_grid(GridModel& grid)
{
    loadGrid(grid,
             "SELECT loneworker_id, case_id, loneworker_name, phone_1, phone_2, tpa_minutes, tpa_expiry, "
             "message FROM tpa WHERE active <> 0 ORDER BY tpa_expiry, rowid",
             6);
}

void Registers::load_onduty_grid(GridModel& grid)
{
    loadGrid(grid,
             "SELECT loneworker_id, loneworker_name, phone_1, phone_2, date_onduty, message_onduty "
             "FROM onduty WHERE active <> 0 ORDER BY date_onduty, rowid",
             4);
}

void Registers::loadGrid(GridModel& grid, const char* sql, int dateColumn)
{
    std::vector<QStringList> rows;
    try {
        localdb::Query q(m_access, Db::Message, sql);
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < int(grid.columnCount()); ++i)
                cells << localdb::textOrEmpty(q.column(i));
            // By its text: a time that a clock change skips is still the time stored.
            if (const QString shown = stored_date_text(cells[dateColumn]); !shown.isEmpty())
                cells[dateColumn] = shown;
            cells[dateColumn].prepend(QLatin1Char(' '));
            rows.push_back(std::move(cells));
        }
    } catch (const std::exception& e) {
        rows.clear();
        m_state.log->Writelog(QStringLiteral("load_register_grid() skipped: ") + QString::fromUtf8(e.what()));
    }
    grid.clearRows();
    for (const QStringList& cells : rows)
        grid.appendRow(cells);
}

const std::vector<RegisterColumn>& tpa_grid_columns()
{
    static const std::vector<RegisterColumn> columns{
        {QStringLiteral("Lone Worker ID"), 0}, {QStringLiteral("Case ID"), 0},
        {QStringLiteral("Lone Worker"), 2000}, {QStringLiteral("Phone #1"), 1500},
        {QStringLiteral("Phone #2"), 1500},    {QStringLiteral("TPA Minutes"), 1150},
        {QStringLiteral("Expires"), 2300},     {QStringLiteral("Note"), 5000}};
    return columns;
}

const std::vector<RegisterColumn>& onduty_grid_columns()
{
    static const std::vector<RegisterColumn> columns{
        {QStringLiteral("Lone Worker ID"), 0}, {QStringLiteral("Lone Worker"), 2000},
        {QStringLiteral("Phone #1"), 1500},    {QStringLiteral("Phone #2"), 1500},
        {QStringLiteral("On duty"), 2300},     {QStringLiteral("Note"), 5000}};
    return columns;
}

QStringList titlesOf(const std::vector<RegisterColumn>& columns)
{
    QStringList titles;
    for (const RegisterColumn& column : columns)
        titles << column.title;
    return titles;
}
