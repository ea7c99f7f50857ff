#include "app/consoleperiphery.h"

#include "cases/casesubsystem.h"

ConsolePeriphery::ConsolePeriphery(CaseSubsystem& cases) : m_cases(cases) {}

ConsolePeriphery::~ConsolePeriphery() = default;

void ConsolePeriphery::expire_tpa()
{
    m_cases.registers.db_expire_tpa();
}
