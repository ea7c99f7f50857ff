#include "app/consoleperiphery.h"

#include "cases/casesubsystem.h"

ConsolePeriphery::ConsolePeriphery(AppState& state, CaseSubsystem& cases, Neighbours neighbours)
    : m_state(state), m_cases(cases), m_restore(std::move(neighbours.mRestore_ClickZRV)),
      m_viewers(state, cases.registers, cases.lists, m_layer, std::move(neighbours.console),
                neighbours.translator)
{
}

// The pop-up is a window of its own; it goes with the console.
ConsolePeriphery::~ConsolePeriphery()
{
    delete m_popup;
}

void ConsolePeriphery::showSmallPopup()
{
    (m_popup = new frmShowMessageSmall(m_state, m_cases.lists, m_layer, m_restore))->show();
}
