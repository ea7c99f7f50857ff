// The real console on a virtual display through a relay that holds what passes each way as a link to
// a display on another machine does (and hides MIT-SHM, which such a display does not share), against
// the scripted alerting server: the console comes up on one red case with the display at no delay,
// the relay then holds 0, 50 or 200 ms each way, and the server writes 1,000 new red cases at once.
// The figure is the time from the burst's cue until the message database holds all 1,000, with the
// display's round trips meanwhile (the relay's count of its answers). Each run is a console of its
// own on a data folder of its own: the cases of a burst before would slow the next. The delays take
// turns, round after round while the time allows, so that the machine's drift falls on each alike.
// No delay is the bare figure.
#include "benchkit/burstconsole.h"
#include "benchkit/timing.h"
#include "connectiontestkit.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <cstdio>
#include <numeric>
#include <optional>
#include <vector>

using namespace connection_testkit;

namespace {

constexpr int kCases = 1000;
constexpr std::array kDelaysMs = {0, 50, 200};
constexpr int kMostRounds = 3;
constexpr qint64 kBudgetMs = 48000;
// A burst not stored by then is reported as it stands.
constexpr qint64 kBurstLimitMs = 30000;
// The console settles on its case before the delay is set.
constexpr int kSettleMs = 500;
// The relay writes its counts a few times a second: a count read this long after a moment holds
// every answer up to it.
constexpr int kCountedMs = 300;
const QString kPrefix = QStringLiteral("SLOW");

struct Run
{
    double ms = 0;
    int stored = 0;
    // The display's answers meanwhile, by the request answered.
    QMap<QString, qint64> roundTrips;
    qint64 totalRoundTrips() const
    {
        return std::accumulate(roundTrips.begin(), roundTrips.end(), qint64(0));
    }
};

QMap<QString, qint64> since(const QMap<QString, qint64>& before, QMap<QString, qint64> now)
{
    for (auto request = before.begin(); request != before.end(); ++request)
        if ((now[request.key()] -= request.value()) == 0)
            now.remove(request.key());
    return now;
}

QString byRequest(const QMap<QString, qint64>& counts)
{
    QStringList parts;
    for (auto request = counts.begin(); request != counts.end(); ++request)
        parts << QStringLiteral("%1 %2").arg(request.key()).arg(request.value());
    return parts.join(QStringLiteral(", "));
}

std::optional<Run> burst(benchkit::FarDisplay& display, int delayMs)
{
    DisplayRelay& relay = display.relay();
    benchkit::BurstConsole console(display.x(), relay.display(), {kPrefix}, kCases);
    if (!console.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(console.failure()));
        return std::nullopt;
    }
    spin(kSettleMs);
    relay.setDelay(delayMs);
    spin(kCountedMs);
    const QMap<QString, qint64> before = relay.answersByRequest();
    Run run;
    QElapsedTimer clock;
    clock.start();
    console.cue();
    testing_support::spinUntilOwn([&] { return console.stored(kPrefix) == kCases; },
                                  console.process().processId(), kBurstLimitMs);
    run.ms = clock.nsecsElapsed() / 1e6;
    run.stored = console.stored(kPrefix);
    spin(kCountedMs);
    run.roundTrips = since(before, relay.answersByRequest());
    // The console ends at once, as on a local display.
    relay.setDelay(0);
    return run;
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
    std::array<std::vector<Run>, kDelaysMs.size()> runs;
    benchkit::inTurns(kDelaysMs.size(), kMostRounds, kBudgetMs, [&](int round, size_t d) {
        const std::optional<Run> run = burst(display, kDelaysMs[d]);
        if (!run)
            return;
        std::printf("round %d, %d ms each way: %d of %d stored in %.0f ms, %lld round trips (%s)\n",
                    round + 1, kDelaysMs[d], run->stored, kCases, run->ms,
                    static_cast<long long>(run->totalRoundTrips()), qPrintable(byRequest(run->roundTrips)));
        std::fflush(stdout);
        runs[d].push_back(*run);
    });
    std::array<double, kDelaysMs.size()> ms{};
    for (size_t d = 0; d < kDelaysMs.size(); ++d) {
        if (runs[d].empty()) {
            std::printf("%d ms each way: no console came up\n", kDelaysMs[d]);
            return 1;
        }
        std::vector<double> times, trips;
        for (const Run& run : runs[d]) {
            times.push_back(run.ms);
            trips.push_back(double(run.totalRoundTrips()));
        }
        ms[d] = benchkit::median(times);
        std::printf("%d ms each way: %.0f ms, %.0f round trips (medians of %zu)\n", kDelaysMs[d], ms[d],
                    benchkit::median(trips), times.size());
    }
    std::printf("slowdisplay at 50 ms each way: %.0f ms; bare: %.0f ms; ratio %.2f\n", ms[1], ms[0],
                ms[1] / ms[0]);
    std::printf("slowdisplay: %.0f ms; bare: %.0f ms; ratio %.2f\n", ms[2], ms[0], ms[2] / ms[0]);
    return 0;
}
