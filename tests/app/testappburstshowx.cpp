// The burst's console on a real X display, the Xvfb fixture's: where its case lists paint their
// rows while the operator's input on the display (by xdotool) waits to be taken.
#include "burstondisplay.h"
#include "support/widgetsupport.h"

#include <QStyleHints>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Where a case list paints its cases, each as its case and the top of its row in the viewport, "BURST7@-4
// BURST8@36", as it last painted them.
class PaintedRows
{
public:
    PaintedRows(QTableView& list, const GridModel& grid)
        : m_list(list), m_grid(grid), m_watch(*list.viewport(), QEvent::Paint, [this] { m_last = rowsNow(); })
    {
    }
    const QString& last() const { return m_last; }
    QString rowsNow() const
    {
        QStringList rows;
        const int first = m_list.rowAt(0);
        const int atBottom = m_list.rowAt(m_list.viewport()->height() - 1);
        const int last = atBottom < 0 ? m_grid.entries() - 1 : atBottom;
        for (int row = first; first >= 0 && row <= last; ++row)
            rows << QStringLiteral("%1@%2").arg(m_grid.caseId(row)).arg(m_list.rowViewportPosition(row));
        return rows.join(u' ');
    }

private:
    QTableView& m_list;
    const GridModel& m_grid;
    QString m_last;
    testing_support::EventWatch m_watch;
};

// The burst's console on the display, its red list filled by batches of cases.
class RowsOnDisplay : public BurstOnDisplay
{
protected:
    // Forty new cases come, the newest on show at the red list's end, and the operator turns the wheel
    // up on the list by `wheelUp` notches: the first of the cases. Counts `next` on past them.
    int listed(int& next, int wheelUp)
    {
        constexpr int kCases = 40;
        const int first = next;
        deliver(first, first + kCases);
        runBurst();
        EXPECT_TRUE(comesOnShow(caseOf(first + kCases - 1)));
        next += kCases;
        if (wheelUp > 0) {
            EXPECT_TRUE(pointAt(*redView->viewport()));
            EXPECT_TRUE(xdotool({"click", "--repeat", QString::number(wheelUp), "4"}));
        }
        return first;
    }
};

} // namespace

// Manage clicked on the display, the console taking the click only once the red list has moved
// under it (scrolled on by a burst's newer cases, or moved up by a case above its rows that left):
// while the question is up, the list paints the rows it painted at the click, each where it stood,
// its top row cut as it was (at the list's end) or whole as it was (scrolled up by the operator's
// wheel), and keeps them there while more cases come below or a case listed above them leaves.
TEST_F(RowsOnDisplay, UnderTheQuestionTheListShowsItsRowsWhereTheyStoodAtTheClick)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(manage && pointAt(*manage));
    const PaintedRows painted(*redView, red);
    int next = 0;
    const auto caseLeaves = [&](int n) {
        socket.deliver(cases_test::packetOf(cases_test::alert(caseOf(n), MEDIA_CASE_CLOSED, ALERT_RED)));
    };
    const struct
    {
        const char* list;
        // Notches of the wheel turned up on the list at its end.
        int wheelUp;
        // While the click waits, the burst's next cases come; or else a case listed above leaves.
        bool burst;
        const char* meanwhile;
        // Given the first case of the list's batch, while the question is up.
        std::function<void(int)> whileAsked;
    } cases[] = {
        {"at its end", 0, true, "nothing", {}},
        {"scrolled up", 2, true, "nothing", {}},
        {"at its end", 0, true, "more cases come", [&](int) { deliver(next + 20, next + 30); }},
        {"at its end", 0, true, "a case above leaves", caseLeaves},
        {"scrolled up", 2, true, "a case above leaves", caseLeaves},
        {"scrolled up", 2, false, "nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("the list ") + c.list + (c.burst ? ", scrolled on" : ", a case above left") +
                     " while the click waits, " + c.meanwhile + " while asked");
        const int first = listed(next, c.wheelUp);
        if (c.wheelUp > 0)
            ASSERT_TRUE(pointAt(*manage));
        runFor(kStandsMs);
        const int topRow = redView->rowAt(0);
        ASSERT_GT(topRow, red.findCase(caseOf(first))) << "a case of the batch is listed above the rows";
        EXPECT_EQ(redView->rowViewportPosition(topRow) < 0, c.wheelUp == 0) << "the top row cut";
        const QString atClick = painted.rowsNow();
        const QString onShow = highlighted();
        QString asked;
        p.k.t.prompt.onAsk = [&] {
            runTurns([&](int turn) {
                if (turn == 2 && c.whileAsked)
                    c.whileAsked(first);
                return turn < 30;
            });
            asked = painted.last();
        };
        const QString took = takenByManage([&] {
            QThread::msleep(kStandsMs);
            if (c.burst) {
                deliver(next, next + 20);
                EXPECT_TRUE(whileInputWaits([&] { return idPainted == worker(next + 19); }));
            } else {
                caseLeaves(first);
                EXPECT_TRUE(whileInputWaits([&] { return painted.last() != atClick; }));
            }
            EXPECT_NE(painted.last(), atClick) << "the list moved under the click";
        });
        next += 30;
        EXPECT_EQ(took, onShow);
        EXPECT_EQ(asked.toStdString(), atClick.toStdString());
        p.k.t.prompt.onAsk = {};
    }
}

// A double click on a row of the red list made on the display as a burst's cases come, taken only
// once the console has scrolled the list on: both presses choose the row that was under the pointer,
// and a while later (past the moment a list brings a pressed row that shows only in part into view)
// that row is still under the pointer and the list shows its rows where they stood at the click:
// the newest row at the list's end, a row in its middle, its top row, cut, and the bottom row, cut,
// of the list scrolled up by the operator's wheel. Where a case between the row and the case on
// show leaves as the burst comes, the rows from the top to the row stand where they stood.
TEST_F(RowsOnDisplay, ADoubleClickedRowStaysUnderThePointer)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const PaintedRows painted(*redView, red);
    const struct
    {
        const char* row;
        // The row, from the list's top row.
        int fromTop;
        // Notches of the wheel turned up on the list at its end.
        int wheelUp;
        // The rows from the row down to a case that leaves as the burst comes, 0 for none.
        int leavesBelow = 0;
    } rows[] = {{"the newest", 8, 0},
                {"a middle row", 4, 0},
                {"the top row", 0, 0},
                {"the bottom row", 8, 2},
                {"a middle row, a case below it leaving", 4, 0, 2}};
    int next = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        listed(next, r.wheelUp);
        runFor(kTurnMs);
        const int row = redView->rowAt(0) + r.fromTop;
        ASSERT_EQ(row == red.entries() - 1, r.fromTop == 8 && r.wheelUp == 0) << "the newest, the last row";
        const int top = std::max(redView->rowViewportPosition(row), 0);
        const int bottom = std::min(redView->rowViewportPosition(row) + redView->rowHeight(row),
                                    redView->viewport()->height());
        EXPECT_EQ(bottom - top < redView->rowHeight(row), r.fromTop == 0 || r.wheelUp > 0) << "shown in part";
        const QPoint at(redView->columnViewportPosition(1) + 5, (top + bottom) / 2);
        const QString pointedAt = red.caseId(row);
        const QPoint onScreen = redView->viewport()->mapToGlobal(at);
        ASSERT_TRUE(
            xdotool({"mousemove", "--sync", QString::number(onScreen.x()), QString::number(onScreen.y())}));
        runFor(kStandsMs);
        const QString atClick = painted.rowsNow();
        ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
        QThread::msleep(kStandsMs);
        if (r.leavesBelow > 0) {
            socket.deliver(cases_test::packetOf(
                cases_test::alert(red.caseId(row + r.leavesBelow), MEDIA_CASE_CLOSED, ALERT_RED)));
        }
        deliver(next, next + 20);
        EXPECT_TRUE(whileInputWaits([&] { return idPainted == worker(next + 19); }));
        next += 20;
        runFor(2 * QGuiApplication::styleHints()->mouseDoubleClickInterval());
        EXPECT_EQ(highlighted(), pointedAt);
        const int under = redView->rowAt(at.y());
        EXPECT_EQ(under < 0 ? QString() : red.caseId(under), pointedAt) << "under the pointer";
        // Below a case that left, the rows moved up: those down to the row stand.
        const QString standing = r.leavesBelow > 0
                                     ? atClick.left(atClick.indexOf(u' ', atClick.indexOf(pointedAt + u'@')))
                                     : atClick;
        EXPECT_EQ(painted.last().left(r.leavesBelow > 0 ? standing.size() : -1).toStdString(),
                  standing.toStdString());
    }
}
