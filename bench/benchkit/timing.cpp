/*
 * Times repeated runs and condenses the results, and shares a time budget among several kinds of
 * run.
 */
#include "benchkit/timing.h"

#include <QElapsedTimer>

#include <algorithm>

namespace benchkit {

double bestMs(const std::function<void()>& run)
{
    double best = 1e18;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    // Needs at least one value. For 1, 2, 4, 8 half is 2, giving (2 + 4) / 2 = 3.
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

void inTurns(size_t kinds, int mostRounds, qint64 budgetMs,
             const std::function<void(int round, size_t kind)>& run)
{
    QElapsedTimer clock;
    clock.start();
    qint64 longestRoundMs = 0;
    // With a budget of 100 ms and a longest round of 40 ms, another starts at 60 ms but not at 61.
    for (int round = 0; round < mostRounds && clock.elapsed() + longestRoundMs <= budgetMs; ++round) {
        const qint64 fromMs = clock.elapsed();
        // Of three kinds, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
        for (size_t n = 0; n < kinds; ++n)
            run(round, (n + size_t(round)) % kinds);
        longestRoundMs = std::max(longestRoundMs, clock.elapsed() - fromMs);
    }
}

} // namespace benchkit
