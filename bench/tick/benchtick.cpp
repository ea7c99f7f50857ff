// Idle supervisor ticks: logged in, nothing queued, no SQL Server link configured.
//
// For a stable figure run it under callgrind: under valgrind the counters are zeroed before
// the ticks and dumped after them as "ticks", so the dump's Ir divided by the tick count it
// prints is the instruction count of one tick:
//   valgrind --tool=callgrind bench_tick && grep summary callgrind.out.<pid>.1
#include "common/appstate.h"
#include "common/clock.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <valgrind/callgrind.h>

namespace {

class StepClock final : public Clock
{
public:
    QDateTime now() const override { return m_start.addMSecs(m_ms); }
    qint64 monotonicMs() const override { return m_ms; }
    void advance(qint64 ms) { m_ms += ms; }

private:
    QDateTime m_start = QDateTime(QDate(2026, 3, 13), QTime(10, 0));
    qint64 m_ms = 0;
};

// A socket that stays connected and never has data.
class IdleSocket final : public ServerSocket
{
public:
    void setEvents(Events) override {}
    int state() const override { return Connected; }
    void setRemote(const QString&, quint16) override {}
    QString remoteHost() const override { return QStringLiteral("127.0.0.1"); }
    quint16 remotePort() const override { return 6671; }
    QString remoteHostIP() const override { return QStringLiteral("127.0.0.1"); }
    void connectToRemote() override {}
    void close() override {}
    bool send(const QByteArray&) override { return true; }
    QByteArray readAll() override { return {}; }
    bool receivePending() override { return false; }
};

struct Rig
{
    Rig()
    {
        state.clock = &clock;
        state.wsConn.resize(2);
        connection_record& entry = state.wsConn[0];
        entry.server_name = QStringLiteral("Main");
        entry.server_ip = QStringLiteral("127.0.0.1");
        entry.server_port = QStringLiteral("6671");
        entry.LOGIN_STATE = LOGIN_OK;
        entry.connected = true;
        entry.ok_to_send = true;
        host = std::make_unique<HostWindow>(state, socket, HostServices{}, false);
        host->setTickEnabled(true);
    }
    StepClock clock;
    AppState state;
    IdleSocket socket;
    std::unique_ptr<HostWindow> host;
};

// The server's heartbeat keeps the link alive; here its only trace is the time it was heard.
void heard(AppState& state, const Clock& clock)
{
    state.wsConn[0].last_heard = clock.monotonicMs();
}

double oursSeconds(int ticks)
{
    Rig rig;
    QElapsedTimer timer;
    CALLGRIND_ZERO_STATS;
    timer.start();
    for (int i = 0; i < ticks; ++i) {
        rig.clock.advance(HostWindow::kTickMs);
        heard(rig.state, rig.clock);
        rig.host->tmrSystem_Timer();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    CALLGRIND_DUMP_STATS_AT("ticks");
    return seconds;
}

// The least an idle tick can do: move the clock, note the heartbeat, read the clock once.
double bareSeconds(int ticks)
{
    Rig rig;
    qint64 sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ticks; ++i) {
        rig.clock.advance(HostWindow::kTickMs);
        heard(rig.state, rig.clock);
        const Clock* clock = rig.state.clock;
        sink += clock->monotonicMs();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (sink == 42)
        std::printf("unlikely\n");
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool underValgrind = RUNNING_ON_VALGRIND;
    const int ticks = underValgrind ? 10'000 : 2'000'000;
    const int rounds = underValgrind ? 1 : 5;
    double ours = 1e9, bare = 1e9;
    for (int round = 0; round < rounds; ++round) {
        ours = std::min(ours, oursSeconds(ticks));
        bare = std::min(bare, bareSeconds(ticks));
        std::printf("round %d: %.1f ns per tick\n", round + 1, ours / ticks * 1e9);
    }
    std::printf("%d ticks per round\n", ticks);
    const double oursUs = ours / ticks * 1e6;
    const double bareUs = bare / ticks * 1e6;
    std::printf("tick: %.4f us/tick; bare: %.4f us/tick; ratio %.1f\n", oursUs, bareUs, oursUs / bareUs);
    return 0;
}
