#include "cases/housekeeping.h"

#include "cases/casestore.h"
#include "cases/services.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "schema/rules.h"

#include <SQLiteCpp/Transaction.h>
#include <exception>

using localdb::Db;
using localdb::Query;

AccountInfoRefresh::AccountInfoRefresh(AppState& state, localdb::DataAccess& access, CaseStore& cases,
                                       AccountInfoSource& source, QObject* parent)
    : QObject(parent), m_state(state), m_access(access), m_cases(cases), m_source(source)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        ++m_serial;
        failed(QStringLiteral("timed out"));
    });
}

void AccountInfoRefresh::update_user_info(const QString& publicId, const QString& caseId)
{
    if (m_busy) {
        m_state.log->Writelog(QStringLiteral("update_user_info() Busy Processing."));
        return;
    }
    m_busy = true;
    const quint64 serial = ++m_serial;
    m_timeout.start();
    m_source.fetchAccountInfo(publicId, [this, serial, publicId, caseId](AccountInfoAnswer answer) {
        answered(serial, publicId, caseId, answer);
    });
}

void AccountInfoRefresh::answered(quint64 serial, const QString& publicId, const QString& caseId,
                                  const AccountInfoAnswer& answer)
{
    if (serial != m_serial || !m_busy)
        return;
    m_timeout.stop();
    switch (answer.outcome) {
    case AccountInfoAnswer::Outcome::NotFound:
        m_state.log->Writelog(
            QStringLiteral("update_user_info() Account Info for %1 not Found on Server.").arg(publicId));
        break;
    case AccountInfoAnswer::Outcome::Failed:
        failed(answer.error);
        return;
    case AccountInfoAnswer::Outcome::Found:
        try {
            schema::TableWriter users(m_access.database(Db::System), QStringLiteral("c_users"));
            const auto result = users.update({{"account_info", answer.accountInfo}}, "public_id", publicId);
            if (!result.error.isEmpty() || !result.refused.isEmpty())
                throw std::runtime_error((result.error + result.refused.join(u';')).toStdString());
            if (!caseId.isEmpty())
                m_cases.set_extended_account_info(caseId, answer.accountInfo);
        } catch (const std::exception& e) {
            failed(QString::fromUtf8(e.what()));
            return;
        }
        break;
    }
    m_busy = false;
}

void AccountInfoRefresh::failed(const QString& error)
{
    m_state.log->Writelog(QLatin1String("update_user_info() error  ") + error);
    m_source.sql_disconnect();
    m_busy = false;
}

QStringList purge_data(AppState& state, localdb::DataAccess& access, const QDate& cutoff)
{
    state.log->Writelog(QStringLiteral("purge_data() Started "));
    const QString shown =
        QStringLiteral("WHERE open_date BETWEEN #1799-01-01 00:00:00#  AND #%1-%2-%3 23:59:59# ")
            .arg(cutoff.year())
            .arg(cutoff.month())
            .arg(cutoff.day());
    state.log->Writelog(
        QStringLiteral("purge_data() SELECT case_id FROM alertcase %1 ORDER BY open_date ").arg(shown));
    // Dates are stored as zero-padded text, so the bounds must be too for text to compare.
    const std::string low = "1799-01-01 00:00:00";
    const std::string high = cutoff.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + " 23:59:59";
    try {
        SQLite::Database& db = access.database(Db::Message);
        QStringList cases;
        {
            SQLite::Statement select(
                db, "SELECT case_id FROM alertcase WHERE open_date BETWEEN ? AND ? ORDER BY open_date");
            select.bind(1, low);
            select.bind(2, high);
            while (select.executeStep())
                cases << QString::fromStdString(select.getColumn(0).getString());
        }
        state.log->Writelog(QStringLiteral("purge_data() %1 Records to purge").arg(cases.size()));
        if (cases.isEmpty())
            return {};
        SQLite::Transaction transaction(db);
        for (const char* sql :
             {"DELETE FROM outbox WHERE message_source_id = ?",
              "DELETE FROM inbox WHERE message_source_id = ?",
              "DELETE FROM alertcase_responders WHERE case_id = ?",
              "DELETE FROM alertcase_extended WHERE case_id = ?", "DELETE FROM tpa WHERE case_id = ?"}) {
            SQLite::Statement remove(db, sql);
            for (const QString& caseId : cases) {
                remove.bind(1, caseId.toStdString());
                remove.exec();
                remove.reset();
            }
        }
        for (const char* sql : {"DELETE FROM alertcase WHERE open_date BETWEEN ? AND ?",
                                "DELETE FROM tpa WHERE tpa_opened BETWEEN ? AND ?"}) {
            SQLite::Statement remove(db, sql);
            remove.bind(1, low);
            remove.bind(2, high);
            remove.exec();
        }
        transaction.commit();
        state.log->Writelog(QStringLiteral("purge_data() Finished "));
        return cases;
    } catch (const std::exception& e) {
        state.log->Writelog(QLatin1String("purge_data() error - ") + QString::fromUtf8(e.what()));
        return {};
    }
}
