/*
 * Runs each use of two database connections on one worker thread, in turn, as jobs posted to the
 * worker's event loop. A public method copies what its job needs, posts it, and the job posts a
 * reply to this object, which emits the result signal. Log lines and link states come back as
 * queued signals, so those raised by a job arrive before its reply. Pending flags and settings are
 * touched on this object's thread, connections on the worker's, so neither needs a lock.
 */
#include "sync/sqllink.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "sync/odbc.h"
#include "sync/remoteado.h"

#include <QMetaObject>

namespace {

const QString kSystem = QStringLiteral("KV_SYSTEM");
const QString kCore = QStringLiteral("KV_CORE");
enum Link
{
    kSystemLink = 0,
    kCoreLink = 1
};

} // namespace

// Lives on the worker thread and owns the two connections; it reports through signals only.
class SqlWorker : public QObject
{
    Q_OBJECT

public:
    odbc::Connection links[2];
    QString databases[2];
    int loginTimeoutSeconds = cls_remote_ado::kLoginTimeoutSeconds;

    // The record comes by value because its database is overwritten for each link. The second link
    // is tried even when the first fails; each goes to state 2 while it is being opened, then to 1
    // for open or 0 for failed.
    void connectBoth(sql_connection record)
    {
        disconnectBoth(record.server);
        const cls_remote_ado ado(loginTimeoutSeconds);
        for (const int link : {kSystemLink, kCoreLink}) {
            record.database = link == kSystemLink ? kSystem : kCore;
            const QString where = record.server + QStringLiteral(", ") + record.database;
            emit line(QStringLiteral("mod_sql:sql_connect(), Connecting to ") + where);
            emit state(link, 2);
            QString error;
            const bool open = ado.ado_connect(links[link], record, &error);
            databases[link] = open ? record.database : QString();
            emit state(link, open ? 1 : 0);
            if (!open && !error.isEmpty())
                emit line(QStringLiteral("cls_remote_ado:ado_connect() error - ") + error);
            emit line((open ? QStringLiteral("mod_sql:sql_connect(), Connected to ")
                            : QStringLiteral("mod_sql:sql_connect(), Failed to connect to ")) +
                      where);
        }
    }

    void disconnectBoth(const QString& server)
    {
        const cls_remote_ado ado;
        for (const int link : {kSystemLink, kCoreLink}) {
            if (links[link].isOpen()) {
                emit line(QStringLiteral("mod_sql:sql_disconnect(), Disconnecting from ") + databases[link]);
                ado.ado_close(links[link]);
                emit state(link, 0);
            } else {
                emit line(QStringLiteral("mod_sql:sql_disconnect(), ") + server + QStringLiteral(", ") +
                          (link == kSystemLink ? kSystem : kCore) + QStringLiteral(" is not connected"));
            }
        }
    }

    // Tests the second link even when the first has failed, so both get their log line; when both
    // fail, the second one's text is reported. A single lost link closes both.
    bool testBoth(const QString& server)
    {
        QString error;
        for (const int link : {kSystemLink, kCoreLink}) {
            emit line(QStringLiteral("mod_sql:sql_stable_connection() Testing connection to ") + server +
                      QStringLiteral(", current state = ") + QString::number(links[link].isOpen() ? 1 : 0));
            QString failure;
            if (!openTestme(links[link], &failure))
                error = failure;
        }
        if (error.isEmpty())
            return true;
        emit line(QStringLiteral("SQL Server connection lost. ") + error);
        disconnectBoth(server);
        return false;
    }

    // "testme" is whatever the site made it: a table or view answers a SELECT, a procedure a call.
    static bool openTestme(odbc::Connection& connection, QString* error)
    {
        if (!connection.isOpen()) {
            *error = QStringLiteral("the connection is closed");
            return false;
        }
        odbc::Statement select(connection);
        if (select.execDirect(QStringLiteral("SELECT * FROM testme")))
            return true;
        *error = select.error();
        // error still holds the SELECT's message here: if the call fails too, that is the text
        // testBoth reports.
        odbc::Statement call(connection);
        return call.execDirect(QStringLiteral("{call testme}"));
    }

    // An empty error with found false means the server has no such user.
    void readAccountInfo(const QString& publicId, bool* found, QString* info, QString* error)
    {
        odbc::Statement query(links[kSystemLink]);
        *found = false;
        if (!query.prepare(QStringLiteral("SELECT account_info FROM c_users WHERE public_id = ?"))) {
            *error = query.error();
            return;
        }
        query.bindText(1, publicId);
        // A fetch that finds no row leaves the error empty, so the caller sees found false without
        // an error; a failed execute or fetch brings its message.
        if (!query.execute() || !query.fetch()) {
            *error = query.error();
            return;
        }
        const QVariant value = query.value(0);
        *error = query.error();
        // A null column counts as a failure, not as a missing user, and so makes read_account_info
        // close both links.
        if (error->isEmpty() && !value.isValid())
            *error = QStringLiteral("account_info is null");
        *found = error->isEmpty();
        *info = value.toString();
    }

signals:
    void line(const QString& text);
    void state(int link, int state);
};

// The worker has no parent, since an object with one cannot be moved to another thread. The
// deleteLater on finished destroys it, and the connections it owns, as the thread ends.
mod_sql::mod_sql(AppState& state, QObject* parent)
    : QObject(parent), m_state(state), m_worker(new SqlWorker),
      m_loginTimeoutSeconds(cls_remote_ado::kLoginTimeoutSeconds)
{
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SqlWorker::line, this, &mod_sql::writeLine);
    connect(m_worker, &SqlWorker::state, this, &mod_sql::setLinkState);
    m_thread.setObjectName(QStringLiteral("sql"));
    m_thread.start();
}

mod_sql::~mod_sql()
{
    // A job under way is finished first, so this can block for as long as its login or query
    // takes; until wait returns, the job may still use this object.
    m_thread.quit();
    m_thread.wait();
}

void mod_sql::setLoginTimeoutSeconds(int seconds)
{
    // Each thread has its own copy: this one feeds attemptLimitMs (5 seconds give 2 * 5 * 1000 =
    // 10000 ms), the worker's changes in job order and so counts for attempts posted later.
    m_loginTimeoutSeconds = seconds;
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, seconds] { worker->loginTimeoutSeconds = seconds; });
}

// The link's lines name the address that the server's login answer gives, and pass on what the
// driver answers about it: a line keeps what a log line keeps of either.
void mod_sql::writeLine(const QString& text)
{
    m_state.log->Writelog(cutForLog(text));
}

void mod_sql::setLinkState(int link, int state)
{
    (link == kSystemLink ? m_state.appSettings.ado_system : m_state.appSettings.ado_core).state =
        qint16(state);
}

void mod_sql::sql_connect()
{
    sql_connection& record = m_state.appSettings.sql_server;
    if (record.driver.isEmpty() || record.server.isEmpty() || record.pwd.isEmpty() || record.uid.isEmpty())
        return;
    // One attempt at a time: the next tick tries again once this one has ended.
    if (m_connectPending)
        return;

    const SSH_SQL_record& tunnel = m_state.appSettings.SSH_SQL;
    const qsizetype comma = record.server.indexOf(QLatin1Char(','));
    // The part after the comma gives way to randomPort_sql: "host, 1433" and 50123 give "host,
    // 50123". record is a reference, so the settings keep the new port; a later pass cuts at the
    // same comma, so ports do not pile up.
    if (!tunnel.ssh_host.isEmpty() && tunnel.password_decoded && tunnel.randomPort_sql > 0 && comma >= 0)
        record.server =
            record.server.left(comma) + QStringLiteral(", ") + QString::number(tunnel.randomPort_sql);

    sql_connection attempt = record;
    // Mapped in the copy alone, so the settings keep the driver name as it was given.
    attempt.driver = mapped_odbc_driver(m_state.appSettings.SysPath + m_state.ini_file, record.driver);
    m_connectPending = true;
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, attempt] {
        worker->connectBoth(attempt);
        QMetaObject::invokeMethod(this, [this] {
            m_connectPending = false;
            emit connectFinished();
        });
    });
}

void mod_sql::sql_disconnect()
{
    const QString server = m_state.appSettings.sql_server.server;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, server] { worker->disconnectBoth(server); });
}

void mod_sql::sql_stable_connection()
{
    if (m_testPending)
        return;
    m_testPending = true;
    const QString server = m_state.appSettings.sql_server.server;
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, server] {
        const bool stable = worker->testBoth(server);
        QMetaObject::invokeMethod(this, [this, stable] {
            m_testPending = false;
            emit connectionTested(stable);
        });
    });
}

void mod_sql::read_account_info(const QString& publicId)
{
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, publicId] {
        bool found = false;
        QString info;
        QString error;
        worker->readAccountInfo(publicId, &found, &info, &error);
        QMetaObject::invokeMethod(this, [this, publicId, found, info, error] {
            // Receivers get the outcome first; the disconnect is then a job of its own, queued
            // behind whatever was posted meanwhile.
            emit accountInfoRead(publicId, found, info, error);
            if (!error.isEmpty())
                sql_disconnect();
        });
    });
}

// Uses the server as given, without the tunnel's port, and a connection apart from the two links,
// so their states do not change. It still waits behind earlier jobs.
void mod_sql::test_connection(const sql_connection& record)
{
    sql_connection attempt = record;
    attempt.driver = mapped_odbc_driver(m_state.appSettings.SysPath + m_state.ini_file, record.driver);
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, attempt] {
        const cls_remote_ado ado(worker->loginTimeoutSeconds);
        odbc::Connection own;
        QString error;
        const bool opened = ado.ado_connect(own, attempt, &error);
        ado.ado_close(own);
        QMetaObject::invokeMethod(this, [this, opened, error] { emit connectionChecked(opened, error); });
    });
}

// The references are to the worker's own links, so job must not keep them or hand them to another
// thread. done is posted to this object's thread once job has returned.
void mod_sql::run_on_links(std::function<void(odbc::Connection&, odbc::Connection&)> job,
                           std::function<void()> done)
{
    QMetaObject::invokeMethod(m_worker,
                              [this, worker = m_worker, job = std::move(job), done = std::move(done)] {
                                  job(worker->links[kSystemLink], worker->links[kCoreLink]);
                                  QMetaObject::invokeMethod(this, done);
                              });
}

#include "sqllink.moc"
