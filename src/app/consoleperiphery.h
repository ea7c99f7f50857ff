#pragma once

#include "console/consoleservices.h"
#include "console/ui/alertwindows.h"

#include <QPointer>

#include <functional>

struct AppState;
struct CaseSubsystem;

// The console's neighbours around the registers and the red cases: the minute timer's expiry,
// and the small "ALERTS ACTIVE" pop-up that the tray opens in place of the console.
class ConsolePeriphery final : public ConsoleRegisters
{
public:
    // mRestore_ClickZRV brings the console up the way the tray does.
    ConsolePeriphery(AppState& state, CaseSubsystem& cases, std::function<void()> mRestore_ClickZRV);
    ~ConsolePeriphery() override;

    void expire_tpa() override;
    // Loaded and shown without waiting; the tray opens no second one while it is open.
    void showSmallPopup();

private:
    AppState& m_state;
    CaseSubsystem& m_cases;
    std::function<void()> m_restore;
    DesktopWindowLayer m_layer;
    QPointer<frmShowMessageSmall> m_popup;
};
