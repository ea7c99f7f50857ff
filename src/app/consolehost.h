#pragma once

#include "cases/services.h"
#include "connection/hostservices.h"
#include "console/consoleservices.h"
#include "console/ui/consolewindow.h"
#include "settings/hotsettings.h"

#include <memory>

struct AppState;
class CaseLists;
class LanguageTranslator;
class QSoundEffect;
class RemoteAdoTestLink;

namespace localdb {
class DataAccess;
}

// The host window's menus as the settings dialog sets them; the messaging window that owns
// them has not been built, so the ticks go nowhere.
class NoHostMenus final : public HostMenus
{
public:
    void set_menu_tick(Item, bool) override {}
    void set_idle_time_tick(int) override {}
    void set_select_audio_caption(int, const QString&) override {}
};

// The alert console as the rest of the program reaches it: the host window loads it, the
// message handler brings it up and shows messages in it, the settings dialog re-applies its
// tabs. It owns the console window from its load on.
class ConsoleHost final : public ConsoleLoader, public ConsoleHooks, public ConsoleTabs
{
public:
    ConsoleHost(AppState& state, localdb::DataAccess& access, AlarmRequests& alarm);
    ~ConsoleHost() override;

    // The case lists the window shows; set once, before the console loads.
    void setLists(CaseLists& lists) { m_lists = &lists; }
    frmZRVConsole* window() const { return m_window.get(); }
    // The window goes before the case lists whose models it shows.
    void unload();

    // ConsoleLoader
    void loadConsole() override;
    bool consoleLoaded() override;
    // Maximised and shown; the tick that asks goes on without waiting for the window.
    void applyMaximisedOption() override;
    void sip_set_callerId() override;
    void refreshLists() override;

    // ConsoleHooks
    bool consoleVisible() override;
    void bringToFront() override;
    void rebuildLoneWorkerTree() override;
    void clearCaseDetails() override;
    void showCaseMessage(int row) override;
    void openUrl(const QUrl& url) override;
    void playNotifySound(const QString& file) override;

    // ConsoleTabs
    void process_alertdetails_tab() override;

private:
    AppState& m_state;
    localdb::DataAccess& m_access;
    AlarmRequests& m_alarm;
    CaseLists* m_lists = nullptr;
    // Until their subsystems land, these do nothing but log their first call.
    ConsoleReports m_reports;
    ConsoleTelephony m_telephony;
    ConsoleMessaging m_messaging;
    ConsoleRegisters m_registers;
    NoHostMenus m_menus;
    DesktopWindowOrder m_windowOrder;
    std::unique_ptr<RemoteAdoTestLink> m_sqlTest;
    std::unique_ptr<LanguageTranslator> m_translator;
    std::unique_ptr<QSoundEffect> m_notifySound;
    std::unique_ptr<frmZRVConsole> m_window;
};
