// The real console's way out on SIGTERM while the scripted alerting server writes it 1,000 new red
// cases at once, each run a console of its own on a data folder of its own, come up on one red case:
// - on a display 100 ms away each way (through a relay that holds what passes, MIT-SHM hidden), the
//   SIGTERM a second into the burst: the time from the signal until the console has ended, and how
//   many of the 1,000 are stored;
// - on the local display, the SIGTERM as the burst is cued, so that the console reads and stores
//   nearly all of it on its way out: the time from the signal until it has ended, and how many it
//   says it stored on its way out; beside 8 busy loops at the console's priority (started once it
//   is up, ended once it has ended), and without them, the bare figure.
// The kinds of run take turns, round after round while the time allows.
#include "benchkit/burstconsole.h"
#include "benchkit/timing.h"
#include "connectiontestkit.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <array>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

using namespace connection_testkit;

namespace {

constexpr int kCases = 1000;
constexpr int kFarDelayMs = 100;
constexpr int kIntoBurstMs = 1000;
constexpr int kBusyLoops = 8;
constexpr int kMostRounds = 3;
constexpr qint64 kBudgetMs = 48000;
// A console not ended by then is killed, and the run reported as it stands.
constexpr int kEndLimitMs = 30000;
// The console settles on its case before the delay is set, and at the delay before the burst.
constexpr int kSettleMs = 500;
const QString kPrefix = QStringLiteral("GONE");

struct WayOut
{
    // From the signal until the console had ended; none where it had not by the limit.
    std::optional<double> ms;
    // The burst's cases in the message database once it had ended.
    int stored = 0;
    // What its event log says it stored on its way out; -1 where it says nothing.
    int storedOnWayOut = -1;
};

// Sends the console SIGTERM and runs the event loop until it has ended.
WayOut terminate(benchkit::BurstConsole& console)
{
    QProcess& process = console.process();
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kEndLimitMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(process.processId()), SIGTERM);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    WayOut out;
    if (process.state() == QProcess::NotRunning)
        out.ms = clock.nsecsElapsed() / 1e6;
    out.stored = console.stored(kPrefix);
    static const QRegularExpression kStoredLine(
        QStringLiteral("^dovrane stored (\\d+) received messages on its way out$"));
    for (const QString& line : console.log())
        if (const QRegularExpressionMatch match = kStoredLine.match(line); match.hasMatch())
            out.storedOnWayOut = match.captured(1).toInt();
    return out;
}

enum class Kind
{
    FarDisplay,
    Quiet,
    Busy,
};

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::FarDisplay:
        return "SIGTERM 1 s into the burst, display 100 ms away each way";
    case Kind::Quiet:
        return "SIGTERM as the burst is cued, local display, no busy loops";
    case Kind::Busy:
        return "SIGTERM as the burst is cued, local display, 8 busy loops";
    }
    return "";
}

std::optional<WayOut> run(Kind kind, benchkit::FarDisplay& display)
{
    const bool far = kind == Kind::FarDisplay;
    DisplayRelay& relay = display.relay();
    benchkit::BurstConsole console(display.x(), far ? relay.display() : display.x().display(), {kPrefix},
                                   kCases);
    if (!console.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(console.failure()));
        return std::nullopt;
    }
    spin(kSettleMs);
    if (far) {
        relay.setDelay(kFarDelayMs);
        spin(kSettleMs);
        console.cue();
        spin(kIntoBurstMs);
        const WayOut out = terminate(console);
        relay.setDelay(0);
        return out;
    }
    std::optional<testing_support::BusyLoops> busy;
    if (kind == Kind::Busy)
        busy.emplace(kBusyLoops);
    console.cue();
    return terminate(console);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchkit::FarDisplay display;
    if (!display.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.failure()));
        return 1;
    }
    constexpr std::array kKinds = {Kind::FarDisplay, Kind::Quiet, Kind::Busy};
    std::array<std::vector<double>, kKinds.size()> ms;
    benchkit::inTurns(kKinds.size(), kMostRounds, kBudgetMs, [&](int round, size_t k) {
        const std::optional<WayOut> out = run(kKinds[k], display);
        if (!out)
            return;
        std::printf("round %d, %s: ", round + 1, kindName(kKinds[k]));
        if (out->ms) {
            std::printf("ended %.0f ms after the signal", *out->ms);
            ms[k].push_back(*out->ms);
        } else {
            std::printf("not ended %d ms after the signal, killed", kEndLimitMs);
        }
        std::printf(", %d of %d stored, %d of them on its way out by its log\n", out->stored, kCases,
                    out->storedOnWayOut);
        std::fflush(stdout);
    });
    for (size_t k = 0; k < kKinds.size(); ++k) {
        if (ms[k].empty()) {
            std::printf("%s: no run ended\n", kindName(kKinds[k]));
            return 1;
        }
        std::printf("%s: ended %.0f ms after the signal (median of %zu)\n", kindName(kKinds[k]),
                    benchkit::median(ms[k]), ms[k].size());
    }
    const double busy = benchkit::median(ms[2]);
    const double quiet = benchkit::median(ms[1]);
    std::printf("wayout: %.0f ms; bare: %.0f ms; ratio %.2f\n", busy, quiet, busy / quiet);
    return 0;
}
