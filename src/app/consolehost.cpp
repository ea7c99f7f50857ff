/*
 * Builds the console window with the objects around it, and passes requests between them, the
 * tray, the cases, the messenger and the host window. Case lists must be set before loadConsole
 * does anything; until it has run, and again after unload, most requests find no window or helper
 * and are passed over. User actions travel from the window's signals to the selection and the
 * commands, while questions about the connection go out through the functions in m_host. Once
 * windows_let_go is set, the requests that arriving cases cause no longer touch the window, the
 * selection or the lone-worker tree.
 */
#include "app/consolehost.h"

#include "app/consoleperiphery.h"
#include "app/liveaudio.h"
#include "cases/casesubsystem.h"
#include "common/appstate.h"
#include "console/casecommands.h"
#include "console/casehistory.h"
#include "console/caseproperties.h"
#include "console/caseselection.h"
#include "console/ui/casepropertiesdialog.h"
#include "console/ui/consoleicons.h"
#include "console/ui/consoleops.h"
#include "console/ui/datepickers.h"
#include "console/ui/trayform.h"
#include "messenger/composeentries.h"
#include "messenger/hostmessenger.h"
#include "messenger/ui/consoleusertrees.h"
#include "messenger/ui/newmessagewindow.h"
#include "reports/ui/reportwindows.h"
#include "settings/ui/languagetranslator.h"
#include "sync/sqltestlink.h"

#include <QSoundEffect>
#include <QUrl>

#include <utility>

namespace {

// Shared by the full refresh and the lone-worker rebuild, so that both fill the tree with the same
// users.
const QString kLoneWorkerTreeCondition = QStringLiteral("WHERE profile_type = 0 OR profile_type = 2");

} // namespace

ConsoleHost::ConsoleHost(AppState& state, localdb::DataAccess& access, AlarmRequests& alarm, LiveAudio& calls,
                         HostMessenger& messenger)
    : m_state(state), m_access(access), m_alarm(alarm), m_calls(calls), m_telephony(state, calls),
      m_messenger(messenger), m_rtbMaptoBrowser(state)
{
    // Asked at the time of use, because the host window's functions are not there yet during
    // construction; until then the address is empty.
    calls.setLocalIP([this] { return localIP(); });
    // A single shot with interval 0 fires once, when control is back in the event loop, so a raise
    // asked for while cases are handled comes after them.
    m_raiseTurn.setSingleShot(true);
    m_raiseTurn.setInterval(0);
    QObject::connect(&m_raiseTurn, &QTimer::timeout, [this] {
        // Checked again here, since the window may have gone or the program may have begun to end
        // after the timer was started.
        if (m_window && !m_state.windows_let_go)
            m_windowOrder.raiseOnce(*m_window);
    });
}

ConsoleHost::~ConsoleHost() = default;

// Loads once: a second call returns while the window exists. The order of the steps matters,
// because most objects take references or pointers to those made before them. Where two need each
// other, the earlier one gets a function that looks the later one up when called.
void ConsoleHost::loadConsole()
{
    if (m_window || !m_cases)
        return;
    CaseLists& lists = m_cases->lists;
    m_sqlTest = std::make_unique<RemoteAdoTestLink>();
    m_translator = std::make_unique<LanguageTranslator>(m_state);
    // The history comes before the selection because the window's services need it, so its
    // callback tests m_selection, which is still empty at this point.
    m_history = std::make_unique<CaseHistory>(m_state, m_access, lists, [this] {
        if (m_selection)
            m_selection->caseGrid_EnterCell(CaseLists::History);
    });
    // Neither tray nor window exists yet; both are reached through functions that read the members
    // at each call, so a tray loaded later is found too.
    m_periphery = std::make_unique<ConsolePeriphery>(
        m_state, *m_cases,
        ConsolePeriphery::Neighbours{[this] {
                                         if (m_tray)
                                             m_tray->mRestore_ClickZRV();
                                     },
                                     [this] { return m_window.get(); }, m_translator.get()});
    m_window = std::make_unique<frmZRVConsole>(m_state, frmZRVConsole::Services{lists,
                                                                                m_access,
                                                                                m_alarm,
                                                                                *this,
                                                                                m_telephony,
                                                                                *this,
                                                                                m_periphery->registers(),
                                                                                m_windowOrder,
                                                                                m_messenger,
                                                                                *m_sqlTest,
                                                                                m_translator.get(),
                                                                                {},
                                                                                m_history.get()});
    m_selection = std::make_unique<CaseSelection>(m_state, m_access, lists, m_cases->responders, m_calls,
                                                  *this, *m_window);
    m_dialogActions = std::make_unique<CaseDialogActions>(m_state, m_access, m_cases->actions, lists);
    m_dialogs = std::make_unique<CaseDialogs>(m_state, *m_dialogActions, m_window.get());
    // The callback uses m_selection without a test: the selection is made above, and unload drops
    // the commands before it. The callback given to ConsoleOps below rests on the same order.
    m_commands = std::make_unique<CaseCommands>(
        m_state,
        CaseCommands::Neighbours{lists, m_cases->actions, *m_dialogActions, *m_dialogs, *this, m_telephony,
                                 m_calls, [this](int tab) { m_selection->caseGrid_EnterCell(tab); }});
    m_trees = std::make_unique<ConsoleUserTrees>(m_access, *m_window);
    m_reportWindows =
        std::make_unique<ReportWindows>(m_state, m_access, lists, *this, m_translator.get(), m_window.get());
    m_ops = std::make_unique<ConsoleOps>(
        m_state, m_access, *m_cases, *this, *m_dialogs,
        [this](int tab) { m_selection->caseGrid_EnterCell(tab); }, *m_window);
    // Connected before Form_Load, so that signals the window sends while loading already reach the
    // selection.
    connectWindow();
    m_telephony.attach(*m_window, m_translator.get(), [this] {
        if (m_selection)
            m_selection->sipCallCleared();
    });
    // The flag spans the whole of Form_Load, so the selection can tell rows entered by the load
    // from rows the operator enters.
    m_selection->setConsoleLoading(true);
    m_window->Form_Load();
    m_selection->setConsoleLoading(false);
}

void ConsoleHost::connectWindow()
{
    frmZRVConsole* window = m_window.get();
    QObject::connect(window, &frmZRVConsole::caseRowEntered, m_selection.get(),
                     &CaseSelection::caseRowChosen);
    QObject::connect(window, &frmZRVConsole::alertRowEntered, m_selection.get(),
                     &CaseSelection::alertRowChosen);
    QObject::connect(window, &frmZRVConsole::caseTabTurned, m_selection.get(), &CaseSelection::tabTurned);
    QObject::connect(window, &frmZRVConsole::operatorInputEnded, m_selection.get(),
                     &CaseSelection::operatorDone);
    QObject::connect(window, &frmZRVConsole::caseSeenAtPress, m_selection.get(), &CaseSelection::putBack);
    // Connections to the selection end with that object. The menu and command connections have the
    // window as their context instead, last as long as it does, and read m_commands at each
    // signal.
    QObject::connect(window, &frmZRVConsole::caseGridMenuRequested, window,
                     [this](int tab) { m_commands->caseGrid_MouseDown(tab); });
    QObject::connect(window, &frmZRVConsole::alertGridMenuRequested, window,
                     [this](int tab) { m_commands->alertGrid_MouseDown(tab); });
    QObject::connect(window, &frmZRVConsole::caseCommandRequested, window,
                     [this](const QString& key) { m_commands->toolbarCommand(key); });
}

bool ConsoleHost::consoleLoaded()
{
    return m_state.console_loaded;
}

void ConsoleHost::applyMaximisedOption()
{
    // A window already maximised is left as it is, even if hidden. Otherwise the state is replaced
    // as a whole, which also takes the window out of its minimised state.
    if (!m_window || m_window->isMaximized())
        return;
    m_window->setWindowState(Qt::WindowMaximized);
    m_window->setVisible(true);
}

void ConsoleHost::unload()
{
    // Users go before what they use, roughly the reverse of loadConsole: the dialogs before their
    // actions, and the window before the history and periphery it was given. The translator and
    // the SQL test link stay, to be replaced by the next load. A repeated call does nothing more,
    // and loadConsole can run again afterwards.
    m_ops.reset();
    m_tray.reset();
    m_reportWindows.reset();
    m_trees.reset();
    m_commands.reset();
    m_dialogs.reset();
    m_dialogActions.reset();
    m_selection.reset();
    m_window.reset();
    m_history.reset();
    m_periphery.reset();
}

void ConsoleHost::loadTray()
{
    if (!m_cases)
        return;
    if (!m_tray)
        m_tray = std::make_unique<FrmSysTrayZRV>(m_state, m_cases->lists, *this, systemTrayIconView());
    // Handed over on every load, so a tray that is kept gets the current window; it gets a null
    // pointer if the console has not been loaded.
    m_tray->setFSysZRV(m_window.get());
    m_tray->load();
}

void ConsoleHost::hideForSessionBounce()
{
    if (m_window) {
        // The minimised state outlasts the hiding, so a plain show later brings the window back
        // minimised.
        m_window->showMinimized();
        m_window->hide();
    }
    if (m_tray)
        m_tray->hideForSessionBounce();
}

void ConsoleHost::restoreTray()
{
    if (m_tray)
        m_tray->restoreTray();
}

void ConsoleHost::sip_set_callerId()
{
    m_telephony.sip_set_callerId();
}

void ConsoleHost::refreshLists()
{
    update_users_tree_view(QStringLiteral("tree_lw"), kLoneWorkerTreeCondition);
    update_users_tree_view(QStringLiteral("tree_assets"), QStringLiteral("WHERE profile_type = 3"));
    if (m_window)
        m_window->load_history_filters();
}

// Once the program ends from outside, what it still stores on its way out reaches the lists' models
// alone: nothing is painted, raised or selected.
bool ConsoleHost::consoleVisible()
{
    return !m_state.windows_let_go && m_window && m_window->isVisible();
}

// Each new case of a burst asks; one raise once the cases at hand are handled does for all of them,
// and a raise may wait for the display.
void ConsoleHost::bringToFront()
{
    // A timer already running is left alone. If 1,000 cases ask before the event loop turns, the
    // first request starts it and the other 999 change nothing, so the window is raised once.
    if (m_window && !m_state.windows_let_go && !m_raiseTurn.isActive())
        m_raiseTurn.start();
}

void ConsoleHost::rebuildLoneWorkerTree()
{
    if (!m_state.windows_let_go)
        update_users_tree_view(QStringLiteral("tree_lw"), kLoneWorkerTreeCondition);
}

void ConsoleHost::casesChanged()
{
    if (m_selection && !m_state.windows_let_go)
        m_selection->casesChanged();
}

void ConsoleHost::sliceHandled(bool backlogWaits)
{
    if (m_selection && !m_state.windows_let_go)
        m_selection->sliceHandled(backlogWaits);
}

MapLaunch ConsoleHost::launchMapToBrowser(const QString& messageText)
{
    // The text is turned into rich text first, and the links are then taken from what the box
    // shows.
    m_rtbMaptoBrowser.show(cls_richtext::richHighLightURLS(messageText));
    const qint16 result = m_rtbMaptoBrowser.openFirstLink(LinkTrigger::Automatic);
    // The single result code becomes three flags, for opened, opener not started and link too
    // long; any other code leaves all three false.
    return {m_rtbMaptoBrowser.links().first(), result == cls_richtext::kOpenedByDesktop,
            result == cls_richtext::kOpenerNotStarted, result == cls_richtext::kLinkTooLong};
}

void ConsoleHost::playNotifySound(const QString& file)
{
    // Made at the first sound and kept as a member, since play returns at once and a local object
    // would be destroyed before the sound was heard.
    if (!m_notifySound)
        m_notifySound = std::make_unique<QSoundEffect>();
    m_notifySound->setSource(QUrl::fromLocalFile(file));
    m_notifySound->play();
}

void ConsoleHost::process_alertdetails_tab()
{
    if (m_window)
        m_window->process_alertdetails_tab();
}

void ConsoleHost::print_case()
{
    if (m_reportWindows)
        m_reportWindows->print_case();
}

void ConsoleHost::print_case_of(int tab, const QString& caseId)
{
    if (m_reportWindows)
        m_reportWindows->print_case_of(tab, caseId);
}

void ConsoleHost::print_case_list()
{
    if (m_reportWindows)
        m_reportWindows->print_case_list();
}

void ConsoleHost::mnu_onduty_print()
{
    if (m_reportWindows)
        m_reportWindows->mnu_onduty_print();
}

void ConsoleHost::mnu_tpa_print()
{
    if (m_reportWindows)
        m_reportWindows->mnu_tpa_print();
}

void ConsoleHost::show_send_mail()
{
    if (m_reportWindows)
        m_reportWindows->show_send_mail();
}

void ConsoleHost::update_users_tree_view(const QString& treeName, const QString& condition)
{
    if (m_trees)
        m_trees->update_users_tree_view(treeName, condition);
}

void ConsoleHost::toolbar_refresh()
{
    m_messenger.toolbar_refresh();
}

void ConsoleHost::outbox_add_sent_row(const msg_record& record)
{
    m_messenger.outbox_add_sent_row(record);
}

void ConsoleHost::outbox_sort()
{
    m_messenger.outbox_sort();
}

void ConsoleHost::users_tree_popmenu(const localdb::TreeState& tree, int node, int button)
{
    m_messenger.users_tree_popmenu(tree, node, button);
}

void ConsoleHost::compose_modal(const QString& recipientText, std::function<void()> onClosed)
{
    // Without a composer the base class handles the request. onClosed is moved into one of the two
    // paths, never both.
    if (!m_compose) {
        ConsoleMessaging::compose_modal(recipientText, std::move(onClosed));
        return;
    }
    // Set on each call because the console window may have been loaded or unloaded since the last
    // one.
    m_composerWindows->setModalParent(m_window.get());
    m_compose->compose_modal(recipientText, std::move(onClosed));
}

void ConsoleHost::setComposer(ComposeEntries& entries, NewMessageWindows& windows)
{
    // Both pointers are borrowed and must be set together: compose_modal tests only the first and
    // then uses both.
    m_compose = &entries;
    m_composerWindows = &windows;
}

void ConsoleHost::draw_history(const QString& caseId, GridModel& alerts)
{
    if (m_selection)
        m_selection->draw_case_history(alerts, caseId);
}

// The hidden logo picture of the console: 720 twips square.
ReportPicture ConsoleHost::logo()
{
    // At 15 twips to the pixel, the usual 96 dpi, 720 twips are 48 pixels.
    return {QStringLiteral("imgZRV"), logoImage(48)};
}

// The same painted picture the alert lists show, at their 16-pixel size.
ReportPicture ConsoleHost::picture(const QString& iconKey)
{
    return {iconKey, consoleIcon(iconKey, m_state.log).pixmap(16).toImage()};
}

QString ConsoleHost::profileText(int index)
{
    return m_window ? m_window->profileText(index) : QString();
}

void ConsoleHost::askDateRange()
{
    frmDateRange dialog(m_state, m_translator.get(), m_window.get());
    dialog.exec();
}

QString ConsoleHost::localIP()
{
    // A function that was not set counts as no host window: the address is then empty, and the
    // three questions below answer false.
    return m_host.localIP ? m_host.localIP() : QString();
}

bool ConsoleHost::serverConnected()
{
    return m_host.serverConnected && m_host.serverConnected();
}

bool ConsoleHost::fileArriving()
{
    return m_host.fileArriving && m_host.fileArriving();
}

bool ConsoleHost::receivedWaiting()
{
    return m_host.receivedWaiting && m_host.receivedWaiting();
}

bool ConsoleHost::consoleMinimised()
{
    return m_window && m_window->isMinimized();
}

void ConsoleHost::raiseConsole(ConsoleRaise how)
{
    if (!m_window)
        return;
    // Only this value changes the window's size, and it does so before the raise; any other value
    // raises the window as it stands. Unlike bringToFront, the raise happens within the call.
    if (how == ConsoleRaise::MaximiseAndRaise)
        m_window->showMaximized();
    m_windowOrder.raiseOnce(*m_window);
}

void ConsoleHost::maximiseConsole()
{
    if (m_window)
        m_window->showMaximized();
}

void ConsoleHost::restoreConsole()
{
    if (!m_window)
        return;
    // Leaves the maximised state as well as the minimised one, so the window returns at its normal
    // size.
    m_window->showNormal();
    m_windowOrder.raiseOnce(*m_window);
}

void ConsoleHost::minimiseConsole()
{
    if (m_window)
        m_window->showMinimized();
}

void ConsoleHost::showSmallPopup()
{
    if (m_periphery)
        m_periphery->showSmallPopup();
}

// The exit's stop is the last request: alerts received and still waiting their turn, stored
// now, come before it.
void ConsoleHost::stopAlarmPlayer()
{
    if (m_host.handleReceived)
        m_host.handleReceived();
    if (m_host.system)
        m_host.system->stopAlarmPlayer();
}

void ConsoleHost::unloadHostWindow()
{
    if (m_host.unloadHostWindow)
        m_host.unloadHostWindow();
}

// exit_requested is set, so the window lets itself be closed.
void ConsoleHost::unloadConsole()
{
    // Closing leaves m_window set; the window object itself is destroyed in unload.
    if (m_window)
        m_window->close();
}

void ConsoleHost::quit()
{
    if (m_host.system)
        m_host.system->quit();
}
