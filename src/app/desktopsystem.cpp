#include "app/desktopsystem.h"

#include "cases/services.h"
#include "common/sshtunnel.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

DesktopSystemControl::DesktopSystemControl(mod_ssh& ssh, AlarmRequests& alarm) : m_ssh(ssh), m_alarm(alarm)
{
    qApp->installEventFilter(this);
}

void DesktopSystemControl::stopAlarmPlayer()
{
    m_alarm.set_alarm(QString(), false, false, true);
}

void DesktopSystemControl::configure_ssh()
{
    m_ssh.configure_ssh();
}

bool DesktopSystemControl::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        m_inputSeen = true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool DesktopSystemControl::detect_user_activity()
{
    if (std::exchange(m_inputSeen, false))
        return true;
    const QPoint cursor = QCursor::pos();
    return std::exchange(m_lastCursor, cursor) != cursor;
}

// Only a process allowed to set the clock sets it; any other gets the system's refusal.
bool DesktopSystemControl::setSystemClock(const QDateTime& when, QString* error)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec target{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
    if (clock_settime(CLOCK_REALTIME, &target) == 0)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

void DesktopSystemControl::quit()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void DesktopSystemControl::terminate()
{
    QCoreApplication::exit(0);
}
