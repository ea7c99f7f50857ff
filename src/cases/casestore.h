#pragma once

#include "schema/rules.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct AppState;
struct msg_record;

namespace localdb {
class DataAccess;
}

// The alertcase rows of the message database: opening a case from its first message, the
// lookups the handler and the case actions make, the status change and the closing of a row.
// A new case whose row the table refuses (its id longer than the column) is held in memory
// instead, until the console ends: the lookups, the status change and the close answer for it as
// for a stored case, so that the operator gets it, takes it and sees it closed like any other.
// A server sending case after case of that kind cannot grow them without end: beyond the bounds,
// which count every text of a held case, the oldest goes; the newest is always held. Whoever lists
// the held cases is told of each one let go, as it goes.
class CaseStore
{
public:
    static constexpr size_t kMaxHeldCases = 1000;
    static constexpr qsizetype kMaxHeldChars = 8 * 1024 * 1024;

    struct CaseRow
    {
        QString case_id;
        QString asset_id;
        QString brell_id;
        QString zrv_team_id;
        QString tessary_team_id;
        QString zrv_server_id;
        qint16 alert_type = 0;
        qint16 case_status = 0;
        bool mirrored_connection = false;
    };

    CaseStore(AppState& state, localdb::DataAccess& access);
    ~CaseStore();

    struct HeldCase
    {
        CaseRow row;
        // The open date as the case lists show it.
        QString openDate;
    };

    // True only when a new row was saved or, refused, held; an existing case is touched only by a
    // case-opened message, which points it at the message's server.
    bool db_create_alert_case(const msg_record& message);
    // The case has no row and is held in memory.
    bool held(const QString& caseId) const;
    // The held cases of that status and alert type, oldest first.
    std::vector<HeldCase> heldCases(qint16 status, qint16 alertType) const;
    // Called with the row of each held case let go for newer ones, once it is no longer held.
    void onLetGo(std::function<void(const CaseRow&)> letGo) { m_letGo = std::move(letGo); }

    // The lookups throw on a database failure; the caller's handling applies. A held case is
    // answered from memory.
    std::optional<CaseRow> read_case(const QString& caseId);
    qint16 db_get_case_status(const QString& caseId);
    qint16 db_get_case_alert_type(const QString& caseId);
    bool db_get_case_mirrored(const QString& caseId);

    // A failure is logged, never shown: this runs inside the message handler.
    void db_set_case_status(const QString& caseId, qint16 status);

    // Closes the row (date, status 1, comment) and returns it as it stood before; nothing when
    // the case has no row, which is logged.
    std::optional<CaseRow> close_case_row(const QString& caseId, const QString& comment);

    // Rewrites the extended row's account information of a case (the refreshed text).
    void set_extended_account_info(const QString& caseId, const QString& accountInfo);

    // A writer for a table of the message database, made once per connection; its statements
    // are the data access's, so they go when that forgets the connection.
    schema::TableWriter& writer(const char* table);

private:
    using Held = std::list<HeldCase>;

    // Holds the new case whose row was refused, when its id is what the table refused.
    bool hold(const msg_record& message, const schema::TableWriter::Result& refused);
    HeldCase* findHeld(const QString& caseId) const;
    // Lets the oldest go while the held cases are beyond their bounds.
    void keepHeldBounds();

    AppState& m_state;
    localdb::DataAccess& m_access;
    std::map<std::string, std::unique_ptr<schema::TableWriter>> m_writers;
    SQLite::Database* m_writersDb = nullptr;
    // Oldest first, and by the case id without letter case, as the table compares it.
    Held m_held;
    QHash<QString, Held::iterator> m_heldById;
    qsizetype m_heldChars = 0;
    std::function<void(const CaseRow&)> m_letGo;
};

// "<d> Day(s) <hh> Hours <mm> Min(s)" from the minute boundaries between the two; an end
// before the start counts as no time at all.
QString format_case_duration(const QDateTime& start, const QDateTime& end);

// The text with its single quotes doubled, for log lines that show a statement.
QString sql_quoted(const QString& text);
