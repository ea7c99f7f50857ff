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

} // namespace benchkit
