#include "console/ui/screenatpress.h"

#include "cases/gridmodel.h"
#include "common/clock.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTableView>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <tuple>

namespace {

// The keyboard's menu comes without a stamp, ahead of its key's press, which carries one and waits
// in the window system's queue behind it.
quint64 queuedKeyStamp()
{
    using Queue = QWindowSystemInterfacePrivate;
    const auto* key = static_cast<Queue::UserEvent*>(Queue::peekWindowSystemEvent(Queue::Key));
    return key ? key->timestamp : 0;
}

} // namespace

ScreenAtPress::ScreenAtPress(Console console) : QObject(&console.window), m_console(std::move(console))
{
    qApp->installEventFilter(this);
}

ScreenAtPress::~ScreenAtPress()
{
    qApp->removeEventFilter(this);
}

ScreenFrames::Frame ScreenAtPress::frameNow() const
{
    ScreenFrames::Frame frame;
    std::tie(frame.tab, frame.caseId) = m_console.onShow();
    const QTableView* list = m_console.caseList(frame.tab);
    const auto* grid = list ? qobject_cast<const GridModel*>(list->model()) : nullptr;
    if (!grid || !list->isVisible())
        return frame;
    const int first = list->rowAt(0);
    if (first < 0)
        return frame;
    const int atBottom = list->rowAt(list->viewport()->height() - 1);
    const int last = atBottom < 0 ? grid->entries() - 1 : atBottom;
    for (int row = first; row <= last; ++row) {
        const int top = list->rowViewportPosition(row);
        frame.rows.push_back({grid->caseId(row), top, top + list->rowHeight(row)});
    }
    return frame;
}

void ScreenAtPress::painted()
{
    ScreenFrames::Frame frame = frameNow();
    frame.paintedMs = m_console.clock.monotonicMs();
    frame.byOperator = std::exchange(m_wheeled, false) || m_puttingBack || m_console.operatorActing();
    m_frames.painted(std::move(frame));
}

bool ScreenAtPress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_console.window.windowHandle()) {
        const auto made = [&](quint64 stamp) {
            return m_stamps.madeAt(stamp, m_console.clock.monotonicMs());
        };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress: {
            const auto& input = static_cast<const QInputEvent&>(*event);
            return !reachesWindow(input, input.timestamp(), made(input.timestamp()));
        }
        case QEvent::ContextMenu: {
            const auto& menu = static_cast<const QContextMenuEvent&>(*event);
            // A menu of the mouse's comes after its press, which has been through here.
            if (menu.reason() != QContextMenuEvent::Keyboard)
                break;
            const quint64 stamp = queuedKeyStamp();
            return !reachesWindow(menu, stamp, made(stamp));
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            made(static_cast<const QInputEvent*>(event)->timestamp());
            break;
        default:
            break;
        }
        return false;
    }
    const QEvent::Type type = event->type();
    // A press soon after the one before reaches its widget as a double click, in place of the press.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if ((!press && type != QEvent::KeyPress && type != QEvent::Wheel) || m_resending ||
        !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &m_console.window)
        return false;
    // The wheel moves what the screen shows by the operator's hand, as a press or key would.
    if (type == QEvent::Wheel) {
        m_wheeled = true;
        return false;
    }
    const std::optional<int> tab = listOfViewport(watched);
    if (press && tab && !reachesList(*m_console.caseList(*tab), *tab, static_cast<QMouseEvent&>(*event)))
        return true;
    m_frames.actedOn();
    return false;
}

bool ScreenAtPress::reachesWindow(const QInputEvent& input, quint64 stamp, qint64 madeAtMs)
{
    if (input.type() == QEvent::KeyPress && std::exchange(m_refusedMenuKey, 0) == stamp && stamp != 0)
        return false;
    const ScreenFrames::Frame* seen = m_frames.seenAt(madeAtMs);
    m_pressFrame = seen ? std::optional(*seen) : std::nullopt;
    m_pressStamp = stamp;
    const bool movedOnByItself = seen && m_console.onShow() != std::pair(seen->tab, seen->caseId) &&
                                 !m_frames.operatorChangedSince(*seen);
    if (movedOnByItself) {
        const ScreenFrames::Frame wanted = *seen;
        {
            const QScopedValueRollback puttingBack(m_puttingBack, true);
            m_console.putBack(wanted.tab, wanted.caseId);
        }
        if (m_console.onShow() != std::pair(wanted.tab, wanted.caseId) &&
            refusedWithItsCaseGone(input, wanted.tab)) {
            if (input.type() == QEvent::ContextMenu)
                m_refusedMenuKey = stamp;
            m_console.caseLeft(wanted.caseId);
            return false;
        }
    }
    m_frames.actedOn();
    return true;
}

// A press or the keyboard's menu was about the case that was on show: with it gone, they do
// nothing. A press on a case list is about the row under the pointer, and a key may be typing.
bool ScreenAtPress::refusedWithItsCaseGone(const QInputEvent& input, int tab) const
{
    if (input.type() == QEvent::KeyPress)
        return false;
    if (input.type() != QEvent::MouseButtonPress)
        return true;
    const QTableView* list = m_console.caseList(tab);
    const QPoint at = static_cast<const QMouseEvent&>(input).position().toPoint();
    return !list || m_console.window.childAt(at) != list->viewport();
}

std::optional<int> ScreenAtPress::listOfViewport(const QObject* viewport) const
{
    for (int tab : {0, 1, 2, 3, 5}) {
        const QTableView* list = m_console.caseList(tab);
        if (list && list->viewport() == viewport)
            return tab;
    }
    return std::nullopt;
}

bool ScreenAtPress::reachesList(QTableView& list, int tab, QMouseEvent& press)
{
    // A right press moves no row: its menu is about the case on show, put back already.
    if (!m_pressFrame || press.timestamp() != m_pressStamp || press.button() == Qt::RightButton)
        return true;
    const ScreenFrames::Frame seen = *std::exchange(m_pressFrame, std::nullopt);
    auto* grid = qobject_cast<GridModel*>(list.model());
    if (seen.tab != tab || !grid)
        return true;
    const QPoint at = press.position().toPoint();
    const QString seenCase = seen.caseAt(at.y());
    const int rowNow = list.rowAt(at.y());
    if (seenCase == (rowNow >= 0 ? grid->caseId(rowNow) : QString()))
        return true;
    // Where no row was, nothing is chosen.
    if (seenCase.isEmpty())
        return false;
    const int row = grid->findCase(seenCase);
    if (row < 0) {
        m_console.caseLeft(seenCase);
        return false;
    }
    const QModelIndex cell = grid->index(row, std::max(list.columnAt(at.x()), 0));
    list.scrollTo(cell);
    const QPoint onRow(at.x(), list.visualRect(cell).center().y());
    QMouseEvent moved(press.type(), onRow, list.viewport()->mapToGlobal(onRow), press.button(),
                      press.buttons(), press.modifiers(), press.pointingDevice());
    moved.setTimestamp(press.timestamp());
    const QScopedValueRollback resending(m_resending, true);
    QCoreApplication::sendEvent(list.viewport(), &moved);
    return false;
}
