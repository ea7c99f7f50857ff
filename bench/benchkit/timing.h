#pragma once

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <vector>

namespace benchkit {

// Milliseconds of the fastest of three runs.
double bestMs(const std::function<void()>& run);

// The middle value; of an even count, halfway between the two middle ones.
double median(std::vector<double> values);

// Runs each of `kinds` kinds of run in turn, round after round, each round starting one kind further
// on, so that the machine's drift falls on every kind alike: at most mostRounds rounds, and another
// only where one as long as the longest so far ends within budgetMs of the start.
void inTurns(size_t kinds, int mostRounds, qint64 budgetMs,
             const std::function<void(int round, size_t kind)>& run);

} // namespace benchkit
