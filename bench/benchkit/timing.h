#pragma once

#include <functional>

namespace benchkit {

// Milliseconds of the fastest of three runs.
double bestMs(const std::function<void()>& run);

} // namespace benchkit
