#pragma once

#include <QWidget>

#include <functional>

struct AppState;
class CaseHistory;
class CaseLists;
class GridModel;
struct HistoryFilters;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;

namespace localdb {
class DataAccess;
}

// The "Case History" tab of the case tabs: the history grids grid_historycases and
// grid_historycases_alerts, the banner lblDashBoard behind them, and the search's filters
// (department, lone worker, alert type, the from and to dates with their calendars, the quick
// ranges and cmdSearch), which it hands to the history search.
class ConsoleHistoryTab final : public QWidget
{
public:
    struct Services
    {
        const AppState& state;
        CaseLists& lists;
        localdb::DataAccess& access;
        // Without it the filters search nothing.
        CaseHistory* history = nullptr;
    };
    // Makes a grid of the console on the page, a view of the model.
    using MakeGrid = std::function<QTableView*(QWidget& page, const char* name, GridModel& model)>;

    ConsoleHistoryTab(Services services, const MakeGrid& makeGrid);

    // grid_historycases, grid_historycases_alerts and lblDashBoard.
    QTableView* historyCases() const { return grid_historycases; }
    QTableView* historyAlerts() const { return grid_historycases_alerts; }
    QLabel* dashBoard() const { return lblDashBoard; }

    // Fills the filters anew: every lone worker, every department, none chosen.
    void load_history_filters();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFilters();
    void connectSearch();
    void cboDepartments_Click();
    HistoryFilters historyFilters();

    Services m_s;
    QTableView* grid_historycases = nullptr;
    QTableView* grid_historycases_alerts = nullptr;
    QLabel* lblDashBoard = nullptr;
    QComboBox* cboDepartments = nullptr;
    QComboBox* cboDepartmentsID = nullptr;
    QComboBox* cboLoneWorkers = nullptr;
    QComboBox* cboLoneWorkersID = nullptr;
    QLabel* lblLoneWorkerCount = nullptr;
    QRadioButton* optAlertType[4] = {};
    QLineEdit* searchFROM = nullptr;
    QLineEdit* searchTO = nullptr;
};
