#include "app/consoleperiphery.h"

#include "cases/casesubsystem.h"

ConsolePeriphery::ConsolePeriphery(AppState& state, CaseSubsystem& cases,
                                   std::function<void()> mRestore_ClickZRV)
    : m_state(state), m_cases(cases), m_restore(std::move(mRestore_ClickZRV))
{
}

// The pop-up is a window of its own; it goes with the console.
ConsolePeriphery::~ConsolePeriphery()
{
    delete m_popup;
}

void ConsolePeriphery::expire_tpa()
{
    m_cases.registers.db_expire_tpa();
}

void ConsolePeriphery::showSmallPopup()
{
    (m_popup = new frmShowMessageSmall(m_state, m_cases.lists, m_layer, m_restore))->show();
}
