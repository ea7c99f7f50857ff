#pragma once

#include <functional>

// The X display going away, seen before the window system ends the process. Qt's X platform ends
// it with exit() as soon as it finds its connection to the display broken, wherever the event loop
// stands (a box's own loop included), and gives the program no event first: only the warning it
// writes on the way. While this object lives, that warning runs `beforeTheEnd` once, on the main
// thread, and the process ends as Qt has it once it returns, whatever the logging rules say of
// warnings; the warning still goes where they send it. One instance at a time.
class DisplayLossWatch
{
public:
    explicit DisplayLossWatch(std::function<void()> beforeTheEnd);
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;
};
