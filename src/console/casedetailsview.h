#pragma once

#include "console/messageview.h"

#include <QString>

// The detail side of the console window as the case selection drives it: the lone worker's
// details, the message view, the keyboard focus, when the window paints and whether the operator
// is at it.
class CaseDetailsView
{
public:
    virtual ~CaseDetailsView() = default;
    // txtProfile(index): 0 name, 1 and 2 contact numbers, 3 lone worker id, 4 account information.
    virtual void setProfileText(int index, const QString& text) = 0;
    // The "Alert Details" tab shows a message as decided.
    virtual void applyMessageView(const MessageViewDecision& decision) = 0;
    // The keyboard focus goes to the control of this object name.
    virtual void focusControl(const QString& objectName) = 0;
    // Empties txtProfile(0) to (4), the message text, the media player and the responders.
    virtual void clear_case_details() = 0;
    // Whether a case is on show: the case commands act on it only then.
    virtual void setCaseChosen(bool chosen) = 0;
    // While held, the window does not paint: it shows what it showed when last painted. The
    // operator's input lets it paint again at once.
    virtual void holdPaints(bool held) = 0;
    // Holds the paints until holdPaints(false), whatever the operator's input: for a screen that
    // would show what is on show half set anew. What the input changed is painted once let go.
    virtual void holdPaintsFirmly() = 0;
    // Paints what has changed in this turn of the event loop, ahead of whatever else waits in it.
    virtual void paintNow() = 0;
    // The operator is in the middle of an input on the window or of what it started (a press not
    // yet released, its question, menu or dialog), or input of theirs waits to be handled: what
    // they saw at the press stays on show.
    virtual bool operatorActing() const = 0;
};
