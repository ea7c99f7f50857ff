#include "cases/gridmodel.h"

#include <QBrush>
#include <QSignalSpy>

#include <gtest/gtest.h>

// A view keeps its header and scroll state only when the rows go as a removal, never a reset.
TEST(GridModel, ClearingRemovesTheRowsWithoutAReset)
{
    GridModel grid({"Date", "Case ID"});
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&grid, &QAbstractItemModel::rowsRemoved);

    grid.clearRows();
    EXPECT_EQ(removals.count(), 0);

    grid.appendRow({"2026/03/13 10:14:00", "CASE1"});
    grid.appendRow({"2026/03/13 10:15:00", "CASE2"});
    grid.setCurrentRow(1);
    grid.clearRows();
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals[0][1].toInt(), 0);
    EXPECT_EQ(removals[0][2].toInt(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(grid.entries(), 0);
    EXPECT_EQ(grid.currentRow(), -1);
}

// The highlight is the grid's own: the row highlighted before gets white (but its first column),
// and the remembered row follows the rows that are added or taken away.
TEST(GridModel, HighlightMovesWithinItsGrid)
{
    using Bg = GridModel::Background;
    GridModel grid({"Date", "Name", "Case ID"});
    for (const char* id : {"C1", "C2", "C3"})
        grid.appendRow({"d", "n", id});
    const auto backgrounds = [&](int row) {
        QString shown;
        for (int c = 0; c < grid.columnCount(); ++c)
            shown += grid.background(row, c) == Bg::Light   ? 'L'
                     : grid.background(row, c) == Bg::White ? 'W'
                                                            : '-';
        return shown;
    };

    grid.moveHighlight(0, 0);
    EXPECT_EQ(backgrounds(0), "LLL");
    grid.moveHighlight(0, 0);
    EXPECT_EQ(backgrounds(0), "LLL");
    grid.moveHighlight(2, 0);
    EXPECT_EQ(backgrounds(0), "LWW");
    EXPECT_EQ(backgrounds(2), "LLL");
    EXPECT_EQ(grid.data(grid.index(2, 1), Qt::BackgroundRole).value<QBrush>().color(),
              GridModel::lightColour());
    EXPECT_EQ(grid.data(grid.index(0, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
    EXPECT_FALSE(grid.data(grid.index(1, 1), Qt::BackgroundRole).isValid());

    grid.insertRowAt(0, {"d", "n", "C0"});
    EXPECT_EQ(grid.highlightedRow(), 3);
    grid.removeDataRow(1);
    EXPECT_EQ(grid.highlightedRow(), 2);
    grid.removeDataRow(2);
    EXPECT_EQ(grid.highlightedRow(), -1);
    grid.moveHighlight(1, 1);
    EXPECT_EQ(backgrounds(1), "-LL");
    grid.clearRows();
    EXPECT_EQ(grid.highlightedRow(), -1);
}

// One current row, held by the grid's selection model that its view shares: it follows its row
// when rows above it come or go, shows as the selected row, and leaves none when it goes itself.
TEST(GridModel, CurrentRowFollowsItsRow)
{
    GridModel grid({"Date", "Case ID"});
    for (const char* id : {"C1", "C2", "C3", "C4"})
        grid.appendRow({"d", id});
    grid.setCurrentRow(2);
    grid.removeDataRow(0);
    EXPECT_EQ(grid.caseId(grid.currentRow()), "C3");
    grid.insertRowAt(0, {"d", "C0"});
    EXPECT_EQ(grid.caseId(grid.currentRow()), "C3");
    EXPECT_TRUE(grid.selection().isRowSelected(grid.currentRow()));

    grid.removeDataRow(grid.currentRow());
    EXPECT_EQ(grid.currentRow(), -1);
    EXPECT_FALSE(grid.selection().hasSelection());
}

// A bare CR (and CR LF) breaks the line on screen; the cell keeps what it was given.
TEST(GridModel, LineBreaksAtDisplayOnly)
{
    GridModel grid({"Communication"});
    grid.appendRow({"From: A\rTo: B\r\nAbout: C"});
    EXPECT_EQ(grid.cell(0, 0), "From: A\rTo: B\r\nAbout: C");
    EXPECT_EQ(grid.data(grid.index(0, 0), Qt::DisplayRole).toString(), "From: A\nTo: B\nAbout: C");
}
