/*
 * Builds the operator-message, compose and locate commands from the case subsystem's parts, then
 * the controls that call them; m_controls is declared last, so the three objects it refers to
 * outlive it.
 */
#include "console/ui/consoleops.h"

#include "cases/casesubsystem.h"

ConsoleOps::ConsoleOps(AppState& state, localdb::DataAccess& access, CaseSubsystem& cases,
                       ConsoleMessaging& messaging, CaseDialogOpener& dialogs,
                       std::function<void(int tab)> caseGrid_EnterCell, QWidget& window)
    : m_messages(state, {access, cases.lists, cases.outgoing, messaging, dialogs}),
      m_compose(state,
                {access, cases.store, cases.lists, cases.outgoing, messaging, std::move(caseGrid_EnterCell)}),
      m_locate(state, {access, cases.actions, cases.outgoing, messaging}),
      m_controls(window, m_messages, m_compose, m_locate)
{
}
