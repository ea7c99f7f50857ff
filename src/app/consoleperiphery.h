#pragma once

#include "console/ui/alertwindows.h"
#include "console/ui/registerviewers.h"

#include <QPointer>

#include <functional>

struct AppState;
struct CaseSubsystem;
class FormTranslator;

// The console's neighbours around the registers and the red cases: the register viewers with
// the minute timer's expiry, and the small "ALERTS ACTIVE" pop-up that the tray opens in place
// of the console.
class ConsolePeriphery final
{
public:
    struct Neighbours
    {
        // Brings the console up the way the tray does.
        std::function<void()> mRestore_ClickZRV;
        // The console window, which the viewers let to the top while red cases wait.
        std::function<QWidget*()> console;
        FormTranslator* translator = nullptr;
    };

    ConsolePeriphery(AppState& state, CaseSubsystem& cases, Neighbours neighbours);
    ~ConsolePeriphery();

    RegisterViewers& registers() { return m_viewers; }
    // Loaded and shown without waiting; the tray opens no second one while it is open.
    void showSmallPopup();

private:
    AppState& m_state;
    CaseSubsystem& m_cases;
    std::function<void()> m_restore;
    DesktopWindowLayer m_layer;
    RegisterViewers m_viewers;
    QPointer<frmShowMessageSmall> m_popup;
};
