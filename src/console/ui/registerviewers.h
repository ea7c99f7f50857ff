#pragma once

#include "cases/registers.h"
#include "console/consoleservices.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

struct AppState;
class CaseLists;
class FormTranslator;
class GridModel;
class QTableView;
class WindowLayer;

// The width of a viewer's "Note" column in twips: the grid's width less the other columns (the
// hidden ones count 0) less 200, or 0 when nothing is left.
int noteColumnWidth(int gridWidthTwips, const std::vector<RegisterColumn>& columns);

// frmTPAViewer and frmOnDutyViewer: the active rows of a register, read again every 5 s. While
// unmanaged red cases wait, the viewer hands the top of the window order to the console once,
// and takes the console's top-most state away again once none is left. It deletes itself once
// closed, which stops both timers.
class RegisterViewer final : public QWidget
{
    Q_OBJECT
public:
    enum class Kind
    {
        Tpa,
        OnDuty
    };

    // The window's Load handler runs here; show() shows it maximised (the timed personal alert
    // viewer) or at its design size.
    RegisterViewer(Kind kind, AppState& state, Registers& registers, CaseLists& lists, WindowLayer& layer,
                   QWidget* console, FormTranslator* translator);
    ~RegisterViewer() override;

    void showViewer();
    void tmrUpdate_Timer();
    void tmrManage_Timer();

    QTimer& tmrUpdate() { return m_tmrUpdate; }
    QTimer& tmrManage() { return m_tmrManage; }
    GridModel& grid() { return *m_grid; }
    QTableView& gridView() { return *m_view; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setCaption();
    void loadGrid();

    Kind m_kind;
    AppState& m_state;
    Registers& m_registers;
    CaseLists& m_lists;
    WindowLayer& m_layer;
    QPointer<QWidget> m_console;
    const std::vector<RegisterColumn>& m_columns;
    std::unique_ptr<GridModel> m_grid;
    QTableView* m_view = nullptr;
    QTimer m_tmrUpdate;
    QTimer m_tmrManage;
    bool m_yielded = false;
};

// The console's registers: one viewer of each kind, brought up again while it is open (its Load
// handler does not run again), and the minute timer's expiry.
class RegisterViewers final : public ConsoleRegisters
{
public:
    // console gives the console window, which the viewers let to the top while red cases wait.
    RegisterViewers(AppState& state, Registers& registers, CaseLists& lists, WindowLayer& layer,
                    std::function<QWidget*()> console, FormTranslator* translator);
    ~RegisterViewers() override;

    void show_tpa_viewer() override;
    void show_onduty_viewer() override;
    void expire_tpa() override;

    RegisterViewer* tpaViewer() const { return m_tpaViewer; }
    RegisterViewer* ondutyViewer() const { return m_ondutyViewer; }

private:
    void showViewer(QPointer<RegisterViewer>& viewer, RegisterViewer::Kind kind);

    AppState& m_state;
    Registers& m_registers;
    CaseLists& m_lists;
    WindowLayer& m_layer;
    std::function<QWidget*()> m_console;
    FormTranslator* m_translator;
    QPointer<RegisterViewer> m_tpaViewer;
    QPointer<RegisterViewer> m_ondutyViewer;
};
