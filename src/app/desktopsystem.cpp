#include "app/desktopsystem.h"

#include "cases/services.h"
#include "common/sshtunnel.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

DesktopSystemControl::DesktopSystemControl(mod_ssh& ssh, AlarmRequests& alarm) : m_ssh(ssh), m_alarm(alarm)
{
    m_clock.start();
    // Only the xcb platform's windows are on the display; the offscreen platform answers the same
    // interface without one.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* display =
        x11 && QGuiApplication::platformName() == u"xcb" ? x11->connection() : nullptr;
    const xcb_query_extension_reply_t* saver =
        display ? xcb_get_extension_data(display, &xcb_screensaver_id) : nullptr;
    if (saver && saver->present) {
        m_display = display;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(display)).data->root;
    }
    if (!m_display)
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
    const bool input = m_display ? inputOnDisplay() : std::exchange(m_inputSeen, false);
    // Read even after input: the display counts a pointer move as input, and a move counts once.
    const QPoint cursor = QCursor::pos();
    return std::exchange(m_lastCursor, cursor) != cursor || input;
}

// Any key, button or pointer move that the display took after the previous query counts, even a
// key pressed and released between two ticks. The span runs from before that query to after this
// one, so nothing is missed; input just before the previous query may count twice, which only
// moves the idle deadline on.
bool DesktopSystemControl::inputOnDisplay()
{
    const qint64 sent = m_clock.elapsed();
    const std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&std::free)> info(
        xcb_screensaver_query_info_reply(m_display, xcb_screensaver_query_info(m_display, m_root), nullptr),
        &std::free);
    const qint64 span = m_clock.elapsed() - std::exchange(m_lastQueryMs, sent);
    return info && info->ms_since_user_input <= span;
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
