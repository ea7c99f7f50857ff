#pragma once

#include "common/records.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

struct AppState;
class SqlWorker;
namespace odbc {
class Connection;
}

// The two links to the SQL Server databases "KV_SYSTEM" (`ado_system`) and "KV_CORE"
// (`ado_core`). Every connect, test and query runs on a worker thread of its own, one after the
// other, so a dead server never stops the console; the log lines and the link states come back
// to the caller's thread as they happen.
class mod_sql : public QObject
{
    Q_OBJECT

public:
    explicit mod_sql(AppState& state, QObject* parent = nullptr);
    ~mod_sql() override;

    // Silent when driver, server, uid or pwd is empty, and while an attempt is under way.
    void sql_connect();
    void sql_disconnect();
    // Tests both links; the outcome comes with connectionTested.
    void sql_stable_connection();
    // Reads c_users.account_info of one public id through `ado_system`. accountInfoRead
    // carries the failure's description in error (empty when the read worked, found or not);
    // after a failure both links are closed once the signal has been delivered.
    void read_account_info(const QString& publicId);
    // The settings dialog's test of the values typed into it: opens a connection of its own
    // with record (the driver name mapped as for sql_connect) and closes it again.
    void test_connection(const sql_connection& record);
    // Runs job on the worker thread with both links (the directory copy); done follows it.
    void run_on_links(std::function<void(odbc::Connection& system, odbc::Connection& core)> job,
                      std::function<void()> done);

    bool connectPending() const { return m_connectPending; }
    void setLoginTimeoutSeconds(int seconds);
    // The longest an attempt of sql_connect takes by the link's own settings: it opens the two
    // links one after the other, each waiting up to the login time-out.
    int attemptLimitMs() const { return 2 * m_loginTimeoutSeconds * 1000; }

signals:
    void connectFinished();
    void connectionChecked(bool opened, const QString& error);
    void connectionTested(bool stable);
    void accountInfoRead(const QString& publicId, bool found, const QString& accountInfo,
                         const QString& error);

private:
    void writeLine(const QString& text);
    void setLinkState(int link, int state);

    AppState& m_state;
    QThread m_thread;
    SqlWorker* m_worker;
    bool m_connectPending = false;
    bool m_testPending = false;
    int m_loginTimeoutSeconds;
};
