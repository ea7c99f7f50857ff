#pragma once

#include "console/casedetailsview.h"
#include "console/consolelayout.h"
#include "console/ui/alertwindows.h"
#include "console/ui/operatorinput.h"
#include "console/ui/screenatpress.h"
#include "console/ui/windoworder.h"
#include "settings/hotsettings.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct AppState;
class AlarmRequests;
class CaseHistory;
class CaseLists;
class ConsoleAlertDetailsTab;
class ConsoleDetailsFrame;
class ConsoleHistoryTab;
class ConsoleMainToolbar;
class ConsoleMediaPanel;
class ConsoleMessaging;
class ConsoleRegisters;
class ConsoleReports;
class ConsoleTelephony;
class FormTranslator;
class GridModel;
class HotSettingsWindows;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTextEdit;
class QTreeWidget;

namespace localdb {
class DataAccess;
}

// The console's caption: product, version, server, tunnel, address, SQL link state and data
// folder; none when the connection table is not set up.
std::optional<QString> consoleCaption(const AppState& state);

// The alert console "frmZRVConsole": the operator's main window. It is loaded hidden once and
// stays loaded; its close box minimises it unless the program is really ending. Its grids are
// views of the case lists' models. It never runs the case selection or the case commands
// itself: it signals what the operator did, and the host connects those signals.
class frmZRVConsole final : public QMainWindow, public CaseDetailsView, public ConsoleTabs
{
    Q_OBJECT
public:
    struct Services
    {
        CaseLists& lists;
        localdb::DataAccess& access;
        AlarmRequests& alarm;
        ConsoleReports& reports;
        ConsoleTelephony& telephony;
        ConsoleMessaging& messaging;
        ConsoleRegisters& registers;
        WindowOrder& windowOrder;
        HostMenus& menus;
        SqlTestLink& sqlLink;
        FormTranslator* translator = nullptr;
        // Whether the desktop shows tray icons, through which a hidden console comes back.
        std::function<bool()> trayAvailable;
        // The history search behind the "Case History" tab's filters.
        CaseHistory* history = nullptr;
    };

    frmZRVConsole(AppState& state, Services services, QWidget* parent = nullptr);
    ~frmZRVConsole() override;

    // The window's Load handler: runs once, the window stays hidden.
    void Form_Load();
    // The window's Activate handler; Qt runs it whenever the window becomes active.
    void Form_Activate();
    // The close box (unload mode 0) or an unload from code (any other mode): true when the
    // window unloads, false when it is minimised instead.
    bool requestClose(int unloadMode);

    void process_alertdetails_tab() override;

    // The layout of the whole window for its present size, and of the detail row alone.
    void resize_form();
    void resize_form_alert_details();

    void tbrMain_ButtonClick(const QString& key);
    void tbrMedia_ButtonClick(const QString& key);
    void zrvtoolbar_refresh();
    void toggle_auto_logoff();
    void toggle_auto_popup();
    void tmrClock_Timer();
    void tmrTPAprocess_Timer();
    // The Click handler of tsAlerts, for the tab now shown.
    void tsAlerts_Click();
    // Fills the history filters anew: every lone worker, every department, none chosen.
    void load_history_filters();

    // CaseDetailsView
    void setProfileText(int index, const QString& text) override;
    // The text of txtProfile(index), as the reports read it.
    QString profileText(int index) const;
    void applyMessageView(const MessageViewDecision& decision) override;
    void focusControl(const QString& objectName) override;
    void clear_case_details() override;
    void setCaseChosen(bool chosen) override;
    void holdPaints(bool held) override;
    void holdPaintsFirmly() override;
    void paintNow() override;
    bool operatorActing() const override { return m_operatorInput->acting(); }

    bool consoleLoading() const { return m_consoleLoading; }
    const QStringList& socketStateNames() const { return m_socketStateNames; }
    const ConsoleGeometry& geometryTwips() const { return m_geometry; }

    QTimer& tmrClock() { return m_tmrClock; }
    QTimer& tmrTPAprocess() { return m_tmrTPAprocess; }
    QTimer& tmrClickClosedCase() { return m_tmrClickClosedCase; }
    // The awareness check window while it is open.
    frmSystemCheck* systemCheck() const { return m_systemCheck; }

signals:
    // A click or a key of the operator landed on a cell of a case grid (tabs 0 to 3 and 5) or
    // of an alerts grid (tabs 0 to 3 and 5; 4 is the operator messages), the row current before
    // included; the model's current row is that cell's.
    void caseRowEntered(int tab);
    void alertRowEntered(int tab);
    // The operator turned to another tab of the case lists.
    void caseTabTurned(int tab);
    // The right mouse button on a case grid or an alerts grid.
    void caseGridMenuRequested(int tab);
    void alertGridMenuRequested(int tab);
    // "case_deal", "case_ignore", "case_close" or "case_props" from the main toolbar.
    void caseCommandRequested(const QString& key);
    // What the operator's input started has ended (see operatorActing()).
    void operatorInputEnded();
    // The operator pressed with the tab's case (none: nothing) on the screen, and the console has
    // brought another on show since: it is to be on show again for what the press does.
    void caseSeenAtPress(int tab, const QString& caseId);

protected:
    bool event(QEvent* event) override;
    // The operator's input while paints are held.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildDetailRow(QWidget& client);
    void buildCaseTabs(QWidget& client);
    void buildMenus();
    QTableView* addGrid(QWidget& page, const char* name, GridModel& model);
    void watchCaseGrid(QTableView& view, int tab);
    void watchAlertGrid(QTableView& view, int tab);
    void watchGrid(QTableView& view, int tab, void (frmZRVConsole::*rowEntered)(int),
                   void (frmZRVConsole::*menuRequested)(int), std::function<bool()> quiet = {});
    void setUpGridHeaders();
    void enableCaseCommands();
    void applyGeometry(const ConsoleLayoutResult& result);
    ConsoleLayoutInput layoutInput() const;
    void minimiseToTray();
    QTableView* caseList(int tab) const;

    AppState& m_state;
    Services m_s;
    std::unique_ptr<HotSettingsWindows> m_hotSettings;
    ConsoleGeometry m_geometry;
    bool m_consoleLoading = false;
    bool m_programShowsTab = false;
    // A case is on show, for the case commands to act on.
    bool m_caseChosen = false;
    bool m_paintsHeld = false;
    // Held by holdPaintsFirmly(): the operator's input does not let go.
    bool m_heldFirmly = false;
    bool m_paintWaits = false;
    bool m_inputToPaint = false;
    OperatorInput* m_operatorInput;
    ScreenAtPress* m_screenAtPress = nullptr;
    bool m_loaded = false;
    bool m_taskbarLogged = false;
    QStringList m_socketStateNames;

    QTimer m_tmrClock;
    QTimer m_tmrTPAprocess;
    QTimer m_tmrClickClosedCase;

    // The awareness check, opened by the clock and above every other window.
    DesktopWindowLayer m_layer;
    QPointer<frmSystemCheck> m_systemCheck;

    ConsoleMainToolbar* tbrMain = nullptr;
    QLabel* lblAssetDetails = nullptr;
    ConsoleDetailsFrame* frDetails = nullptr;
    ConsoleMediaPanel* frMediaPanel = nullptr;
    QTabWidget* tsAlertDetails = nullptr;
    ConsoleAlertDetailsTab* m_alertDetails = nullptr;
    QTableView* grid_responders = nullptr;
    QTreeWidget* tree_lw = nullptr;
    QTreeWidget* tree_assets = nullptr;
    QTabWidget* tsAlerts = nullptr;
    ConsoleHistoryTab* m_historyTab = nullptr;
    QTableView* caseGrids[4] = {};
    QTableView* alertGrids[4] = {};
    QTableView* grid_alerts_wemb = nullptr;
    QComboBox* cboDevicesMic = nullptr;
    QComboBox* cboDevicesSpeaker = nullptr;
    QStatusBar* sbDovrane = nullptr;
};
