/*
 * Lists the ODBC drivers directly, and tries a connection on a short-lived thread that posts the
 * outcome back to the object's own thread.
 */
#include "sync/sqltestlink.h"

#include "sync/odbc.h"
#include "sync/remoteado.h"

#include <QPointer>
#include <QThread>

QStringList RemoteAdoTestLink::list_odbc_drivers()
{
    QStringList drivers;
    cls_remote_ado().list_odbc_drivers(drivers);
    return drivers;
}

void RemoteAdoTestLink::test_connection(const sql_connection& record,
                                        std::function<void(const Outcome&)> done)
{
    const QPointer<RemoteAdoTestLink> self(this);
    QThread* worker = QThread::create([self, record, done = std::move(done)] {
        const cls_remote_ado ado;
        odbc::Connection connection;
        Outcome outcome;
        // No error text is asked for, so a failure shows only as a result other than Connected.
        if (ado.ado_connect(connection, record)) {
            ado.ado_close(connection);
            outcome.result = Outcome::Result::Connected;
        }
        outcome.state = connection.isOpen() ? 1 : 0;
        QMetaObject::invokeMethod(
            self.data(),
            [self, outcome, done] {
                // Checked again on delivery, because the object may go while the outcome is
                // queued.
                if (self)
                    done(outcome);
            },
            Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}
