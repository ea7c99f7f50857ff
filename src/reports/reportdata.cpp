/*
 * Gathers the text of the case, on-duty and timed-alert reports from the local databases. The case
 * header is built in steps: the case row comes first because its asset and team ids feed the
 * profile and team lookups, and its status then picks the wording and the end point of the
 * duration. Each of those steps runs on its own, so a failure costs its own values and the header
 * still comes back. The two range queries and the mobile lookup have no such guard, and their
 * exceptions reach the caller.
 */
#include "reports/reportdata.h"

#include "cases/casestore.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/records.h"
#include "localdb/dataaccess.h"
#include "localdb/lookups.h"
#include "localdb/userlookups.h"
#include "messages/dbwritemessage.h"

#include <exception>
#include <functional>

using localdb::Db;
using localdb::Query;

namespace {

// Runs one step of the header; a failing step is logged and leaves its values as they were.
void passOver(localdb::DataAccess& access, const std::function<void()>& step)
{
    // Steps write through captured references, so whatever a step assigned before it threw is
    // kept: a failure while reading the dates still leaves the ids and the status in place.
    try {
        step();
    } catch (const std::exception& e) {
        access.state().log->Writelog(QStringLiteral("print_case_report() error - ") +
                                     QString::fromUtf8(e.what()));
    }
}

std::pair<QString, QString> rangeLimits(const date_range& range)
{
    // Only the dates of the range count, not its times: a range from 14:30 to 15:00 on one day
    // still covers that day from 00:00:00 to 23:59:59.
    return {stored_day_text(range.from.date(), "00:00:00"), stored_day_text(range.to.date(), "23:59:59")};
}

} // namespace

QString case_report_header(localdb::DataAccess& access, const QString& caseId)
{
    QString assetId, teamId, openDate, closeDate;
    // Stands for "no status known"; it falls to the default branch below, which leaves wording and
    // duration empty.
    int status = -1;
    passOver(access, [&] {
        Query q(access, Db::Message,
                "SELECT asset_id, zrv_team_id, case_status, open_date, close_date FROM alertcase "
                "WHERE case_id = ?");
        q.bind(1, caseId);
        // Leaves the lambda only: the header is still built, with the case number and empty
        // values.
        if (!q.next())
            return;
        assetId = localdb::textOrEmpty(q.column(0));
        teamId = localdb::textOrEmpty(q.column(1));
        // 0 is a real status, Open/UnManaged, so a null must not be read as 0.
        status = q.column(2).isNull() ? -1 : q.column(2).getInt();
        openDate = stored_date_text(localdb::textOrEmpty(q.column(3)));
        closeDate = stored_date_text(localdb::textOrEmpty(q.column(4)));
    });

    user_profile worker;
    passOver(access, [&] { localdb::db_get_user_profile(access, assetId, 0, worker); });
    team_record team;
    passOver(access, [&] { localdb::db_get_team(access, teamId, team); });

    QString word, closing, duration;
    // Called only by the branches that print an owner. A failed lookup gives an empty name, and
    // the label before it still prints.
    const auto owner = [&] {
        QString name;
        passOver(access, [&] { name = localdb::db_get_case_owner_name(access, caseId); });
        return name;
    };
    const QString managedBy = QStringLiteral("Currenly Being Managed By :");
    // Parsed back from the display text; if that gives no valid moment, the duration stays empty.
    const QDateTime opened = plain_message_moment(openDate);
    const auto lasted = [&](const QDateTime& end) {
        if (opened.isValid() && end.isValid())
            duration = format_case_duration(opened, end);
    };
    switch (status) {
    case 1: {
        word = QStringLiteral("Closed");
        closing = QStringLiteral("Closed :;") + owner() + QLatin1Char(' ');
        QDateTime end;
        // The duration ends at the moment this lookup returns, while the printed close date comes
        // from the case row, so one can be present without the other.
        passOver(access, [&] { end = localdb::db_get_case_close_date(access, caseId); });
        lasted(end);
        break;
    }
    case 3:
        word = QStringLiteral("Open/Managed");
        closing = managedBy + QLatin1Char(';') + owner() + QLatin1Char(' ');
        // An open case has no end yet, so its duration runs up to the moment the header is built.
        lasted(access.state().clock->now());
        break;
    case 0:
        word = QStringLiteral("Open/UnManaged");
        closing = managedBy + QStringLiteral("; - ");
        lasted(access.state().clock->now());
        break;
    default:
        break;
    }

    const QChar tab(QLatin1Char('\t'));
    // Four cells on the first line, three on the second. With account name Ann and public id 7 the
    // first cell reads "ZRV Alert Report for Asset : ;Ann (7) ". The close date follows the
    // closing text directly, which is why that text ends in a blank.
    return QStringLiteral("ZRV Alert Report for Asset : ;") + worker.account_name + QStringLiteral(" (") +
           worker.public_id + QStringLiteral(") ") + tab + QStringLiteral("Case Number : ;") + caseId + tab +
           QStringLiteral("Team : ;") + localdb::trimSpaces(team.team_name) + QStringLiteral(" (") +
           team.team_pid + QStringLiteral(") ") + tab + QStringLiteral("Status : ; ") + word +
           QStringLiteral("\r\n") + QStringLiteral("Opened : ;") + openDate + tab + closing + closeDate +
           tab + QStringLiteral("Case Duration :;") + duration;
}

std::vector<onduty_row> select_onduty(localdb::DataAccess& access, const date_range& range)
{
    const auto [from, to] = rangeLimits(range);
    // The start alone decides: a duty begun before the range is left out even if it ended inside
    // it, and one begun on the last day is listed even if it ended later.
    Query q(access, Db::Message,
            "SELECT loneworker_id, loneworker_name, date_onduty, date_offduty, message_onduty, "
            "message_offduty FROM onduty WHERE date_onduty >= ? AND date_onduty <= ?");
    q.bind(1, from).bind(2, to);
    std::vector<onduty_row> rows;
    while (q.next()) {
        // The braces fill onduty_row by position, so the column order of the SELECT and the member
        // order of the struct must change together.
        rows.push_back({localdb::textOrEmpty(q.column(0)), localdb::textOrEmpty(q.column(1)),
                        stored_date_text(localdb::textOrEmpty(q.column(2))),
                        stored_date_text(localdb::textOrEmpty(q.column(3))),
                        localdb::textOrEmpty(q.column(4)), localdb::textOrEmpty(q.column(5))});
    }
    return rows;
}

std::vector<tpa_row> select_tpa(localdb::DataAccess& access, const date_range& range)
{
    const auto [from, to] = rangeLimits(range);
    Query q(access, Db::Message,
            "SELECT loneworker_id, loneworker_name, case_id, tpa_minutes, tpa_opened, tpa_expiry, message "
            "FROM tpa WHERE tpa_opened >= ? AND tpa_opened <= ?");
    q.bind(1, from).bind(2, to);
    std::vector<tpa_row> rows;
    while (q.next()) {
        // Filled by position as well; the minutes are narrowed to 16 bits, which holds values up
        // to 32767.
        rows.push_back({localdb::textOrEmpty(q.column(0)), localdb::textOrEmpty(q.column(1)),
                        localdb::textOrEmpty(q.column(2)), qint16(q.column(3).getInt()),
                        stored_date_text(localdb::textOrEmpty(q.column(4))),
                        stored_date_text(localdb::textOrEmpty(q.column(5))),
                        localdb::textOrEmpty(q.column(6))});
    }
    return rows;
}

// Matches on public_id, the id the case header prints in parentheses, and reads Db::System where
// the other queries here read Db::Message.
QString report_mobile(localdb::DataAccess& access, const QString& loneWorkerId)
{
    // Unlike the shared lookup, a database failure reaches the report, which then says so.
    Query q(access, Db::System, "SELECT phone_1 FROM c_users WHERE public_id = ?");
    q.bind(1, loneWorkerId);
    return q.next() ? localdb::textOrEmpty(q.column(0)) : QString();
}
