#pragma once

class QWidget;

// Sets the console's "Auto Logoff" (key "idlemode") and "No Auto Popup" (key "autopopup")
// toolbar buttons, as the host window's toolbar refresh does after its own buttons; false when
// there is no console window to set.
bool setConsoleOptionButtons(QWidget* console, bool idlemode, bool autopopup);
