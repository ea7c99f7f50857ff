#pragma once

#include <optional>

// What the X display holds down now, in whichever window: the server's own state, ahead of the
// events Qt has still to hand on. Without an X display (the offscreen platform, Wayland) nothing
// can be told.
struct HeldOnDisplay
{
    bool buttons = false;
    bool keys = false;

    static std::optional<HeldOnDisplay> now();
};
