#pragma once

#include <QIcon>
#include <QStringList>

class EventLog;

// The console's pictures by key: the alert, media-type and responder keys that its grids name,
// the buttons of its two toolbars, the history's quick ranges ("history_today", "history_7",
// "history_14", "history_21", "history_28", "history_all"), the push-to-talk lights ("ptt_green",
// "ptt_red", "ptt_grey"), and the hidden host window's toolbar buttons with the pictures its Logon
// button changes to ("app_logout", "Connect", "Disconnect", "lt"). A key without a picture gives
// an empty icon and one log line for that key in the life of the process; the empty key asks for
// no picture and is not logged. Pictures are painted once and kept; call from the GUI thread only.
QIcon consoleIcon(const QString& key, EventLog* log);

// Every key consoleIcon paints.
QStringList consoleIconKeys();
