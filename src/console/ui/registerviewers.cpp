/*
 * Shows the rows of a register in a window that refreshes itself. The viewer owns the grid model,
 * the register fills it, and the table reads it through a proxy that changes only the alignment.
 * One timer renews the caption and rows together, while a much faster one watches the red cases
 * and moves the top-most state between viewer and console. RegisterViewers makes a viewer when
 * first asked and holds it by a QPointer, which turns null once the closed window has deleted
 * itself, so that the next request makes a new one.
 */
#include "console/ui/registerviewers.h"

#include "cases/caselists.h"
#include "cases/gridmodel.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "console/ui/alertwindows.h"
#include "gridview/gridview.h"
#include "localdb/gridlayouts.h"
#include "settings/ui/formtranslator.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTableView>

namespace {

constexpr int kHeaderTwips = 300;
constexpr int kRowTwips = 750;
constexpr int kNoteMarginTwips = 200;
// The on-duty viewer's inner area at design.
constexpr int kOnDutyWidthTwips = 9525;
constexpr int kOnDutyHeightTwips = 4335;

int px(int twips)
{
    // Whole pixels only: the division drops the remainder.
    return twips / localdb::kTwipsPerPixel;
}

// Every cell is aligned left and top.
class TopLeftCells final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Answers for every cell whatever the model says; all other roles pass through to it.
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignTop);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

int noteColumnWidth(int gridWidthTwips, const std::vector<RegisterColumn>& columns)
{
    int others = 0;
    // Leaves out the last column, which is the note itself. Written as i + 1 < size() because
    // size() - 1 would wrap round on an empty list. With a grid of 9525 and other columns adding
    // up to 5500, the note gets 9525 - 5500 - 200 = 3825.
    for (size_t i = 0; i + 1 < columns.size(); ++i)
        others += columns[i].width;
    const int width = gridWidthTwips - others - kNoteMarginTwips;
    return width > 0 ? width : 0;
}

// m_columns is declared ahead of m_grid and so is bound first; titlesOf() relies on that order.
RegisterViewer::RegisterViewer(Kind kind, AppState& state, Registers& registers, CaseLists& lists,
                               WindowLayer& layer, QWidget* console, FormTranslator* translator)
    : m_kind(kind), m_state(state), m_registers(registers), m_lists(lists), m_layer(layer),
      m_console(console), m_columns(kind == Kind::Tpa ? tpa_grid_columns() : onduty_grid_columns()),
      m_grid(std::make_unique<GridModel>(titlesOf(m_columns)))
{
    const bool tpa = kind == Kind::Tpa;
    setObjectName(tpa ? QStringLiteral("frmTPAViewer") : QStringLiteral("frmOnDutyViewer"));
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tpa ? QStringLiteral("Active Timed Personal Alert") : QStringLiteral("OnDuty Manager"));
    // m_view is not made yet, but a hidden widget gets its resize event only when shown, so
    // resizeEvent() finds the view in place.
    resize(px(kOnDutyWidthTwips), px(kOnDutyHeightTwips));
    m_view = new QTableView(this);
    m_view->setObjectName(tpa ? QStringLiteral("grid_tpa") : QStringLiteral("grid_OnDuty"));
    m_view->verticalHeader()->hide();
    m_view->setWordWrap(true);
    // The proxy belongs to the view, while the model behind it stays the viewer's own, for
    // loadGrid() to fill.
    auto* cells = new TopLeftCells(m_view);
    cells->setSourceModel(m_grid.get());
    m_view->setModel(cells);
    m_tmrUpdate.setObjectName(QStringLiteral("tmrUpdate"));
    m_tmrUpdate.setInterval(5000);
    connect(&m_tmrUpdate, &QTimer::timeout, this, &RegisterViewer::tmrUpdate_Timer);
    m_tmrManage.setObjectName(QStringLiteral("tmrManage"));
    m_tmrManage.setInterval(50);
    connect(&m_tmrManage, &QTimer::timeout, this, &RegisterViewer::tmrManage_Timer);

    // Runs before setCaption(), which then replaces the plain title with the one that carries the
    // refresh time.
    if (translator)
        translator->process_form(*this);
    setCaption();
    m_layer.setTopMost(*this, true);
    QList<int> widths;
    for (const RegisterColumn& column : m_columns)
        widths << column.width;
    // Needs the model set above, as the view has no columns to size without it.
    applyGridColumns(*m_view, widths, kRowTwips, kHeaderTwips);
    loadGrid();
    m_tmrUpdate.start();
    m_tmrManage.start();
}

RegisterViewer::~RegisterViewer() = default;

void RegisterViewer::showViewer()
{
    if (m_kind == Kind::Tpa)
        showMaximized();
    else
        show();
}

void RegisterViewer::setCaption()
{
    // The 5 seconds match the interval of m_tmrUpdate, and the two must change together. A load at
    // 10:00:58 announces 10:01:03.
    const QString next = m_state.clock->now().addSecs(5).toString(QStringLiteral("HH:mm:ss"));
    setWindowTitle((m_kind == Kind::Tpa ? QStringLiteral("Active Timed Personal Alert - Next Refresh at ")
                                        : QStringLiteral("OnDuty Manager - Next Refresh at ")) +
                   next);
}

void RegisterViewer::loadGrid()
{
    // Painting is held back so that a half-filled grid is not drawn.
    m_view->setUpdatesEnabled(false);
    if (m_kind == Kind::Tpa)
        m_registers.load_tpa_grid(*m_grid);
    else
        m_registers.load_onduty_grid(*m_grid);
    m_view->setUpdatesEnabled(true);
}

void RegisterViewer::tmrUpdate_Timer()
{
    setCaption();
    loadGrid();
}

void RegisterViewer::tmrManage_Timer()
{
    // Stopped during the work and started again at the end, so a tick cannot come in the middle of
    // the window calls, and the 50 ms count from when they are done.
    m_tmrManage.stop();
    // One more than the number of cases: 1 means that none waits, and two red cases give 3.
    const int rows = m_lists.caseGrid(CaseLists::RedOpen).entries() + 1;
    if (m_console) {
        // m_yielded limits the handover to one for each spell of waiting cases; without it the
        // windows would be reordered and the viewer activated at every tick.
        if (rows > 1 && !m_yielded) {
            m_yielded = true;
            m_layer.setTopMost(*this, false);
            m_layer.setTopMost(*m_console, true);
            m_layer.activate(*this);
        } else if (rows == 1 && m_yielded) {
            // Only the console's state is taken back; the viewer does not become top-most again.
            // Clearing the flag lets the next red case cause a new handover.
            m_layer.setTopMost(*m_console, false);
            m_yielded = false;
        }
    }
    m_tmrManage.start();
}

bool RegisterViewer::event(QEvent* event)
{
    // Applies to both kinds: even the on-duty viewer comes back from minimised at full size, not
    // at its design size.
    if (event->type() == QEvent::WindowActivate && isMinimized())
        showMaximized();
    return QWidget::event(event);
}

void RegisterViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    // The view's width is in pixels and the column widths in twips, so it is converted for the sum
    // and the result converted back below.
    const int note = noteColumnWidth(m_view->width() * localdb::kTwipsPerPixel, m_columns);
    const int last = int(m_columns.size()) - 1;
    // A note column with no room left is hidden, and comes back once a resize leaves it some
    // width.
    m_view->setColumnHidden(last, note == 0);
    if (note > 0)
        m_view->setColumnWidth(last, px(note));
}

void RegisterViewer::closeEvent(QCloseEvent* event)
{
    // The deletion that follows a close waits for the event loop, so the timers are stopped here
    // to keep a tick from reaching a closed window.
    m_tmrUpdate.stop();
    m_tmrManage.stop();
    event->accept();
}

RegisterViewers::RegisterViewers(AppState& state, Registers& registers, CaseLists& lists, WindowLayer& layer,
                                 std::function<QWidget*()> console, FormTranslator* translator)
    : m_state(state), m_registers(registers), m_lists(lists), m_layer(layer), m_console(std::move(console)),
      m_translator(translator)
{
}

// The viewers are windows of their own; they go with the console.
RegisterViewers::~RegisterViewers()
{
    // A viewer already closed and deleted has left its pointer null, and deleting null does
    // nothing.
    delete m_tpaViewer;
    delete m_ondutyViewer;
}

void RegisterViewers::show_tpa_viewer()
{
    showViewer(m_tpaViewer, RegisterViewer::Kind::Tpa);
}

void RegisterViewers::show_onduty_viewer()
{
    showViewer(m_ondutyViewer, RegisterViewer::Kind::OnDuty);
}

void RegisterViewers::showViewer(QPointer<RegisterViewer>& viewer, RegisterViewer::Kind kind)
{
    if (viewer) {
        m_layer.activate(*viewer);
        return;
    }
    // The console is asked for at this moment, not when the registers are set up. It may be null,
    // in which case the viewer never hands over the top.
    viewer = new RegisterViewer(kind, m_state, m_registers, m_lists, m_layer,
                                m_console ? m_console() : nullptr, m_translator);
    viewer->showViewer();
}

void RegisterViewers::expire_tpa()
{
    m_registers.db_expire_tpa();
}
