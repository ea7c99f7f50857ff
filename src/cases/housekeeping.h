#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

struct AppState;
class AccountInfoSource;
class CaseStore;

namespace localdb {
class DataAccess;
}

// Copies a lone worker's account information from the SQL Server directory into the local
// users table when a case is opened. The read runs elsewhere and answers later, so a case is
// never held back waiting for it; the answer also reaches the extended row of the case that
// asked. One read at a time: a request while one is out is dropped, as is an answer that comes
// after the time-out.
class AccountInfoRefresh : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 15000;

    AccountInfoRefresh(AppState& state, localdb::DataAccess& access, CaseStore& cases,
                       AccountInfoSource& source, QObject* parent = nullptr);

    void update_user_info(const QString& publicId, const QString& caseId);
    bool busy() const { return m_busy; }
    void setTimeoutMs(int ms) { m_timeout.setInterval(ms); }

private:
    void answered(quint64 serial, const QString& publicId, const QString& caseId,
                  const struct AccountInfoAnswer& a);
    void failed(const QString& error);

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseStore& m_cases;
    AccountInfoSource& m_source;
    bool m_busy = false;
    quint64 m_serial = 0;
    QTimer m_timeout;
};

// Deletes every case opened up to the end of the cut-off day with its messages, responders,
// extended row and timed personal alerts, and the timed personal alerts opened up to then, in
// one transaction. Returns the ids of the cases purged; the caller reloads the case lists when
// there are any.
QStringList purge_data(AppState& state, localdb::DataAccess& access, const QDate& cutoff);
