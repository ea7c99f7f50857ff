#pragma once

#include "common/heldboxes.h"
#include "common/prompt.h"

struct AppState;

// The boxes that the supervisor tick's steps show wait until the tick has ended and its timer runs
// again: inside the tick, a box's own event loop would hold the heartbeat watch and the queued
// lines for as long as the operator leaves it up. Some of them can come while the link is up (a
// settings file that cannot be written, the SQL tunnel's missing helper). A question needs its
// answer at once and is still asked inside the tick; no tick step asks one.
class TickBoxes final : public Prompt
{
public:
    explicit TickBoxes(AppState& state);
    ~TickBoxes() override;
    TickBoxes(const TickBoxes&) = delete;
    TickBoxes& operator=(const TickBoxes&) = delete;

    // Between the two, the process's boxes are taken by this one.
    void tickBegins();
    void tickEnds();
    // Shows the waiting boxes one at a time. Ticks that run meanwhile add theirs; a box that is on
    // screen or waiting already is not added again.
    void showWaiting();

    Answer askWithDefault(Icon icon, const QString& title, const QString& text, Buttons buttons,
                          Answer defaultButton) override;

private:
    AppState& m_state;
    // The process's prompt, set aside while a tick runs.
    Prompt* m_operator = nullptr;
    HeldBoxes m_held;
};
