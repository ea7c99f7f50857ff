#pragma once

#include "console/richtext.h"
#include "messages/msgrecord.h"

#include <QString>

// What the alert details ("Alert Details" tab) do when they show one message; the window
// applies it to its text box, media player, media toolbar and media panel.
struct MessageViewDecision
{
    enum class Outcome
    {
        // Nothing changes.
        Nothing,
        // The case has no alert rows: the message and its player are emptied. The case's lone
        // worker and responders stay: they come from the case itself.
        ClearMessage,
        // The message is shown: `content` goes to the text box (and the media panel's buffering
        // and format captions are emptied); the fields below say what else changes.
        Show,
    };
    enum class Player
    {
        Keep,
        Hide,
        // Shown, its source `playerLink`, stopped.
        ShowStopped,
    };

    Outcome outcome = Outcome::Nothing;
    highlighted_text content;
    // A player that is playing is closed before anything else.
    bool closePlayerIfPlaying = false;
    bool stopPlayer = false;
    Player player = Player::Keep;
    // The first link as the text gives it; the player itself refuses what is not a web address.
    QString playerLink;
    // "Open Media" is enabled; otherwise it keeps its state.
    bool enableOpenMedia = false;
    // "Open Media" is disabled first (an alert row chosen by the operator), so that it ends up
    // enabled exactly when `enableOpenMedia` says.
    bool disableOpenMedia = false;
    // A live audio feed: telephony loads `LW_LIVECALL` from the call register for the selected
    // case (or empties it when the case has no call there).
    bool loadLiveCall = false;
    // The detail area is laid out again, since the player may have appeared or gone.
    bool relayoutDetails = false;

    bool operator==(const MessageViewDecision&) const = default;
};

// An alert row chosen by the operator: `row` counts the grid's rows, 0 being the header;
// `record` is the message the row carries.
MessageViewDecision show_alert_message(int row, const msg_record& record);

// The first alert row of a case just selected, or an alert arrived for the case on show. Row 0
// (no alert rows) empties the message.
MessageViewDecision show_case_message(int row, const msg_record& record);
