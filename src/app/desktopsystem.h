#pragma once

#include "connection/hostservices.h"

#include <QObject>
#include <QPoint>

class AlarmRequests;
class mod_ssh;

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
    mod_ssh& m_ssh;
    AlarmRequests& m_alarm;
    bool m_inputSeen = false;
    QPoint m_lastCursor;
};
