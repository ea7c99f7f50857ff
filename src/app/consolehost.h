#pragma once

#include "app/siptelephony.h"
#include "cases/services.h"
#include "connection/hostservices.h"
#include "console/consoleservices.h"
#include "console/richtextbox.h"
#include "console/ui/consolewindow.h"
#include "console/ui/trayform.h"
#include "reports/reportconsole.h"
#include "settings/hotsettings.h"

#include <QTimer>

#include <functional>
#include <memory>

struct AppState;
struct CaseSubsystem;
class CaseCommands;
class CaseHistory;
class CaseDialogActions;
class CaseDialogs;
class CaseSelection;
class ComposeEntries;
class ConsoleOps;
class ConsolePeriphery;
class ConsoleUserTrees;
class FrmSysTrayZRV;
class HostMessenger;
class LanguageTranslator;
class LiveAudio;
class NewMessageWindows;
class ReportWindows;
class QSoundEffect;
class RemoteAdoTestLink;

namespace localdb {
class DataAccess;
}

// What the console's tray reaches of the host window and the process.
struct ConsoleHostWindow
{
    std::function<bool()> serverConnected;
    std::function<bool()> fileArriving;
    std::function<void()> unloadHostWindow;
    // What the host window received and has not handled yet is handled now.
    std::function<void()> handleReceived;
    std::function<QString()> localIP;
    SystemControl* system = nullptr;
    // Packets received wait to be handled.
    std::function<bool()> receivedWaiting;
};

// The alert console as the rest of the program reaches it: the host window loads it, the
// message handler brings it up and shows messages in it, the settings dialog re-applies its
// tabs. It owns the console window from its load on, with the case selection, the case
// commands and their dialog, the tray icon, the reports and the user trees, and stands in for
// the neighbours the window needs before those exist.
class ConsoleHost final : public ConsoleLoader,
                          public ConsoleHooks,
                          public ConsoleTabs,
                          public ConsoleReports,
                          public ConsoleMessaging,
                          public ReportConsole,
                          public TrayHost
{
public:
    ConsoleHost(AppState& state, localdb::DataAccess& access, AlarmRequests& alarm, LiveAudio& calls,
                HostMessenger& messenger);
    ~ConsoleHost() override;

    // The case logic the window shows and acts through; set once, before the console loads.
    void setCases(CaseSubsystem& cases) { m_cases = &cases; }
    // The host window's side, set once the session exists.
    void setHostWindow(ConsoleHostWindow host) { m_host = std::move(host); }
    frmZRVConsole* window() const { return m_window.get(); }
    FrmSysTrayZRV* tray() const { return m_tray.get(); }
    CaseSelection* selection() const { return m_selection.get(); }
    // The window goes before the case lists whose models it shows.
    void unload();

    // ConsoleLoader
    void loadConsole() override;
    bool consoleLoaded() override;
    // Maximised and shown; the tick that asks goes on without waiting for the window.
    void applyMaximisedOption() override;
    void sip_set_callerId() override;
    void refreshLists() override;
    void loadTray() override;
    void hideForSessionBounce() override;
    void restoreTray() override;
    void sliceHandled(bool backlogWaits) override;

    // ConsoleHooks
    bool consoleVisible() override;
    void bringToFront() override;
    void rebuildLoneWorkerTree() override;
    void casesChanged() override;
    MapLaunch launchMapToBrowser(const QString& messageText) override;
    void playNotifySound(const QString& file) override;

    // ConsoleTabs
    void process_alertdetails_tab() override;

    // ConsoleReports, through the report windows
    void print_case() override;
    void print_case_of(int tab, const QString& caseId) override;
    void print_case_list() override;
    void mnu_onduty_print() override;
    void mnu_tpa_print() override;
    void show_send_mail() override;

    // ConsoleMessaging, through the user trees and the host window's messaging side
    void update_users_tree_view(const QString& treeName, const QString& condition) override;
    void toolbar_refresh() override;
    void outbox_add_sent_row(const msg_record& record) override;
    void outbox_sort() override;
    void users_tree_popmenu(const localdb::TreeState& tree, int node, int button) override;
    void compose_modal(const QString& recipientText, std::function<void()> onClosed) override;
    // The composer the console's modal compose opens, its windows belonging to the console.
    void setComposer(ComposeEntries& entries, NewMessageWindows& windows);

    // ReportConsole
    void draw_history(const QString& caseId, GridModel& alerts) override;
    ReportPicture logo() override;
    ReportPicture picture(const QString& iconKey) override;
    QString profileText(int index) override;
    // The date-range dialog, modal.
    void askDateRange() override;
    QString localIP() override;

    // TrayHost
    bool serverConnected() override;
    bool fileArriving() override;
    bool consoleMinimised() override;
    bool receivedWaiting() override;
    void raiseConsole(ConsoleRaise how) override;
    void maximiseConsole() override;
    void restoreConsole() override;
    void minimiseConsole() override;
    void showSmallPopup() override;
    void stopAlarmPlayer() override;
    void unloadHostWindow() override;
    void unloadConsole() override;
    void quit() override;

private:
    void connectWindow();

    AppState& m_state;
    localdb::DataAccess& m_access;
    AlarmRequests& m_alarm;
    CallRegister& m_calls;
    CaseSubsystem* m_cases = nullptr;
    ConsoleHostWindow m_host;
    SipTelephony m_telephony;
    // Until their subsystems land, these do nothing but log their first call.
    HostMessenger& m_messenger;
    ComposeEntries* m_compose = nullptr;
    NewMessageWindows* m_composerWindows = nullptr;
    DesktopWindowOrder m_windowOrder;
    // A raise of the console waits for its turn of the event loop.
    QTimer m_raiseTurn;
    std::unique_ptr<RemoteAdoTestLink> m_sqlTest;
    std::unique_ptr<LanguageTranslator> m_translator;
    std::unique_ptr<QSoundEffect> m_notifySound;
    // The console's hidden map box: its own links, so a map launch never changes what the
    // pointer finds in the message view. It lives before the window and works without it.
    RichTextBox m_rtbMaptoBrowser;
    // The history search outlives the window that shows it.
    std::unique_ptr<CaseHistory> m_history;
    std::unique_ptr<frmZRVConsole> m_window;
    std::unique_ptr<CaseSelection> m_selection;
    std::unique_ptr<CaseDialogActions> m_dialogActions;
    std::unique_ptr<CaseDialogs> m_dialogs;
    std::unique_ptr<CaseCommands> m_commands;
    std::unique_ptr<ConsoleUserTrees> m_trees;
    std::unique_ptr<ReportWindows> m_reportWindows;
    std::unique_ptr<FrmSysTrayZRV> m_tray;
    // Operator messages, compose and SMS, locate.
    std::unique_ptr<ConsoleOps> m_ops;
    // The registers' viewers and expiry.
    std::unique_ptr<ConsolePeriphery> m_periphery;
};
