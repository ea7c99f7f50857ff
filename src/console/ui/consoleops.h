#pragma once

#include "console/consolecompose.h"
#include "console/locatecommands.h"
#include "console/operatormessages.h"
#include "console/ui/consoleopscontrols.h"

#include <functional>

struct AppState;
struct CaseSubsystem;
class CaseDialogOpener;
class ConsoleMessaging;
class QWidget;

namespace localdb {
class DataAccess;
}

// The console's operator messages, its compose and SMS to the people of a case, and its locate
// commands, with the window's controls that run them. It lives while the console window does.
class ConsoleOps
{
public:
    ConsoleOps(AppState& state, localdb::DataAccess& access, CaseSubsystem& cases,
               ConsoleMessaging& messaging, CaseDialogOpener& dialogs,
               std::function<void(int tab)> caseGrid_EnterCell, QWidget& window);

private:
    OperatorMessages m_messages;
    ConsoleCompose m_compose;
    LocateCommands m_locate;
    ConsoleOpsControls m_controls;
};
