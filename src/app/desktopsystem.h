#pragma once

#include "connection/hostservices.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

class AlarmRequests;
class mod_ssh;
struct xcb_connection_t;

// The machine and the process as the connection sees them in the running console.
class DesktopSystemControl final : public QObject, public SystemControl
{
    Q_OBJECT
public:
    DesktopSystemControl(mod_ssh& ssh, AlarmRequests& alarm);
    bool setSystemClock(const QDateTime& when, QString* error) override;
    void stopAlarmPlayer() override;
    void configure_ssh() override;
    bool detect_user_activity() override;
    void quit() override;
    void terminate() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inputOnDisplay();

    mod_ssh& m_ssh;
    AlarmRequests& m_alarm;
    // The X display while it keeps the desktop's idle time; without it only the console's own
    // windows are watched.
    xcb_connection_t* m_display = nullptr;
    quint32 m_root = 0;
    QElapsedTimer m_clock;
    qint64 m_lastQueryMs = 0;
    bool m_inputSeen = false;
    QPoint m_lastCursor;
};
