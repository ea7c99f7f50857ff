/*
 * Builds the operator's main window and keeps it in step with the shared AppState. The constructor
 * creates the controls, menus and timers, and Form_Load then fills them once and starts the
 * timers. Clicks, row changes and tab turns either go out as signals or go straight to the
 * services passed in. Sizes are computed in twips by console_layout from m_geometry, and
 * applyGeometry stores the result back and moves the controls. While lists load, repainting can be
 * held: event() swallows the paint request and a later release or operator input lets it through.
 */
#include "console/ui/consolewindow.h"

#include "cases/caselists.h"
#include "cases/services.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "console/awareness.h"
#include "console/casecommands.h"
#include "console/casehistory.h"
#include "console/consoleservices.h"
#include "console/ui/consolealertdetailstab.h"
#include "console/ui/consoledetailsframe.h"
#include "console/ui/consolefont.h"
#include "console/ui/consolehistorytab.h"
#include "console/ui/consoleicons.h"
#include "console/ui/consolemediapanel.h"
#include "console/ui/consoletoolbars.h"
#include "console/ui/gridtableview.h"
#include "console/ui/mediaplayer.h"
#include "console/ui/skiponfailure.h"
#include "gridview/gridpicturedelegate.h"
#include "gridview/gridview.h"
#include "localdb/gridlayouts.h"
#include "settings/settings.h"
#include "settings/ui/formtranslator.h"
#include "settings/ui/hotsettingsdialog.h"

#include <QAction>
#include <QApplication>
#include <QAudioDevice>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Any remainder is dropped. A size in whole pixels that layoutInput multiplied up to twips comes
// back unchanged, but a twip value between two pixels is rounded down, so repeated conversion of
// such a value would lose a little.
int px(int twips)
{
    return twips / localdb::kTwipsPerPixel;
}

// Left and width are converted separately, so neighbouring boxes may meet a pixel apart: if 10
// twips made a pixel, a left and a width of 15 would end at pixel 2, though their sum of 30 is 3
// pixels.
QRect rectOf(const ControlBox& box)
{
    return QRect(px(box.left), px(box.top), px(box.width), px(box.height));
}

// Positions inside a tab control count from its top left corner, tab strip included; a page
// starts under the strip.
QRect pageRect(const ControlBox& box, int stripPixels)
{
    // Only the top is corrected for the strip; width and height stay as the box gives them. With a
    // strip of 30 pixels, a box 50 pixels down lands at 20 on the page, and one 25 pixels down is
    // held at 0 instead of sliding above the page.
    return QRect(px(box.left), std::max(px(box.top) - stripPixels, 0), px(box.width), px(box.height));
}

// The position in both lists is the tab number: buildCaseTabs reads them by index, and the box
// arrays in applyGeometry follow the same order. Moving an entry here alone would give a grid
// another list's place in the layout.
const char* const kCaseGridNames[] = {"grid_opencases", "grid_managedcases", "grid_opencases_amber",
                                      "grid_opencases_white"};
const char* const kAlertGridNames[] = {"grid_opencases_alerts", "grid_managedcases_alerts",
                                       "grid_opencases_alerts_amber", "grid_opencases_alerts_white"};

// These column lists are handed to applyGridColumns, one value for each column from the left. The
// history list has the columns of a case list with one of 425 put in at index 2. Index 5 of the
// alert list, 1500 here, is the column applyGeometry widens or narrows later.
const QList<int> kCaseColumns = {1750, 2300, 0, 2500};
const QList<int> kHistoryColumns = {1750, 2300, 425, 0, 2500};
const QList<int> kAlertColumns = {1750, 0, 0, 450, 450, 1500, 0, 0};
const QList<int> kOperatorMessageColumns = {1800, 3000, 0, 500, 500, 1500, 0, 0};
const QList<int> kResponderColumns = {650, 2500, 1500, 750, 650, 6500};
// The header row of a grid without a minimum row height keeps the grid's usual row height.
constexpr int kPlainHeaderTwips = 300;

// The case lists' tabs. Their counts change at every case of a burst, and a count a pixel wider than
// the strip held would show the strip's scroll buttons until the tab control widened the strip, which
// then hid them: at each show Qt asks the display where the pointer is, and the burst waited for the
// answer. The strip spans the control, tabs at their own widths, so that only tabs too many for the
// control show the buttons.
class CaseTabStrip final : public QTabBar
{
public:
    explicit CaseTabStrip(QWidget* control) : QTabBar(control) { setExpanding(false); }
    QSize sizeHint() const override
    {
        // The usual hint is only ever raised, never cut. Tabs that need 500 pixels in a control of
        // 900 give 900, while tabs that need 1000 keep 1000 and so no longer fit. The parent is
        // the tab control passed to the constructor, so it is there to be asked.
        QSize hint = QTabBar::sizeHint();
        hint.setWidth(std::max(hint.width(), parentWidget()->width()));
        return hint;
    }
};

class CaseTabs final : public QTabWidget
{
public:
    // The strip has to be replaced here, before the first page is added: QTabWidget does not
    // support changing its tab bar once it has tabs.
    explicit CaseTabs(QWidget* parent) : QTabWidget(parent) { setTabBar(new CaseTabStrip(this)); }
};

} // namespace

// Gives no caption while there is no connection, so that Form_Activate leaves the title as it
// stands. Otherwise the first connection is described. The SSH mark follows the server's name
// without a space: a server MAIN with SSH on reads "MAIN[SSH] [", then its address and port.
std::optional<QString> consoleCaption(const AppState& state)
{
    if (state.wsConn.empty())
        return std::nullopt;
    const connection_record& server = state.wsConn.front();
    return QLatin1String(product::kProductName) + QStringLiteral(" - Version ") + product::versionText() +
           QStringLiteral(", ") + server.server_name +
           (state.appSettings.ssh.enabled ? QStringLiteral("[SSH]") : QString()) + QStringLiteral(" [") +
           server.server_ip + QLatin1Char(':') + server.server_port + QStringLiteral("] - ") +
           QString::number(state.appSettings.ado_system.state) + QLatin1Char(' ') + state.appSettings.SysPath;
}

frmZRVConsole::frmZRVConsole(AppState& state, Services services, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_s(std::move(services)), m_geometry(console_layout::design()),
      m_operatorInput(new OperatorInput(*this, [this] { emit operatorInputEnded(); }))
{
    setObjectName(QStringLiteral("frmZRVConsole"));
    m_hotSettings =
        std::make_unique<HotSettingsWindows>(state, m_s.menus, *this, m_s.sqlLink, m_s.translator);
    // minimiseToTray calls this without testing it, so an empty function must be replaced here. A
    // caller that supplies its own keeps it.
    if (!m_s.trayAvailable)
        m_s.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    // The timers are only set up here. Form_Load starts them, so none of the three runs against a
    // window that is still being built.
    m_tmrClock.setObjectName(QStringLiteral("tmrClock"));
    m_tmrClock.setInterval(3000);
    connect(&m_tmrClock, &QTimer::timeout, this, &frmZRVConsole::tmrClock_Timer);
    m_tmrTPAprocess.setObjectName(QStringLiteral("tmrTPAprocess"));
    m_tmrTPAprocess.setInterval(60000);
    connect(&m_tmrTPAprocess, &QTimer::timeout, this, &frmZRVConsole::tmrTPAprocess_Timer);
    m_tmrClickClosedCase.setObjectName(QStringLiteral("tmrClickClosedCase"));
    m_tmrClickClosedCase.setInterval(100);
    m_tmrClickClosedCase.setSingleShot(true);

    // Must come before buildControls: addGrid copies the window's font into each view as it
    // creates it.
    setFont(consoleFont());
    buildControls();
    buildMenus();
    // Built before the window can be shown, because event() calls painted() on it at the first
    // show or paint without a test. The functions passed let it ask for the present tab, case and
    // grid when it needs them. The case id is given as empty while no case is on show, whatever
    // selected_case still holds.
    m_screenAtPress = new ScreenAtPress(
        {*this, *m_state.clock,
         [this] {
             return std::pair(m_s.lists.currentTab(),
                              m_caseChosen ? m_state.appSettings.selected_case.case_id : QString());
         },
         [this](int tab) { return caseList(tab); },
         [this](int tab, const QString& caseId) { emit caseSeenAtPress(tab, caseId); },
         [this](const QString& caseId) { tellCaseLeft(m_state, "operator_input", caseId); },
         [this] { return m_operatorInput->underWay(); },
         [this] {
             m_state.log->Writelog(QStringLiteral(
                 "operator_input() The display has no SYNC extension, input is timed by its stamps alone"));
         }});
    // No case is on show before the first selection.
    setCaseChosen(false);
    resize(px(20940), px(11565));
    setWindowTitle(QLatin1String(product::kProductName));
}

// The awareness check is a window of its own, not a child that goes with the console.
frmZRVConsole::~frmZRVConsole()
{
    delete m_systemCheck;
}

// No Qt layout manages the client area. The controls get fixed rectangles from m_geometry, and
// applyGeometry moves them afterwards. Even the main toolbar is a plain child of the client
// widget, not one docked by QMainWindow, so its width has to be set by hand too.
void frmZRVConsole::buildControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);
    sbDovrane = new QStatusBar(this);
    sbDovrane->setObjectName(QStringLiteral("sbDovrane"));
    sbDovrane->setSizeGripEnabled(false);
    sbDovrane->setFixedHeight(px(m_geometry.sbDovrane.height));
    setStatusBar(sbDovrane);

    tbrMain = new ConsoleMainToolbar([this](const QString& key) { tbrMain_ButtonClick(key); }, client);
    tbrMain->setGeometry(0, 0, width(), px(600));

    lblAssetDetails = new QLabel(QStringLiteral("Currently Selected Alert Details"), client);
    lblAssetDetails->setObjectName(QStringLiteral("lblAssetDetails"));
    lblAssetDetails->setAlignment(Qt::AlignCenter);
    lblAssetDetails->setAutoFillBackground(true);
    lblAssetDetails->setStyleSheet(QStringLiteral("background: black; color: white; font-weight: bold;"));
    lblAssetDetails->setGeometry(rectOf(m_geometry.lblAssetDetails));

    buildDetailRow(*client);
    buildCaseTabs(*client);

    // Hidden companions of the media panel, the map launch and the printed report.
    cboDevicesMic = new QComboBox(client);
    cboDevicesMic->setObjectName(QStringLiteral("cboDevicesMic"));
    cboDevicesSpeaker = new QComboBox(client);
    cboDevicesSpeaker->setObjectName(QStringLiteral("cboDevicesSpeaker"));
    auto* gridMedia = new QTableView(client);
    gridMedia->setObjectName(QStringLiteral("grid_media"));
    auto* rtbMaptoBrowser = new QTextEdit(client);
    rtbMaptoBrowser->setObjectName(QStringLiteral("rtbMaptoBrowser"));
    auto* imgZRV = new QLabel(client);
    imgZRV->setObjectName(QStringLiteral("imgZRV"));
    // A child widget appears together with its parent unless it was hidden explicitly, so each of
    // these needs its own hide().
    for (QWidget* hidden : std::initializer_list<QWidget*>{cboDevicesMic, cboDevicesSpeaker, gridMedia,
                                                           rtbMaptoBrowser, imgZRV})
        hidden->hide();
}

// The order in which the pages are added fixes their indexes: alert details 0, responders 1, lone
// workers 2, assets 3. process_alertdetails_tab shows and hides them by these numbers, so a new
// page belongs at the end or the numbers there must change.
void frmZRVConsole::buildDetailRow(QWidget& client)
{
    frDetails = new ConsoleDetailsFrame(&client);
    frDetails->setGeometry(rectOf(m_geometry.frDetails));
    frDetails->accountInfo()->setGeometry(rectOf(m_geometry.txtProfile4));

    frMediaPanel = new ConsoleMediaPanel(m_state.log, &client);
    frMediaPanel->setGeometry(rectOf(m_geometry.frMediaPanel));

    tsAlertDetails = new QTabWidget(&client);
    tsAlertDetails->setObjectName(QStringLiteral("tsAlertDetails"));
    tsAlertDetails->setGeometry(rectOf(m_geometry.tsAlertDetails));
    // Measured while the strip has no tabs yet, so the positions derived from it are a first
    // placement. applyGeometry measures the strip again, with its tabs, at each layout.
    const int strip = tsAlertDetails->tabBar()->sizeHint().height();
    m_alertDetails = new ConsoleAlertDetailsTab(m_state, m_s.reports);
    m_alertDetails->messageText()->setGeometry(pageRect(m_geometry.rtfMessage, strip));
    tsAlertDetails->addTab(m_alertDetails, QStringLiteral("Alert Details"));

    auto* respondersPage = new QWidget;
    grid_responders = addGrid(*respondersPage, "grid_responders", m_s.lists.responders());
    grid_responders->setGeometry(8, 8, 600, px(3375) - strip - 16);
    tsAlertDetails->addTab(respondersPage, QStringLiteral("Case Responders"));
    for (const char* name : {"tree_lw", "tree_assets"}) {
        auto* page = new QWidget;
        auto* tree = new QTreeWidget(page);
        tree->setObjectName(QLatin1String(name));
        tree->setHeaderHidden(true);
        tree->setGeometry(8, 8, 600, px(3375) - strip - 16);
        (QLatin1String(name) == QLatin1String("tree_lw") ? tree_lw : tree_assets) = tree;
        tsAlertDetails->addTab(page, QLatin1String(name) == QLatin1String("tree_lw")
                                         ? QStringLiteral("Lone Workers")
                                         : QStringLiteral("Assets"));
    }
}

// Makes the views of all the lists, those of the history tab included, which gets this method as a
// function. watchGrid relies on that: it casts the view it is given to GridTableView.
QTableView* frmZRVConsole::addGrid(QWidget& page, const char* name, GridModel& model)
{
    auto* view = new GridTableView(&page);
    view->setObjectName(QLatin1String(name));
    // The page is not in the window yet, and a header that has its model before the window's font
    // reaches it keeps the application's: the grid takes the window's font first.
    view->setFont(font());
    // setModel gives the view a new selection model of its own, so the grid's shared one has to be
    // set after this call. Set before it, the shared one would be replaced and the operator's
    // choice would no longer reach the grid.
    view->setModel(&model);
    EventLog* log = m_state.log;
    // The model supplies only a picture's key, and the delegate asks consoleIcon for the picture.
    // The log pointer is copied into the function, which therefore does not depend on the window
    // object.
    view->setItemDelegate(new GridPictureDelegate(
        view, GridModel::IconKeyRole, [log](const QString& key) { return consoleIcon(key, log); }));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->setWordWrap(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // One current row for the view and everything that reads the grid.
    view->setSelectionModel(&model.selection());
    return view;
}

// Gives null for a tab without a case list, which covers the operator messages and an index of -1,
// so callers have to test the result.
QTableView* frmZRVConsole::caseList(int tab) const
{
    if (tab >= 0 && tab < CaseLists::kCaseTabs)
        return caseGrids[tab];
    return tab == CaseLists::History ? m_historyTab->historyCases() : nullptr;
}

void frmZRVConsole::watchCaseGrid(QTableView& view, int tab)
{
    watchGrid(view, tab, &frmZRVConsole::caseRowEntered, &frmZRVConsole::caseGridMenuRequested);
}

void frmZRVConsole::watchAlertGrid(QTableView& view, int tab)
{
    watchGrid(view, tab, &frmZRVConsole::alertRowEntered, &frmZRVConsole::alertGridMenuRequested);
}

// The view shares the grid's current row, so the handlers read the cell the operator chose.
void frmZRVConsole::watchGrid(QTableView& view, int tab, void (frmZRVConsole::*rowEntered)(int),
                              void (frmZRVConsole::*menuRequested)(int), std::function<bool()> quiet)
{
    // The cast is valid only for views made by addGrid. The tab number and the member pointer are
    // kept in the function, so one pair of signals serves all the lists and the receiver learns
    // from the number which one was meant.
    static_cast<GridTableView&>(view).setCellEntered([this, tab, rowEntered, quiet = std::move(quiet)] {
        // An empty quiet means the grid reports every time. When one is given it is asked at each
        // entry, not once at set-up, so a list can fall silent for a while and then report again.
        if (!quiet || !quiet())
            emit(this->*rowEntered)(tab);
    });
    // The click position is dropped. The receiver gets the tab alone and reads the row from the
    // grid's shared selection.
    connect(&view, &QWidget::customContextMenuRequested, this,
            [this, tab, menuRequested] { emit(this->*menuRequested)(tab); });
}

// A page's index in the control is also its CaseLists tab number: the case lists come first, then
// the operator messages, then the history. currentIndex() is compared with those constants
// throughout, so the pages must be added in this order.
void frmZRVConsole::buildCaseTabs(QWidget& client)
{
    CaseLists& lists = m_s.lists;
    tsAlerts = new CaseTabs(&client);
    tsAlerts->setObjectName(QStringLiteral("tsAlerts"));
    const int strip = tsAlerts->tabBar()->sizeHint().height();
    for (int tab = 0; tab < CaseLists::kCaseTabs; ++tab) {
        auto* page = new QWidget;
        caseGrids[tab] = addGrid(*page, kCaseGridNames[tab], lists.caseGrid(tab));
        caseGrids[tab]->setGeometry(pageRect(m_geometry.grid_opencases, strip));
        // Unlike the case grid above it, the alert grid gets no rectangle here. Its place depends
        // on the layout and comes from applyGeometry.
        alertGrids[tab] = addGrid(*page, kAlertGridNames[tab], lists.alertGrid(tab));
        watchCaseGrid(*caseGrids[tab], tab);
        watchAlertGrid(*alertGrids[tab], tab);
        tsAlerts->addTab(page, CaseLists::designCaption(tab));
    }
    auto* wembPage = new QWidget;
    grid_alerts_wemb = addGrid(*wembPage, "grid_alerts_wemb", lists.operatorMessages());
    grid_alerts_wemb->setGeometry(8, 8, px(20000), px(4000));
    watchAlertGrid(*grid_alerts_wemb, CaseLists::OperatorMessages);
    tsAlerts->addTab(wembPage, CaseLists::designCaption(CaseLists::OperatorMessages));
    m_historyTab = new ConsoleHistoryTab(
        {m_state, lists, m_s.access, m_s.history},
        [this](QWidget& page, const char* name, GridModel& model) { return addGrid(page, name, model); });
    // While the history fills, its rows are not yet the search's result.
    watchGrid(*m_historyTab->historyCases(), CaseLists::History, &frmZRVConsole::caseRowEntered,
              &frmZRVConsole::caseGridMenuRequested,
              [this] { return m_s.history && m_s.history->filling(); });
    watchAlertGrid(*m_historyTab->historyAlerts(), CaseLists::History);
    tsAlerts->addTab(m_historyTab, CaseLists::designCaption(CaseLists::History));

    // Connected only after all the pages are in. The first page added makes the control report a
    // current tab, and tsAlerts_Click would then reach for m_historyTab before it exists. On a
    // turn the lists learn of the new tab first, so that the refresh and recount in tsAlerts_Click
    // work on the list now shown.
    connect(tsAlerts, &QTabWidget::currentChanged, this, [this](int tab) {
        m_s.lists.showTab(tab);
        tsAlerts_Click();
        // Tells a turn by the operator from one the program made. A listener may therefore answer
        // this signal by choosing a case without overriding the selection that comes with a list
        // the program brought up.
        if (!m_programShowsTab)
            emit caseTabTurned(tab);
    });
    // The program brings a list up with a selection of its own to follow (a new case's, say).
    connect(&lists, &CaseLists::tabShown, this, [this](int tab) {
        // setCurrentIndex reports the change before it returns, so the flag covers exactly that
        // call, and the rollback restores it even if a handler throws. For the tab already current
        // nothing is reported at all.
        const QScopedValueRollback programShowsTab(m_programShowsTab, true);
        tsAlerts->setCurrentIndex(tab);
    });
    connect(&lists, &CaseLists::captionChanged, this,
            [this](int tab, const QString& caption) { tsAlerts->setTabText(tab, caption); });
}

// The menus are made from a table in which a null name stands for a separator. The names become
// object names, which is how an action is found again after this method returns, so renaming one
// means changing the places that look it up.
void frmZRVConsole::buildMenus()
{
    const struct
    {
        const char* menu;
        std::vector<std::pair<const char*, const char*>> items;
    } menus[] = {
        {"mnu_open_cases",
         {{"mnu_open_cases_takeownership", "I am dealing with this case"},
          {"mnu_open_cases_declineownership", "I am NOT dealing with this case"},
          {"mnu_open_cases_close", "Close This Case"},
          {nullptr, nullptr},
          {"mnu_case_properties", "Case properties"},
          {"mnu_open_cases_print", "Print Case"},
          {"mnu_open_cases_print_list", "Print List of Cases"}}},
        {"mnu_open_cases_alerts", {{"mnu_open_cases_alerts_add_case_note", "Add a case note"}}},
        {"mnu_alert_wemb",
         {{"mnu_alert_wemb_reply", "Reply"},
          {"mnu_alert_wemb_close", "Close message"},
          {nullptr, nullptr},
          {"mnu_alert_wemb_clear_all", "Clear All"}}},
        {"mnu_team",
         {{"mnu_team_send_message_all", "Send message to all Team members"},
          {"mnu_team_send_message", "Send message to"}}},
        {"mnu_asset", {{"mnu_asset_locate", "Locate Asset"}, {"mnu_asset_locate_all", "Locate All Assets"}}},
        {"mnu_tpa", {{"mnu_tpa_print", "&Print TPA list"}}},
        {"mnu_onduty", {{"mnu_onduty_print", "&Print On Duty list"}}},
        {"mnu_alert_active",
         {{"mnu_alert_active_add_case_note", "Add a case note"},
          {nullptr, nullptr},
          {"mnu_alert_active_clear_alert", "Clear Alert"}}},
    };
    // For "mnu_alert_wemb", for example, this adds Reply and Close message, then a separator for
    // the null pair, then Clear All.
    for (const auto& m : menus) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QLatin1String(m.menu));
        for (const auto& [name, caption] : m.items) {
            if (!name) {
                menu->addSeparator();
                continue;
            }
            menu->addAction(QLatin1String(caption))->setObjectName(QLatin1String(name));
        }
    }
    // The action belongs to its menu and the menu to this window, and findChild searches through
    // all levels, so the name alone is enough. A name that does not match the table gives null,
    // and the click would then be connected to nothing.
    connect(findChild<QAction*>(QStringLiteral("mnu_tpa_print")), &QAction::triggered, this,
            [this] { m_s.reports.mnu_tpa_print(); });
    connect(findChild<QAction*>(QStringLiteral("mnu_onduty_print")), &QAction::triggered, this,
            [this] { m_s.reports.mnu_onduty_print(); });
}

void frmZRVConsole::setUpGridHeaders()
{
    // The title row keeps the grid's minimum height; every row written gets the height its
    // writer gives it (a case 600 twips, an alert or operator message 750, room for the three
    // lines of its "Communication" cell), so all rows of a grid are as high.
    const auto header = [](QTableView* view, const QList<int>& widths, int rowHeight, int minRowHeight) {
        // Each grid has a skipOnFailure of its own, so that trouble with one grid does not take
        // the set-up of those after it along.
        skipOnFailure([&] { applyGridColumns(*view, widths, rowHeight, minRowHeight); });
    };
    header(grid_alerts_wemb, kOperatorMessageColumns, 750, 300);
    for (int tab = 0; tab < CaseLists::kCaseTabs; ++tab) {
        header(caseGrids[tab], kCaseColumns, 600, 450);
        header(alertGrids[tab], kAlertColumns, 750, 450);
    }
    header(m_historyTab->historyCases(), kHistoryColumns, 600, 450);
    header(m_historyTab->historyAlerts(), kAlertColumns, 750, 450);
}

// Runs once; a second call returns at the top. The steps are wrapped one by one so that the
// console still comes up when one of them fails. Their order matters: captions are translated
// before they are stored as the design, column headers are set before the rows load, and the
// timers start last.
void frmZRVConsole::Form_Load()
{
    if (std::exchange(m_loaded, true))
        return;
    CaseLists& lists = m_s.lists;
    bool savedGridLoading = m_state.grid_loading;
    skipOnFailure([&] {
        // The lists may have recounted before the load; the translation starts from the design.
        for (int tab = 0; tab < tsAlerts->count(); ++tab)
            tsAlerts->setTabText(tab, CaseLists::designCaption(tab));
        if (m_s.translator)
            m_s.translator->process_form(*this);
    });
    skipOnFailure([&] {
        // After translation the texts on the tabs are read back as the base captions of the lists.
        // Index 4, the operator messages, is left out.
        for (int tab : {0, 1, 2, 3, 5})
            lists.setDesignCaption(tab, tsAlerts->tabText(tab));
    });
    skipOnFailure([&] {
        if (!m_state.sip_disabled)
            m_s.telephony.sip_initialise();
    });
    m_consoleLoading = true;
    skipOnFailure([&] {
        tbrMain->showPictures(m_state.log);
        m_alertDetails->toolbar()->showPictures(m_state.log);
    });
    skipOnFailure([&] { frMediaPanel->showPushToTalkOff(); });
    // The position in the list equals the number at the front of each text, so entry 7 is "7 -
    // Connected". An entry put in or removed would shift every name after it.
    m_socketStateNames = {QStringLiteral("0 - Closed"),
                          QStringLiteral("1 - Open"),
                          QStringLiteral("2 - Listening"),
                          QStringLiteral("3 - Connection pending"),
                          QStringLiteral("4 - Resolving host"),
                          QStringLiteral("5 - Host resolved"),
                          QStringLiteral("6 - Connecting"),
                          QStringLiteral("7 - Connected"),
                          QStringLiteral("8 - Peer is closing the connection"),
                          QStringLiteral("9 - Error")};
    // Read immediately before the flag is raised, so that the end of the load puts back whatever
    // value the steps above left, not simply false.
    savedGridLoading = m_state.grid_loading;
    m_state.grid_loading = true;
    skipOnFailure([&] { m_s.telephony.clear_media_grid(); });
    setUpGridHeaders();
    skipOnFailure([&] {
        // The detail tabs start where the details frame ends: a frame at 100 that is 5000 wide
        // puts them at 5100. The value is written into m_geometry because the next layout starts
        // from there; moving the control alone would be undone by the next resize.
        m_geometry.tsAlertDetails.left = m_geometry.frDetails.left + m_geometry.frDetails.width;
        tsAlertDetails->setGeometry(rectOf(m_geometry.tsAlertDetails));
    });
    skipOnFailure([&] { applyGridColumns(*grid_responders, kResponderColumns, 0, kPlainHeaderTwips); });
    skipOnFailure([&] { lists.load_case_grids(); });
    skipOnFailure([&] { load_history_filters(); });
    skipOnFailure([&] {
        m_s.messaging.update_users_tree_view(QStringLiteral("tree_lw"),
                                             QStringLiteral("WHERE profile_type = 0 OR profile_type = 2"));
        m_s.messaging.update_users_tree_view(QStringLiteral("tree_assets"),
                                             QStringLiteral("WHERE profile_type = 3"));
    });
    // Hidden, not removed: a hidden tab keeps its index, so the history page after it still
    // matches CaseLists::History.
    skipOnFailure([&] { tsAlerts->setTabVisible(CaseLists::OperatorMessages, false); });
    skipOnFailure([&] {
        tsAlerts->setCurrentIndex(0);
        tsAlertDetails->setCurrentIndex(0);
    });
    skipOnFailure([&] {
        // Each list that has cases gets its first row as the current one, while an empty list is
        // passed over and keeps no row. The alarm hangs on the same test: it is set at load only
        // if the red open list already holds a case.
        for (int tab = 0; tab < CaseLists::kCaseTabs; ++tab) {
            GridModel& grid = lists.caseGrid(tab);
            if (grid.entries() < 1)
                continue;
            grid.setCurrentRow(0);
            if (tab == CaseLists::RedOpen) {
                const AppSettings& s = m_state.appSettings;
                m_s.alarm.set_alarm(s.lw_red_audioNotifyFile, s.lw_red_playaudionotify,
                                    s.lw_red_playunmanaged, false);
            }
        }
        // The load's own choice stands over whatever waited to come forward before it.
        lists.dropForward();
    });
    skipOnFailure([&] {
        // The "[WAVE_MAPPER]" entry is always first, and the first real device is preferred to it.
        // With two devices the box has three entries and index 1 is chosen; with none it has one
        // entry and stays at index 0.
        const auto fill = [](QComboBox* box, const QList<QAudioDevice>& devices) {
            box->clear();
            box->addItem(QStringLiteral("[WAVE_MAPPER]"));
            for (const QAudioDevice& device : devices)
                box->addItem(device.description());
            if (box->count() > 1)
                box->setCurrentIndex(1);
        };
        fill(cboDevicesMic, QMediaDevices::audioInputs());
        fill(cboDevicesSpeaker, QMediaDevices::audioOutputs());
    });
    skipOnFailure([&] { process_alertdetails_tab(); });
    skipOnFailure([&] { frMediaPanel->setVolume(m_state.appSettings.sip_volume); });
    // Started after the lists and panels have been filled, so the clock and expiry handlers do not
    // meet a console that is half loaded.
    m_tmrClock.start();
    m_tmrTPAprocess.start();
    lists.tmrClickManagedCase().start();
    m_tmrClickClosedCase.start();
    m_consoleLoading = false;
    m_state.grid_loading = savedGridLoading;
    m_state.console_loaded = true;
}

void frmZRVConsole::load_history_filters()
{
    m_historyTab->load_history_filters();
}

// Holding works in three parts: this sets the flag, event() swallows the window's paint request
// and notes it in m_paintWaits, and the release sends a request in its place. Without that
// replacement the window would stay stale, since Qt believes its request is still pending. Calls
// that change nothing return at once, so holds are not counted: one release ends any number of
// them.
void frmZRVConsole::holdPaints(bool held)
{
    // What the operator's input changed is painted before anything is held again.
    if (held == m_paintsHeld || (held && m_inputToPaint))
        return;
    m_paintsHeld = held;
    if (held) {
        // Installed on the application, the filter sees input for any widget or dialog, not just
        // this window. It is in place only while paints are held, so ordinary event handling does
        // not pass through it.
        qApp->installEventFilter(this);
        return;
    }
    // Any release ends a firm hold as well; the next hold is an ordinary one unless
    // holdPaintsFirmly asks again.
    m_heldFirmly = false;
    qApp->removeEventFilter(this);
    // What changed meanwhile is painted now, the changes of all the held slices at once.
    if (std::exchange(m_paintWaits, false))
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

// A firm hold is let go with a paint within the turn, which paints what the operator's input
// changed as well.
void frmZRVConsole::holdPaintsFirmly()
{
    // Unlike holdPaints(true), this is not refused while input is waiting to be painted. If an
    // ordinary hold is already in force it merely becomes firm: the filter is installed and
    // m_paintsHeld is set already.
    m_heldFirmly = true;
    if (!std::exchange(m_paintsHeld, true))
        qApp->installEventFilter(this);
}

// Paints before it returns, where the release in holdPaints only queues a request. The event
// passes through event() like any other, so it also clears m_inputToPaint and tells
// m_screenAtPress. During a hold it does nothing, so a caller has to release first.
void frmZRVConsole::paintNow()
{
    if (m_paintsHeld || !isVisible())
        return;
    m_paintWaits = false;
    QEvent updateRequest(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &updateRequest);
}

bool frmZRVConsole::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // Stays set until a paint request gets through in event(). Until then holdPaints(true) is
        // refused, so a load that resumes between the press and the paint cannot hide what the
        // press did.
        m_inputToPaint = true;
        // An ordinary hold ends with the first press, key or wheel turn. Under a firm hold the
        // input is only noted, and the paint waits for whoever set the hold. The event itself is
        // never consumed here.
        if (!m_heldFirmly)
            holdPaints(false);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool frmZRVConsole::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    // The window's request to paint what has changed waits while paints are held; until it has
    // been answered, the window asks for no other.
    if (event->type() == QEvent::UpdateRequest) {
        // Returning true without calling the base class is what stops the paint; the flag is the
        // only trace that a request was made.
        if (m_paintsHeld) {
            m_paintWaits = true;
            return true;
        }
        m_inputToPaint = false;
    }
    // The base class does the painting inside this call, so painted() can be told only afterwards.
    // Told earlier, it would count the new contents as seen while the old ones were still on the
    // display.
    const bool handled = QMainWindow::event(event);
    // What the operator has in front of them: the window has painted it, or comes up with it.
    if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Show)
        m_screenAtPress->painted();
    return handled;
}

// Runs each time the window becomes active, so title and buttons follow changes made in the
// meantime. Until the user's profile has been found the buttons stay as they are. A user without
// silent_messages loses the button and has the option switched off too, since they could not
// switch it off themselves.
void frmZRVConsole::Form_Activate()
{
    if (const std::optional<QString> caption = consoleCaption(m_state))
        setWindowTitle(*caption);
    const user_profile& own = m_state.lUser;
    if (own.found) {
        tbrMain->setButtonEnabled("autopopup", own.silent_messages);
        if (!own.silent_messages)
            m_state.appSettings.silentmodeActive = false;
        tbrMain->setButtonEnabled("sip", !m_state.sip_disabled);
    }
    // Left out while the system check is showing, as raising the console then could cover that
    // window.
    if (!m_state.system_check_showing)
        m_s.windowOrder.raiseOnce(*this);
}

// Applies the display settings to what is already built. The numbers 1 to 3 are page indexes from
// buildDetailRow. Two switches have opposite senses: the dv_show settings show a tab when true,
// the dv_hide settings hide one. With zero idle minutes there is nothing for the auto logoff
// button to switch, so it is disabled.
void frmZRVConsole::process_alertdetails_tab()
{
    const AppSettings& s = m_state.appSettings;
    tbrMain->setButtonEnabled("idlemode", s.idleminutes != 0);
    tsAlertDetails->setTabVisible(1, s.dv_show_responders);
    tsAlertDetails->setTabVisible(2, s.dv_show_loneworkers);
    tsAlertDetails->setTabVisible(3, s.dv_show_assets);
    tsAlerts->setTabVisible(CaseLists::Amber, !s.dv_hide_amber);
    tsAlerts->setTabVisible(CaseLists::White, !s.dv_hide_white);
}

// Decides whether a close goes through, with mode 0 for a close from the window system and 1 for
// one made by the program. Without an exit request the window is only minimised. In citrix_mode a
// mode 0 close asks first: Yes sets exit_requested to -1 and the close goes through, while No, the
// default, minimises if no exit was requested before.
bool frmZRVConsole::requestClose(int unloadMode)
{
    if (m_state.citrix_mode && unloadMode == 0 &&
        m_state.prompt->askWithDefault(Prompt::Icon::Question, QStringLiteral("Exit"),
                                       QStringLiteral("Exit Dovrane"), Prompt::Buttons::YesNo,
                                       Prompt::Answer::No) == Prompt::Answer::Yes) {
        m_state.exit_requested = -1;
        m_state.log->Writelog(QStringLiteral("Critrix Unloading"));
    }
    if (m_state.exit_requested != 0)
        return true;
    // Minimising also triggers changeEvent, which runs resize_form with the minimised state; the
    // layout's answer can then hide the window through minimiseToTray.
    skipOnFailure([&] { setWindowState(windowState() | Qt::WindowMinimized); });
    return false;
}

void frmZRVConsole::closeEvent(QCloseEvent* event)
{
    // An event is spontaneous when it comes from the window system, such as the title bar's close
    // button. A call of close() in the program is not, and so never asks the question.
    if (requestClose(event->spontaneous() ? 0 : 1))
        event->accept();
    else
        event->ignore();
}

void frmZRVConsole::minimiseToTray()
{
    // Asked at each minimise, not remembered, because a tray may come or go while the console
    // runs. The log line below, by contrast, is written once for the life of the window.
    if (m_s.trayAvailable()) {
        hide();
        return;
    }
    // Without a tray icon nothing could bring a hidden console back.
    if (!std::exchange(m_taskbarLogged, true))
        m_state.log->Writelog(
            QStringLiteral("frmZRVConsole minimised to the task bar: no system tray to bring it back from"));
}

// The layout works in twips, so the pixel sizes are multiplied up here and px() brings the results
// down again.
ConsoleLayoutInput frmZRVConsole::layoutInput() const
{
    ConsoleLayoutInput in;
    in.scaleWidth = width() * localdb::kTwipsPerPixel;
    in.scaleHeight = height() * localdb::kTwipsPerPixel;
    in.tabHeight = tsAlerts->tabBar()->sizeHint().height() * localdb::kTwipsPerPixel;
    in.minimised = isMinimized();
    in.sip_disabled = m_state.sip_disabled;
    // isHidden() tells whether the player itself was hidden. isVisible() would also be false while
    // another detail tab is in front or the window is minimised, and the layout would then give
    // away the player's room.
    in.wmpVisible = !m_alertDetails->player()->isHidden();
    return in;
}

// Each layout starts from the geometry the last one left in m_geometry, not from the design. The
// toolbar refresh is left out while minimised, when there is nothing to see.
void frmZRVConsole::resize_form()
{
    applyGeometry(console_layout::resize_form(m_geometry, layoutInput()));
    if (!isMinimized())
        zrvtoolbar_refresh();
}

void frmZRVConsole::resize_form_alert_details()
{
    applyGeometry(console_layout::resize_form_alert_details(m_geometry, layoutInput()));
    zrvtoolbar_refresh();
}

void frmZRVConsole::applyGeometry(const ConsoleLayoutResult& result)
{
    for (const QString& line : result.logLines)
        m_state.log->Writelog(line);
    // Leaves before m_geometry is replaced, so the geometry from before the minimise is still
    // there to start from when the window comes back.
    if (result.hideWindow) {
        minimiseToTray();
        return;
    }
    const ConsoleGeometry& g = m_geometry = result.geometry;
    tbrMain->setGeometry(0, 0, width(), px(600));
    lblAssetDetails->setGeometry(rectOf(g.lblAssetDetails));
    frDetails->setGeometry(rectOf(g.frDetails));
    frMediaPanel->setGeometry(rectOf(g.frMediaPanel));
    frMediaPanel->setVisible(g.frMediaPanelVisible);
    frDetails->accountInfo()->setGeometry(rectOf(g.txtProfile4));
    tsAlertDetails->setGeometry(rectOf(g.tsAlertDetails));
    // Measured at each layout, since the height of the strip depends on its font and tabs. A fixed
    // value would set the page contents too high or too low.
    const int detailStrip = tsAlertDetails->tabBar()->sizeHint().height();
    m_alertDetails->messageText()->setGeometry(pageRect(g.rtfMessage, detailStrip));
    m_alertDetails->player()->setGeometry(pageRect(g.wmp, detailStrip));
    // The layout gives the media toolbar's place and width only; its height is fixed here at 420
    // twips.
    m_alertDetails->toolbar()->setGeometry(
        pageRect({g.tbrMedia.left, g.tbrMedia.top, g.tbrMedia.width, 420}, detailStrip));
    // The three lists share one width, the one computed for the responders. Their heights stay as
    // buildDetailRow set them.
    for (QWidget* box : std::initializer_list<QWidget*>{grid_responders, tree_lw, tree_assets})
        box->resize(px(g.grid_responders.width), box->height());

    tsAlerts->setGeometry(rectOf(g.tsAlerts));
    const int strip = tsAlerts->tabBar()->sizeHint().height();
    const ControlBox* cases[] = {&g.grid_opencases, &g.grid_managedcases, &g.grid_opencases_amber,
                                 &g.grid_opencases_white};
    const AlertsGridBox* alerts[] = {&g.grid_opencases_alerts, &g.grid_managedcases_alerts,
                                     &g.grid_opencases_alerts_amber, &g.grid_opencases_alerts_white};
    for (int tab = 0; tab < CaseLists::kCaseTabs; ++tab) {
        caseGrids[tab]->setGeometry(pageRect(*cases[tab], strip));
        alertGrids[tab]->setGeometry(pageRect(alerts[tab]->box, strip));
        // Column 5 is the one whose width follows the layout; the others keep what
        // setUpGridHeaders gave them.
        alertGrids[tab]->setColumnWidth(5, px(alerts[tab]->columns[5]));
    }
    m_historyTab->historyCases()->setGeometry(pageRect(g.grid_historycases, strip));
    QTableView* historyAlerts = m_historyTab->historyAlerts();
    historyAlerts->setGeometry(pageRect(g.grid_historycases_alerts.box, strip));
    historyAlerts->setColumnWidth(5, px(g.grid_historycases_alerts.columns[5]));
    m_historyTab->dashBoard()->setGeometry(pageRect(g.lblDashBoard, strip));
}

void frmZRVConsole::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    resize_form();
}

void frmZRVConsole::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Minimising or restoring need not bring a resize event, so the layout is also run from the
    // change of state.
    if (event->type() == QEvent::WindowStateChange)
        resize_form();
}

// The keys are those of the toolbar's buttons, and a key not listed here does nothing but refresh.
// The four case commands leave as a signal, while the others are carried out here through the
// services.
void frmZRVConsole::tbrMain_ButtonClick(const QString& key)
{
    skipOnFailure([&] {
        if (key == QLatin1String("case_deal") || key == QLatin1String("case_ignore") ||
            key == QLatin1String("case_close") || key == QLatin1String("case_props"))
            emit caseCommandRequested(key);
        else if (key == QLatin1String("print_case"))
            m_s.reports.print_case();
        else if (key == QLatin1String("print_case_list"))
            m_s.reports.print_case_list();
        else if (key == QLatin1String("idlemode"))
            toggle_auto_logoff();
        else if (key == QLatin1String("autopopup"))
            toggle_auto_popup();
        else if (key == QLatin1String("settings"))
            m_hotSettings->settings_Click();
        else if (key == QLatin1String("sip"))
            m_s.telephony.show_sip_settings();
        else if (key == QLatin1String("tpa"))
            m_s.registers.show_tpa_viewer();
        else if (key == QLatin1String("odm"))
            m_s.registers.show_onduty_viewer();
    });
    // Outside the wrapped step, so the buttons are brought up to date whichever branch ran. This
    // is what makes an option button show pressed after its toggle.
    zrvtoolbar_refresh();
}

void frmZRVConsole::tbrMedia_ButtonClick(const QString& key)
{
    m_alertDetails->tbrMedia_ButtonClick(key);
}

// A failure in the messaging refresh is logged and goes no further, because this runs from
// resizing and tab turns as well as from clicks. The size is turned into an int before 1 is taken
// off, so an empty list is logged as -1 and not as a huge unsigned number.
void frmZRVConsole::zrvtoolbar_refresh()
{
    tbrMain->showOptions(m_state.appSettings);
    try {
        m_s.messaging.toolbar_refresh();
    } catch (const std::exception& e) {
        m_state.log->Writelog(QStringLiteral("ERROR - Function zrvtoolbar_refresh failed with %1 - %2")
                                  .arg(QString::fromUtf8(e.what()))
                                  .arg(int(m_state.toolbar_states.size()) - 1));
    }
}

// The setting is saved at once, so it does not depend on an orderly exit. The button's look is not
// changed here but by the refresh that follows in tbrMain_ButtonClick.
void frmZRVConsole::toggle_auto_logoff()
{
    AppSettings& s = m_state.appSettings;
    s.autologoffActive = !s.autologoffActive;
    m_state.toolbar_states[6] = s.autologoffActive ? 1 : 0;
    cls_settings(m_state).settings_save();
}

void frmZRVConsole::toggle_auto_popup()
{
    AppSettings& s = m_state.appSettings;
    s.silentmodeActive = !s.silentmodeActive;
    cls_settings(m_state).settings_save();
}

void frmZRVConsole::tmrClock_Timer()
{
    // Stopped for the length of the work and started again at the end, so that a load or window
    // that runs events cannot enter this handler a second time. The three seconds thus count from
    // the end of one run to the start of the next.
    m_tmrClock.stop();
    skipOnFailure([&] {
        if (m_state.appSettings.reload_case_grids != 0) {
            // Cleared before the load, not after, so that a request made while the lists are
            // loading survives and is served at the next tick.
            m_state.appSettings.reload_case_grids = 0;
            m_s.lists.load_case_grids();
        }
    });
    // A check window that cannot be shown costs this check, never the clock or the program.
    try {
        if (system_check_due(m_state))
            (m_systemCheck = new frmSystemCheck(m_state, m_s.lists, m_layer))->show();
    } catch (const std::exception& e) {
        m_state.log->Writelog(QStringLiteral("tmrClock_Timer, System Check not shown - ") +
                              QString::fromUtf8(e.what()));
    }
    m_tmrClock.start();
}

// While another login holds the session nothing expires; the timer keeps running, so expiry
// resumes once the operator reconnects instead of leaving expired alerts active for good.
void frmZRVConsole::tmrTPAprocess_Timer()
{
    constexpr int kLoginBounced = -4;
    m_tmrTPAprocess.stop();
    // Only a first connection in the bounced state holds the expiry back. With no connection entry
    // at all it still runs, and the empty test also keeps front() from being called on an empty
    // list.
    if (m_state.wsConn.empty() || m_state.wsConn.front().LOGIN_STATE != kLoginBounced)
        skipOnFailure([&] { m_s.registers.expire_tpa(); });
    m_tmrTPAprocess.start();
}

// The dashboard is hidden first and shown again for the history alone, so leaving that tab needs
// no case of its own. Captions are recounted for the case lists only; the test also covers an
// index of -1.
void frmZRVConsole::tsAlerts_Click()
{
    const int tab = tsAlerts->currentIndex();
    m_historyTab->dashBoard()->hide();
    enableCaseCommands();
    if (tab == CaseLists::History)
        m_historyTab->dashBoard()->show();
    zrvtoolbar_refresh();
    if (tab >= 0 && tab < CaseLists::kCaseTabs)
        m_s.lists.recountCaption(tab);
}

// Take and decline on the unmanaged red list, close on every case list, the properties and the
// report on any list, and only while a case is on show: with none, they would act on no case and
// say nothing.
void frmZRVConsole::enableCaseCommands()
{
    // With a case on show on the history tab, for example, properties and print are enabled while
    // take, decline and close are not.
    const int tab = tsAlerts->currentIndex();
    const bool redOpen = tab == CaseLists::RedOpen;
    tbrMain->setButtonEnabled("case_deal", m_caseChosen && redOpen);
    tbrMain->setButtonEnabled("case_ignore", m_caseChosen && redOpen);
    tbrMain->setButtonEnabled("case_close", m_caseChosen && tab >= 0 && tab < CaseLists::kCaseTabs);
    tbrMain->setButtonEnabled("case_props", m_caseChosen);
    tbrMain->setButtonEnabled("print_case", m_caseChosen);
}

// The one place where m_caseChosen changes, so both toolbars follow it together. The flag is set
// first because enableCaseCommands reads it. It also decides whether the press tracking is told a
// case id.
void frmZRVConsole::setCaseChosen(bool chosen)
{
    m_caseChosen = chosen;
    enableCaseCommands();
    m_alertDetails->setCaseChosen(chosen);
}

void frmZRVConsole::setProfileText(int index, const QString& text)
{
    frDetails->setProfileText(index, text);
}

QString frmZRVConsole::profileText(int index) const
{
    return frDetails->profileText(index);
}

// Carries out a decision made elsewhere. Nothing leaves the shown alert as it is, ClearMessage
// empties the tab, and any other outcome shows the message. The layout is run again only when the
// player appeared or went, which spares a relayout on ordinary selections.
void frmZRVConsole::applyMessageView(const MessageViewDecision& d)
{
    using Outcome = MessageViewDecision::Outcome;
    if (d.outcome == Outcome::Nothing)
        return;
    if (d.outcome == Outcome::ClearMessage) {
        // Read before clear(), which can hide the player; afterwards there would be no telling
        // whether its room has to be given back.
        const bool playerShown = !m_alertDetails->player()->isHidden();
        m_alertDetails->clear();
        if (playerShown)
            resize_form_alert_details();
        return;
    }
    frMediaPanel->clearStreamStatus();
    // The case path has no layout step of its own, but a player that came or went must not
    // leave the media toolbar under it or in a gap.
    if (m_alertDetails->showMessage(d))
        resize_form_alert_details();
}

// Looks through all levels of the window by the object names given when the controls were built. A
// name that matches no widget is passed over without a word.
void frmZRVConsole::focusControl(const QString& objectName)
{
    if (auto* control = findChild<QWidget*>(objectName))
        control->setFocus();
}

// Empties the contents only. m_caseChosen is not touched, so the case commands stay enabled until
// setCaseChosen(false) is called as well.
void frmZRVConsole::clear_case_details()
{
    frDetails->clearProfile();
    m_alertDetails->clear();
    m_s.lists.responders().clearRows();
}
