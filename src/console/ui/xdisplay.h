#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

// What an X display tells the console beyond the input Qt hands it, where the console runs on one
// (elsewhere, nothing): the display's own time now, and whether a press read from it waits in Qt's
// reader to be handed on.
namespace x_display {

// The X server marks an event that a client sent with SendEvent so, in its code: not the operator's.
inline constexpr quint8 kSentEvent = 0x80;

// The display's clock now, by a round trip to it whose answer only the display can give; none off X,
// or where the display keeps no such clock (an X server without the SYNC extension), which the
// run's first call (here or in askTime) is told of by `noClock`.
std::optional<quint32> timeNow(const std::function<void()>& noClock);

// The same question sent without waiting for its answer, which the display gives once it has done
// what was sent before it: the question's number, none where timeNow would answer none.
std::optional<unsigned> askTime(const std::function<void()>& noClock);
struct TimeAnswer
{
    // The answer has come; every question asked before it has its answer too.
    bool come = false;
    // The display's clock as it answered; none where the question failed.
    std::optional<quint32> time;
};
// The answer to a question asked, taken without waiting: each question's answer is taken once.
TimeAnswer timeAnswered(unsigned question);
// A key or button press of the operator's, read from the display, waits for Qt to hand it on.
bool pressWaiting();

} // namespace x_display
