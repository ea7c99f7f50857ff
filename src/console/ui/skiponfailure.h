#pragma once

// A step of the console's load or of a handler that fails is skipped; the next one runs.
template <typename Step> void skipOnFailure(Step&& step)
{
    try {
        step();
    } catch (...) {
    }
}
