#pragma once

#include "console/consoleservices.h"

struct CaseSubsystem;

// The console's neighbours around the registers: the minute timer's expiry.
class ConsolePeriphery final : public ConsoleRegisters
{
public:
    explicit ConsolePeriphery(CaseSubsystem& cases);
    ~ConsolePeriphery() override;

    void expire_tpa() override;

private:
    CaseSubsystem& m_cases;
};
