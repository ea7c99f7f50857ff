/*
 * Matches each answer from the SQL link to the callback that waits for it. fetchAccountInfo()
 * stores the callback under its public id before it starts the read, and answered() takes one out
 * by that id and runs it; an id with nobody waiting is ignored.
 */
#include "app/sqlaccountinfo.h"

#include "sync/sqllink.h"

SqlAccountInfo::SqlAccountInfo(mod_sql& sql, QObject* parent) : QObject(parent), m_sql(sql)
{
    connect(&m_sql, &mod_sql::accountInfoRead, this, &SqlAccountInfo::answered);
}

void SqlAccountInfo::fetchAccountInfo(const QString& publicId, std::function<void(AccountInfoAnswer)> done)
{
    m_linkClosedItself = false;
    m_waiting.emplace(publicId, std::move(done));
    m_sql.read_account_info(publicId);
}

void SqlAccountInfo::sql_disconnect()
{
    // The exchange clears the flag, so one failed read spares the link one disconnect, and the
    // next call closes it again.
    if (!std::exchange(m_linkClosedItself, false))
        m_sql.sql_disconnect();
}

void SqlAccountInfo::answered(const QString& publicId, bool found, const QString& accountInfo,
                              const QString& error)
{
    const auto it = m_waiting.find(publicId);
    if (it == m_waiting.end())
        return;
    // The callback leaves the map before it runs, so it can start another fetch for the same id.
    const auto done = std::move(it->second);
    m_waiting.erase(it);
    AccountInfoAnswer answer;
    if (!error.isEmpty()) {
        m_linkClosedItself = true;
        answer = {AccountInfoAnswer::Outcome::Failed, QString(), error};
    } else {
        answer = {found ? AccountInfoAnswer::Outcome::Found : AccountInfoAnswer::Outcome::NotFound,
                  accountInfo,
                  {}};
    }
    done(answer);
}
