/*
 * Turns toolbar keys, menu clicks and right clicks on the grids into actions on one case. The
 * entry points read the case into an AskedCase, or just its id for a note, before any menu or
 * question appears, and pass that copy on, so later selection changes do not redirect the command.
 * Take and decline share sendOwnership, which asks and then sends; closing, properties and notes
 * fill a CaseDialogContent and hand it to the dialog opener. Because events run while the operator
 * decides, the case is looked up again after menus and after the ownership and close questions,
 * and tellCaseLeft reports one that has left.
 */
#include "console/casecommands.h"

#include "cases/caseactions.h"
#include "cases/caselists.h"
#include "cases/gridmodel.h"
#include "cases/services.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/popupmenu.h"
#include "common/prompt.h"
#include "common/shownpart.h"
#include "console/caseproperties.h"
#include "console/consoleservices.h"
#include "console/gridloadinghold.h"
#include "localdb/dataaccess.h"
#include "messages/codes.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

namespace {

// The one c_type for which closeDialogFinished ends a call.
constexpr qint16 kSipCall = 3;

const QString kConfirmTitle = QStringLiteral("Confirm Action");

// The item is held as an int because CaseCommands::Item is private and cannot be named out here;
// caseMenu casts it back. Captions are read as Latin-1.
struct MenuEntry
{
    const char* caption;
    // The command, or none for the separator.
    std::optional<int> item;
};

QString productTitle()
{
    return QLatin1String(product::kProductName);
}

} // namespace

void tellCaseLeft(AppState& state, const char* procedure, const QString& caseId)
{
    // Both values go into one arg() call, so a percent sequence inside the first is not taken as a
    // place for the second.
    state.log->Writelog(QStringLiteral("%1() Case %2 has left its list, nothing done")
                            .arg(QLatin1String(procedure), cutForLog(caseId)));
    state.prompt->inform(Prompt::Icon::Information, productTitle(),
                         QStringLiteral("This case has been closed or moved to another list meanwhile, "
                                        "nothing was done: ") +
                             shownText(caseId));
}

// The neighbours are held by reference and must outlive this object. caseGrid_EnterCell may be
// empty; the menu handlers test it before calling.
CaseCommands::CaseCommands(AppState& state, Neighbours neighbours)
    : m_state(state), m_n(std::move(neighbours))
{
}

// The history grid is kept apart from the numbered case grids, hence the second test. Other tabs
// give nullptr, which callers must check for.
GridModel* CaseCommands::caseGridOf(int tab)
{
    if (tab >= 0 && tab < CaseLists::kCaseTabs)
        return &m_n.lists.caseGrid(tab);
    if (tab == CaseLists::History)
        return &m_n.lists.historyCases();
    return nullptr;
}

GridModel* CaseCommands::alertGridOf(int tab)
{
    if (tab >= 0 && tab < CaseLists::kCaseTabs)
        return &m_n.lists.alertGrid(tab);
    if (tab == CaseLists::History)
        return &m_n.lists.historyAlerts();
    return nullptr;
}

// Reading a row moves no current cell, so no row-selection handler runs for it.
CaseCommands::AskedCase CaseCommands::caseOf(int tab)
{
    const GridModel* grid = caseGridOf(tab);
    const int row = grid ? grid->currentRow() : -1;
    // A tab without a grid gives row -1, so the first test stops before the null grid is used. The
    // result then still names the tab but has an empty id, which the commands take as no case.
    if (row < 0 || row >= grid->entries())
        return {tab, {}, {}};
    // Column 1 supplies the name that goes into the ownership message and the close dialog.
    return {tab, grid->cell(row, 1), grid->caseId(row)};
}

// The case on show is the one current in the list of the tab on show.
CaseCommands::AskedCase CaseCommands::caseOnShow()
{
    return caseOf(m_n.lists.currentTab());
}

QString CaseCommands::alertRowCase(const GridModel& alerts)
{
    // Held until the return value has been built, so it covers both the row lookup and the id read
    // from it. It does not extend to the menu or dialog that follows.
    GridLoadingHold loading(m_state);
    const int row = alerts.currentRow();
    return (row >= 0 && row < alerts.entries()) ? alerts.caseId(row) : QString();
}

bool CaseCommands::confirmed(const QString& question)
{
    return m_state.prompt->ask(Prompt::Icon::Question, kConfirmTitle, question, Prompt::Buttons::YesNo) ==
           Prompt::Answer::Yes;
}

// True means the key was recognised, not that anything was done: a command the operator declines,
// or one without a case, still returns true.
bool CaseCommands::toolbarCommand(const QString& key)
{
    if (key == QLatin1String("case_deal"))
        mnu_open_cases_takeownership_Click();
    else if (key == QLatin1String("case_ignore"))
        mnu_open_cases_declineownership_Click();
    else if (key == QLatin1String("case_close"))
        mnu_open_cases_close_Click();
    else if (key == QLatin1String("case_props"))
        mnu_case_properties_Click();
    else
        return false;
    return true;
}

void CaseCommands::sendOwnership(const AskedCase& asked, const Ownership& ownership, bool holdGridLoading)
{
    // Optional so that one function serves both commands: when wanted, the hold lasts through the
    // question and the send, until the function returns.
    std::optional<GridLoadingHold> loading;
    if (holdGridLoading)
        loading.emplace(m_state);
    // The toolbar can get here from any tab, so managed and history cases are dropped silently
    // before a question is asked.
    if (asked.caseId.isEmpty() ||
        (asked.tab != CaseLists::RedOpen && asked.tab != CaseLists::Amber && asked.tab != CaseLists::White))
        return;
    // Only while the case still waits in the list it was read from: the server may have closed it
    // or given it to someone while a menu was up, and again while the question is.
    const auto waiting = [&] {
        if (!leftItsList(asked))
            return true;
        tellCaseLeft(m_state, ownership.procedure, asked.caseId);
        return false;
    };
    // The first check avoids a question about a case already gone, the second catches one that
    // left while the question was up. Evaluation stops at the first failure, so the operator is
    // told at most once, and answering No ends it without a message.
    if (!waiting() || !confirmed(ownership.question) || !waiting())
        return;
    // Both flags are raised after the question, so they are up during the send and not while the
    // operator is deciding.
    m_state.case_action_busy = true;
    m_state.skip_outbox_write = true;
    // With account op1, case C7 and name Unit 4, taking sends "op1 is dealing with case:C7, for
    // Unit 4"; declining sends "op1 is not dealing with case:C7, for asset Unit 4".
    m_n.actions.send_case_action(asked.caseId, ownership.mediaType,
                                 localdb::trimSpaces(m_state.lUser.account_name) + ownership.doing +
                                     asked.caseId + ownership.forName + asked.name);
    m_state.case_action_busy = false;
    m_state.skip_outbox_write = false;
}

// False also for an empty id and for the history tab, which have no open list to leave, so false
// alone does not prove that the case is still waiting.
bool CaseCommands::leftItsList(const AskedCase& asked)
{
    return !asked.caseId.isEmpty() && asked.tab >= 0 && asked.tab < CaseLists::kCaseTabs &&
           m_n.lists.caseGrid(asked.tab).findCase(asked.caseId) < 0;
}

void CaseCommands::takeOwnership(const AskedCase& asked)
{
    sendOwnership(asked,
                  {MEDIA_TAKE_OWNERSHIP, "mnu_open_cases_takeownership_Click",
                   QStringLiteral("Are you sure you  want to deal with this case ?"),
                   QStringLiteral(" is dealing with case:"), QStringLiteral(", for ")},
                  true);
}

// Takes the same path as taking ownership, but without holding the grid loading.
void CaseCommands::declineOwnership(const AskedCase& asked)
{
    sendOwnership(asked,
                  {MEDIA_DECLINE_OWNERSHIP, "mnu_open_cases_declineownership_Click",
                   QStringLiteral("Are you sure you do not want to deal with this case ?"),
                   QStringLiteral(" is not dealing with case:"), QStringLiteral(", for asset ")},
                  false);
}

void CaseCommands::mnu_open_cases_takeownership_Click()
{
    takeOwnership(caseOnShow());
}

void CaseCommands::mnu_open_cases_declineownership_Click()
{
    declineOwnership(caseOnShow());
}

void CaseCommands::mnu_open_cases_close_Click()
{
    closeCase(caseOnShow());
}

void CaseCommands::closeCase(const AskedCase& asked)
{
    // Wider than the test for ownership: a managed red case can be closed as well. History cases
    // cannot.
    if (asked.tab < 0 || asked.tab >= CaseLists::kCaseTabs || asked.caseId.isEmpty())
        return;
    if (!confirmed(QStringLiteral("Are you sure you want to close this case ?")))
        return;
    // Asks whether the case is gone, not whether it left its list: one that has just moved, say
    // from open to managed, can still be closed.
    if (m_n.lists.caseGone(asked.tab, asked.caseId)) {
        tellCaseLeft(m_state, "mnu_open_cases_close_Click", asked.caseId);
        return;
    }
    CaseDialogContent content;
    content.panel = CaseDialogContent::Panel::Close;
    content.caption = QStringLiteral("Close Case");
    content.caseId = asked.caseId;
    content.assetName = asked.name;
    // Both red lists get the red picture and amber its own; a white case leaves the key unset.
    if (asked.tab != CaseLists::White)
        content.pictureKey = get_alert_type_name(asked.tab == CaseLists::Amber ? ALERT_AMBER : ALERT_RED);
    // The callback runs when the dialog finishes, by which time the caller's AskedCase may no
    // longer exist, so it carries its own copy of the id. It also captures this, so this object
    // must outlive the dialog.
    const QString caseId = asked.caseId;
    m_n.dialogs.openClose(content, [this, caseId](bool done) { closeDialogFinished(caseId, done); });
}

void CaseCommands::closeDialogFinished(const QString& caseId, bool confirmed)
{
    // A cancelled close leaves the call alone: the case is still open.
    if (!confirmed || m_state.sip_disabled)
        return;
    // Read when the dialog has finished, not when it opened: the live call may by then belong to
    // another case, and the id test below leaves that one running.
    const live_call& call = m_state.LW_LIVECALL;
    if (call.c_type != kSipCall || call.case_id != caseId)
        return;
    m_n.telephony.remote_terminate_call(call);
    m_n.calls.stop_audio_stream();
}

void CaseCommands::mnu_case_properties_Click()
{
    showProperties(caseOnShow());
}

// Looks the case up by id without checking any list, so it serves history cases too. No case on
// show means a silent return.
void CaseCommands::showProperties(const AskedCase& asked)
{
    const QString& caseId = asked.caseId;
    if (caseId.isEmpty())
        return;
    std::optional<CaseDialogContent> content;
    try {
        content = m_n.dialogActions.read_case_properties(caseId);
    } catch (const std::exception& e) {
        // Not a missing case: the operator is told the case could not be read.
        m_state.log->Writelog(QLatin1String("mnu_case_properties_Click() error - ") +
                              QString::fromUtf8(e.what()));
        m_state.prompt->inform(Prompt::Icon::Critical, productTitle(),
                               QStringLiteral("Case Details could not be read, ") + shownText(caseId));
        return;
    }
    // The read itself worked but found no such case, which is told apart from the failed read
    // above by its text and icon.
    if (!content) {
        m_state.prompt->inform(Prompt::Icon::None, productTitle(),
                               QStringLiteral("Failed to locate Case Details, ") + shownText(caseId));
        return;
    }
    m_n.dialogs.openModeless(*content);
}

void CaseCommands::mnu_open_cases_print_list_Click()
{
    m_n.reports.print_case_list();
}

void CaseCommands::mnu_open_cases_alerts_add_case_note_Click()
{
    GridModel* alerts = alertGridOf(m_n.lists.currentTab());
    // An empty grid does nothing. A grid with rows but none current goes on with an empty id, and
    // openCaseNote then tells the operator.
    if (alerts && alerts->entries() > 0)
        open_case_note_dialog(*alerts);
}

void CaseCommands::open_case_note_dialog(GridModel& alerts)
{
    openCaseNote(alertRowCase(alerts), m_state.appSettings.selected_case.alert_type);
}

void CaseCommands::openCaseNote(const QString& caseId, qint16 selectedAlertType)
{
    if (caseId.isEmpty()) {
        m_state.prompt->inform(Prompt::Icon::Information, productTitle(),
                               QStringLiteral("Case ID not found in alert message. Cannot Reply."));
        return;
    }
    CaseDialogContent content;
    content.panel = CaseDialogContent::Panel::Reply;
    content.caption = QStringLiteral("Reply");
    content.caseId = caseId;
    // Anything other than red shows the amber picture, white included.
    content.pictureKey = get_alert_type_name(selectedAlertType == ALERT_RED ? ALERT_RED : ALERT_AMBER);
    m_n.dialogs.openModeless(content);
}

// The menu positions, the entries array and the items vector share one index, separator included:
// position 3 is the separator, so a choice of 4 is Case properties. An entry added or moved in the
// array shifts the rest with it.
void CaseCommands::caseMenu(int tab, std::initializer_list<Item> disabled)
{
    GridModel* grid = caseGridOf(tab);
    if (!grid || grid->entries() == 0)
        return;
    static const std::array<MenuEntry, 7> entries = {{
        {"I am dealing with this case", int(Item::Take)},
        {"I am NOT dealing with this case", int(Item::Decline)},
        {"Close This Case", int(Item::Close)},
        {"", std::nullopt},
        {"Case properties", int(Item::Properties)},
        {"Print Case", int(Item::Print)},
        {"Print List of Cases", int(Item::PrintList)},
    }};
    // With no case row current (its case closed, say), the case's own items have no case. The
    // items are about the case current as the menu opens, whatever comes on show while it is up.
    const AskedCase asked = caseOf(tab);
    const bool noCase = grid->currentRow() < 0;
    const auto isOff = [&](Item item) {
        // The list can be printed without a current case, so it stays enabled when the others are
        // switched off for want of one.
        return std::find(disabled.begin(), disabled.end(), item) != disabled.end() ||
               (noCase && item != Item::PrintList);
    };
    std::vector<PopupMenu::Item> items;
    // The separator has no command and is passed as enabled; testing for the command first also
    // keeps the empty optional from being read.
    for (const MenuEntry& e : entries)
        items.push_back({QLatin1String(e.caption), !e.item || !isOff(Item(*e.item)), false});
    const int chosen = m_state.popup_menu->popup(QStringLiteral("mnu_open_cases"), items);
    // The range is tested before the choice is used as an index. The separator counts as enabled,
    // so it takes the missing command to rule it out here.
    if (chosen < 0 || chosen >= int(entries.size()) || !entries[size_t(chosen)].item ||
        !items[size_t(chosen)].enabled) {
        // The menu may have ended because its case left: the tray, putting its icon back as the
        // last unmanaged red case goes, closes any open menu.
        if (leftItsList(asked))
            tellCaseLeft(m_state, "mnu_open_cases", asked.caseId);
        return;
    }
    const Item item = Item(*entries[size_t(chosen)].item);
    // Checked again because the case may have gone while the menu was open. Printing the list
    // concerns no single case and skips this; take and decline go on to their stricter check in
    // sendOwnership.
    if (item != Item::PrintList && m_n.lists.caseGone(asked.tab, asked.caseId)) {
        tellCaseLeft(m_state, "mnu_open_cases", asked.caseId);
        return;
    }
    switch (item) {
    case Item::Take:
        takeOwnership(asked);
        break;
    case Item::Decline:
        declineOwnership(asked);
        break;
    case Item::Close:
        closeCase(asked);
        break;
    case Item::Properties:
        showProperties(asked);
        break;
    case Item::Print:
        m_n.reports.print_case_of(asked.tab, asked.caseId);
        break;
    case Item::PrintList:
        mnu_open_cases_print_list_Click();
        break;
    }
}

void CaseCommands::grid_opencases_MouseDown()
{
    caseMenu(CaseLists::RedOpen, {});
}

void CaseCommands::grid_managedcases_MouseDown()
{
    caseMenu(CaseLists::RedManaged, {Item::Take, Item::Decline});
}

void CaseCommands::grid_opencases_amber_MouseDown()
{
    // caseMenu returns nothing to show that it found an empty grid, so the test is repeated here;
    // without it the selection handler and the audio would run with no amber case.
    if (m_n.lists.caseGrid(CaseLists::Amber).entries() == 0)
        return;
    caseMenu(CaseLists::Amber, {});
    // With or without a choice, the amber case is selected again and its live call played.
    if (m_n.caseGrid_EnterCell)
        m_n.caseGrid_EnterCell(CaseLists::Amber);
    m_n.calls.play_audio_stream();
}

void CaseCommands::grid_opencases_white_MouseDown()
{
    if (m_n.lists.caseGrid(CaseLists::White).entries() == 0)
        return;
    caseMenu(CaseLists::White, {});
    // Selects the white case again as for amber, but starts no audio.
    if (m_n.caseGrid_EnterCell)
        m_n.caseGrid_EnterCell(CaseLists::White);
}

void CaseCommands::grid_historycases_MouseDown()
{
    caseMenu(CaseLists::History, {Item::Close, Item::Take, Item::Decline});
}

void CaseCommands::caseGrid_MouseDown(int tab)
{
    switch (tab) {
    case CaseLists::RedOpen:
        grid_opencases_MouseDown();
        break;
    case CaseLists::RedManaged:
        grid_managedcases_MouseDown();
        break;
    case CaseLists::Amber:
        grid_opencases_amber_MouseDown();
        break;
    case CaseLists::White:
        grid_opencases_white_MouseDown();
        break;
    case CaseLists::History:
        grid_historycases_MouseDown();
        break;
    default:
        break;
    }
}

void CaseCommands::alertGrid_MouseDown(int tab)
{
    GridModel* alerts = alertGridOf(tab);
    if (!alerts)
        return;
    // The note is for the alert row current as the menu opens.
    const bool rows = alerts->entries() > 0;
    const QString caseId = alertRowCase(*alerts);
    // Copied now, since another case may become the selected one while the menu is up and the
    // note's picture must match the row it was opened on.
    const qint16 alertType = m_state.appSettings.selected_case.alert_type;
    const int chosen = m_state.popup_menu->popup(QStringLiteral("mnu_open_cases_alerts"),
                                                 {{QStringLiteral("Add a case note"), true, false}});
    if (chosen == 0 && rows)
        openCaseNote(caseId, alertType);
}

void CaseCommands::grid_opencases_alerts_MouseDown()
{
    alertGrid_MouseDown(CaseLists::RedOpen);
}

void CaseCommands::grid_managedcases_alerts_MouseDown()
{
    alertGrid_MouseDown(CaseLists::RedManaged);
}

void CaseCommands::grid_opencases_alerts_amber_MouseDown()
{
    alertGrid_MouseDown(CaseLists::Amber);
}

void CaseCommands::grid_opencases_alerts_white_MouseDown()
{
    alertGrid_MouseDown(CaseLists::White);
}

// Notes can be added to history cases too, although their case menu has take, decline and close
// switched off.
void CaseCommands::grid_historycases_alerts_MouseDown()
{
    alertGrid_MouseDown(CaseLists::History);
}
