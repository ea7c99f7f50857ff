#pragma once

#include "common/prompt.h"

#include <QObject>
#include <QString>

#include <deque>
#include <optional>

struct AppState;

// OK-only boxes held back from the code that raised them and shown afterwards, one at a time,
// through the process's prompt: a box's own event loop would hold that code, and whatever waits on
// it, for as long as the operator leaves the box up. A box that is on screen or waiting already is
// not held again, so a step that fails over and over does not stack its box up. One thread only.
class HeldBoxes
{
public:
    explicit HeldBoxes(AppState& state);
    HeldBoxes(const HeldBoxes&) = delete;
    HeldBoxes& operator=(const HeldBoxes&) = delete;

    void hold(Prompt::Icon icon, const QString& title, const QString& text);
    // Shows the waiting boxes; those held while one is up follow it.
    void showWaiting();
    // Shows them once control is back in the event loop. While no event loop runs yet (start-up),
    // nothing can wait on a box, and they are shown at once.
    void showSoon();

private:
    struct Box
    {
        Prompt::Icon icon;
        QString title;
        QString text;
        bool operator==(const Box&) const = default;
    };

    AppState& m_state;
    std::deque<Box> m_waiting;
    std::optional<Box> m_onScreen;
    // Receives the queued showing, which goes with this object.
    QObject m_context;
    bool m_showQueued = false;
};
