#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

struct AppState;
class EventLog;

// The SSH tunnel launcher: chooses a tunnel's local port, recognises a helper that already
// holds the tunnel, and otherwise starts the helper program `qdx_ssh` and waits for it. The
// waits are states on the event loop with a deadline each; the caller learns the outcome
// from the flags of `appSettings` on its next call or from the signals: every call that does
// not meet a wait in progress ends with one signal, at once or when its wait ends.
class mod_ssh : public QObject
{
    Q_OBJECT

public:
    // Writes one key of the settings file ("randomPort", "randomPort_sql").
    using KeyWriter = std::function<bool(const QString& section, const QString& key, const QString& value)>;

    static constexpr qint64 kMainWaitMs = 15000;
    static constexpr qint64 kSqlWaitMs = 10000;
    static constexpr int kPollMs = 100;

    mod_ssh(AppState& state, KeyWriter writeKey, QObject* parent = nullptr);

    void configure_ssh();
    void configure_ssh_sqlserver();

    bool mainTunnelPending() const { return m_main.active; }
    bool sqlTunnelPending() const { return m_sql.active; }

signals:
    void mainTunnelFinished(bool running);
    void sqlTunnelFinished(bool running);

private:
    struct Wait
    {
        bool active = false;
        QString title;
        qint32 port = 0;
        qint64 pid = 0;
        qint64 deadline = 0;
        QTimer timer;
    };

    QString helperPath() const;
    bool launch(const QString& host, const QString& remotePort, const QString& user, const QString& password,
                qint32 localPort, qint64* pid);
    void beginWait(Wait& wait, const QString& title, qint32 port, qint64 pid, qint64 limitMs);
    // Looks for the helper once; true when the wait has ended either way.
    bool pollWait(Wait& wait, qint64* foundPid);
    void pollMain();
    void pollSql();

    AppState& m_state;
    KeyWriter m_writeKey;
    Wait m_main;
    Wait m_sql;
};

// The local port for a tunnel: the stored port while it is free, the port this process's own
// tunnel holds when that is the stored one, otherwise a free port the system picks.
qint32 getPortToUse(EventLog& log, const qint32& storedPort, const qint32& ownPort);
