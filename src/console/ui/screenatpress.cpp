#include "console/ui/screenatpress.h"

#include "cases/gridmodel.h"
#include "common/clock.h"
#include "console/ui/gridtableview.h"
#include "console/ui/typingbox.h"
#include "console/ui/xdisplay.h"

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
    qApp->installNativeEventFilter(&m_sentInput);
}

// Input comes late to a busy console, so its stamps alone may read the display's clock late, where
// none came at once for a while; the display's own time, asked as input comes, comes back at once
// whatever the console was busy with, and shows where the display's clock has fallen behind since.
std::optional<qint64> ScreenAtPress::readDisplayTime()
{
    const qint64 askedMs = m_console.clock.monotonicMs();
    const std::optional<quint32> now = x_display::timeNow(m_console.noDisplayClock);
    // The display answers in turn: the frames' questions, asked before, have their answers now.
    takeAnswers();
    if (!now)
        return std::nullopt;
    const qint64 answeredMs = m_console.clock.monotonicMs();
    const qint64 displayTime = m_stamps.displayAnswered(*now, askedMs, answeredMs);
    // A question waited for places the frames the display answered for as closely as any reading.
    m_frames.placeAnswered([&](qint64 displayMs) { return m_stamps.onOurClock(displayMs, answeredMs); });
    return displayTime;
}

void ScreenAtPress::takeAnswers()
{
    while (!m_unanswered.empty()) {
        const x_display::TimeAnswer answer = x_display::timeAnswered(m_unanswered.front().question);
        if (!answer.come)
            return;
        Asked asked = std::move(m_unanswered.front());
        m_unanswered.pop_front();
        const qint64 nowMs = m_console.clock.monotonicMs();
        asked.frame.paintedMs = nowMs;
        if (answer.time) {
            asked.frame.displayMs = m_stamps.readAnswer(*answer.time, asked.askedMs, nowMs);
            asked.frame.paintedMs = m_stamps.onOurClock(*asked.frame.displayMs, nowMs);
        }
        m_frames.painted(std::move(asked.frame));
    }
}

ScreenAtPress::~ScreenAtPress()
{
    qApp->removeNativeEventFilter(&m_sentInput);
    qApp->removeEventFilter(this);
}

ScreenFrames::Frame ScreenAtPress::frameNow() const
{
    ScreenFrames::Frame frame;
    std::tie(frame.tab, frame.caseId) = m_console.onShow();
    const QTableView* list = m_console.caseList(frame.tab);
    const auto painted = m_listRows.find(frame.tab);
    if (list && list->isVisible() && painted != m_listRows.end())
        frame.rows = painted->second;
    return frame;
}

std::vector<ScreenFrames::Row> ScreenAtPress::rowsOf(const QTableView& list)
{
    std::vector<ScreenFrames::Row> rows;
    const auto* grid = qobject_cast<const GridModel*>(list.model());
    const int first = list.rowAt(0);
    if (!grid || first < 0)
        return rows;
    const int atBottom = list.rowAt(list.viewport()->height() - 1);
    const int last = atBottom < 0 ? grid->entries() - 1 : atBottom;
    for (int row = first; row <= last; ++row) {
        const int top = list.rowViewportPosition(row);
        rows.push_back({grid->caseId(row), top, top + list.rowHeight(row)});
    }
    return rows;
}

const ScreenFrames::Frame* ScreenAtPress::lastPainted() const
{
    return m_unanswered.empty() ? m_frames.last() : &m_unanswered.back().frame;
}

void ScreenAtPress::painted()
{
    takeAnswers();
    ScreenFrames::Frame frame = frameNow();
    // What the operator's hands moved (a drag, the wheel) is seen as it is painted, though their
    // input may be over by then; a case that came on show with it is the console's doing.
    const ScreenFrames::Frame* last = lastPainted();
    const bool moved = std::exchange(m_operatorMoved, false) && last && last->tab == frame.tab &&
                       last->caseId == frame.caseId;
    frame.byOperator = moved || m_puttingBack || m_console.inputUnderWay();
    if (last && last->showsAsOn(frame))
        return;
    // A busy display draws what the window handed it only later, and stamps input made meanwhile
    // on what it showed before: the frame is on the screen from the display's answer to a question
    // asked after it, which comes once it has drawn the frame, read on its clock as input is. The
    // answer is taken once it has come, never waited for: a display far away or held up by another
    // client holds up nothing of the console's, and until then the frame counts as not yet shown.
    const qint64 askedMs = m_console.clock.monotonicMs();
    if (const std::optional<unsigned> question = x_display::askTime(m_console.noDisplayClock)) {
        m_unanswered.push_back({std::move(frame), *question, askedMs});
        return;
    }
    frame.paintedMs = askedMs;
    m_frames.painted(std::move(frame));
}

bool ScreenAtPress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_console.window.windowHandle()) {
        const auto made = [&](quint64 stamp) {
            return m_stamps.madeAt(stamp, m_console.clock.monotonicMs());
        };
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto& input = static_cast<const QInputEvent&>(*event);
            ++m_presses;
            readDisplayTime();
            m_pressRefused = !reachesWindow(input, input.timestamp(), made(input.timestamp()));
            return m_pressRefused;
        }
        case QEvent::MouseButtonDblClick:
            return m_pressRefused;
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            // A key in a text box, typing or only moving or copying in a read-only one, acts on no
            // case: what comes on show meanwhile stays, and the keys stay in their box.
            m_keyLeavesUnseen = typesInABox(key);
            if (m_keyLeavesUnseen) {
                made(key.timestamp());
                return false;
            }
            readDisplayTime();
            return !reachesWindow(key, key.timestamp(), made(key.timestamp()));
        }
        case QEvent::ContextMenu: {
            const auto& menu = static_cast<const QContextMenuEvent&>(*event);
            // A menu of the mouse's comes after its press, which has been through here.
            if (menu.reason() != QContextMenuEvent::Keyboard)
                break;
            const quint64 stamp = queuedKeyStamp();
            readDisplayTime();
            return !reachesWindow(menu, stamp, made(stamp));
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            const auto& mouse = static_cast<const QMouseEvent&>(*event);
            made(mouse.timestamp());
            m_operatorMoved |= event->type() == QEvent::MouseButtonRelease || mouse.buttons() != Qt::NoButton;
            break;
        }
        case QEvent::KeyRelease:
            m_keyLeavesUnseen = false;
            made(static_cast<const QInputEvent*>(event)->timestamp());
            break;
        case QEvent::Wheel:
            made(static_cast<const QInputEvent*>(event)->timestamp());
            break;
        default:
            break;
        }
        return false;
    }
    const QEvent::Type type = event->type();
    // The window may paint before a list has laid out rows that came or went: the rows on the
    // screen are those the list last painted.
    if (type == QEvent::Paint) {
        if (const std::optional<int> tab = listOfViewport(watched))
            m_listRows[*tab] = rowsOf(*m_console.caseList(*tab));
        return false;
    }
    // A press soon after the one before reaches its widget as a double click, in place of the press.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if ((!press && type != QEvent::KeyPress && type != QEvent::Wheel) || m_resending ||
        !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &m_console.window)
        return false;
    // The wheel moves what the screen shows by the operator's hand, as a press or key would.
    if (type == QEvent::Wheel) {
        m_operatorMoved = true;
        return false;
    }
    if (type == QEvent::KeyPress && m_keyLeavesUnseen)
        return false;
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
        const std::optional<int> pointerY = pointerOnList(input, wanted.tab);
        // A left press on the list is about the row under the pointer; anything else (the right
        // button's menu included) was about the case.
        const bool aboutARow = pointerY && static_cast<const QMouseEvent&>(input).button() == Qt::LeftButton;
        if (!aboutARow && !stillListed(wanted)) {
            if (input.type() != QEvent::KeyPress ||
                refusedWithItsCaseGone(static_cast<const QKeyEvent&>(input))) {
                if (input.type() == QEvent::ContextMenu)
                    m_refusedMenuKey = stamp;
                m_console.caseLeft(wanted.caseId);
                return false;
            }
            // A key that asks nothing of the case (Shift, ahead of F10) leaves what was seen as it
            // was: the keys after it are about the case that left too.
            m_keyLeavesUnseen = true;
            return true;
        }
        putBack(wanted, pointerY);
    } else if (seen && !m_frames.operatorChangedSince(*seen)) {
        // Rows that came or went since may have moved the list under the case that stayed.
        keepListAsSeen(*seen, pointerOnList(input, seen->tab));
    }
    m_frames.actedOn();
    return true;
}

void ScreenAtPress::putBack(const ScreenFrames::Frame& seen, std::optional<int> pointerY)
{
    keepListAsSeen(seen, pointerY);
    // The case's row made current again scrolls nothing: the list stays as it was seen.
    QTableView* list = m_console.caseList(seen.tab);
    const bool autoScroll = list && list->hasAutoScroll();
    if (list)
        list->setAutoScroll(false);
    {
        const QScopedValueRollback puttingBack(m_puttingBack, true);
        m_console.putBack(seen.tab, seen.caseId);
    }
    if (list)
        list->setAutoScroll(autoScroll);
}

void ScreenAtPress::keepListAsSeen(const ScreenFrames::Frame& seen, std::optional<int> pointerY)
{
    auto* list = dynamic_cast<GridTableView*>(m_console.caseList(seen.tab));
    const auto* grid = list ? qobject_cast<const GridModel*>(list->model()) : nullptr;
    if (!grid)
        return;
    std::vector<ScreenFrames::Row> rows = seen.rows;
    std::stable_partition(rows.begin(), rows.end(),
                          [&](const ScreenFrames::Row& row) { return row.caseId == seen.caseId; });
    if (pointerY)
        std::stable_partition(rows.begin(), rows.end(), [&](const ScreenFrames::Row& row) {
            return *pointerY >= row.top && *pointerY < row.bottom;
        });
    const auto listed = std::find_if(rows.begin(), rows.end(), [&](const ScreenFrames::Row& row) {
        return grid->findCase(row.caseId) >= 0;
    });
    if (listed != rows.end())
        list->holdRowAt(grid->findCase(listed->caseId), listed->top);
}

// The keyboard's menu on a list was about the case that was on show: with it gone, it does nothing.
// Another key acts in its control.
bool ScreenAtPress::refusedWithItsCaseGone(const QKeyEvent& key)
{
    return dynamic_cast<const GridTableView*>(QApplication::focusWidget()) && GridTableView::asksForMenu(key);
}

bool ScreenAtPress::stillListed(const ScreenFrames::Frame& seen) const
{
    const QTableView* list = m_console.caseList(seen.tab);
    const auto* grid = list ? qobject_cast<const GridModel*>(list->model()) : nullptr;
    return seen.caseId.isEmpty() || (grid && grid->findCase(seen.caseId) >= 0);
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

std::optional<int> ScreenAtPress::pointerOnList(const QInputEvent& input, int tab) const
{
    // The tab's list is where the frame had it, though another tab is on show now.
    const QTableView* list = m_console.caseList(tab);
    if (input.type() != QEvent::MouseButtonPress || !list)
        return std::nullopt;
    const QPoint at = list->viewport()->mapFrom(&m_console.window,
                                                static_cast<const QMouseEvent&>(input).position().toPoint());
    return list->viewport()->rect().contains(at) ? std::optional(at.y()) : std::nullopt;
}

bool ScreenAtPress::typesInABox(const QKeyEvent& key) const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == &m_console.window && typing_box::isTextBox(*focus) &&
           !GridTableView::asksForMenu(key);
}

bool ScreenAtPress::reachesList(QTableView& list, int tab, QMouseEvent& press)
{
    // A right press moves no row: its menu is about the case on show, put back already.
    auto* grid = qobject_cast<GridModel*>(list.model());
    if (press.button() == Qt::RightButton || !grid)
        return true;
    const QPoint at = press.position().toPoint();
    QString seenCase;
    if (press.type() == QEvent::MouseButtonDblClick && m_chosen && m_chosen->press + 1 == m_presses &&
        m_chosen->tab == tab) {
        seenCase = m_chosen->caseId;
    } else if (m_pressFrame && press.timestamp() == m_pressStamp) {
        const ScreenFrames::Frame seen = *std::exchange(m_pressFrame, std::nullopt);
        if (seen.tab != tab)
            return true;
        seenCase = seen.caseAt(at.y());
    } else {
        return true;
    }
    m_chosen = Chosen{m_presses, tab, seenCase};
    // The row the press lands on, the list laid out with the rows that came or went since it last
    // did, as the list itself finds it.
    const QModelIndex landsOn = list.indexAt(at);
    if (seenCase == (landsOn.isValid() ? grid->caseId(landsOn.row()) : QString()))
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
