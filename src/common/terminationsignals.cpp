/*
 * Carries termination signals into the Qt event loop through a pipe: the handler writes the signal
 * number as one byte, a socket notifier wakes at the read end, and readPipe emits it as a Qt
 * signal. The pipe is global because a signal handler receives no object. Separately, an event
 * filter offers the application's Quit events to a callback before Qt acts on them.
 */
#include "common/terminationsignals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The signals taken over: SIGINT and SIGHUP stay ignored where whoever started the program had them
// ignored (nohup, a script's background job), so that it outlives its terminal as meant.
bool g_taken[std::size(kSignals)] = {};

void onSignal(int number)
{
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

bool ignoredFromStart(int number)
{
    struct sigaction current = {};
    return number != SIGTERM && ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t n = 0; n < std::size(kSignals); ++n) {
        if (g_taken[n])
            ::sigaction(kSignals[n], &action, nullptr);
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // An open pipe belongs to another instance, so this one stays inactive. O_NONBLOCK keeps the
    // handler from hanging on a full pipe and ends readPipe's loop on an empty one.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    for (size_t n = 0; n < std::size(kSignals); ++n)
        g_taken[n] = !ignoredFromStart(kSignals[n]);
    setHandler(onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // The handlers go first, or a late signal would write to a closed descriptor.
    setHandler(SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit received(int(byte));
}

QuitRequests::QuitRequests(QCoreApplication& app, std::function<bool()> take)
    : m_app(app), m_take(std::move(take))
{
    app.installEventFilter(this);
}

bool QuitRequests::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_app && event->type() == QEvent::Quit && m_take())
        return true;
    return QObject::eventFilter(watched, event);
}
