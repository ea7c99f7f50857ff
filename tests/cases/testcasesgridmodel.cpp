#include "cases/gridmodel.h"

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
