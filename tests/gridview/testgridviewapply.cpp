#include "gridview/gridview.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

using localdb::GridState;

TEST(GridviewApply, OutboxHeadersOnATable)
{
    GridState grid;
    localdb::db_setup_outbox_titles(grid);
    grid.visible = false;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    const QList<QIcon> images = {QIcon(), QIcon(), QIcon(), QIcon(pixmap)};

    QTableView view;
    view.show();
    applyGrid(grid, view, images);

    const QAbstractItemModel* model = view.model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->columnCount(), 11);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Sent");
    EXPECT_EQ(model->headerData(8, Qt::Horizontal).toString(), "Mobile address");
    EXPECT_FALSE(model->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(view.isColumnHidden(0));
    EXPECT_TRUE(view.isColumnHidden(6));
    EXPECT_FALSE(view.isColumnHidden(5));
    EXPECT_EQ(view.columnWidth(2), 1900 / 15);
    EXPECT_EQ(view.verticalHeader()->minimumSectionSize(), 20);
    EXPECT_TRUE(view.isHidden());
}

TEST(GridviewApply, RowsOnATreeAndTheModelIsReused)
{
    GridState grid;
    grid.setColumnCount(2);
    grid.setRowCount(3);
    grid.cell(0, 0).text = "Team";
    grid.cell(0, 1).text = "Team ID";
    grid.cell(1, 0).text = "Red";
    grid.cell(2, 1).text = "T002";
    grid.setColumnWidth(0, 1500);
    grid.wordWrap = true;

    QTreeView view;
    applyGrid(grid, view);
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.model()->index(0, 0).data().toString(), "Red");
    EXPECT_EQ(view.model()->index(1, 1).data().toString(), "T002");
    EXPECT_EQ(view.columnWidth(0), 100);
    EXPECT_TRUE(view.wordWrap());

    // A second apply reuses the view's model.
    const QAbstractItemModel* first = view.model();
    grid.setRowCount(2);
    applyGrid(grid, view);
    EXPECT_EQ(view.model(), first);
    EXPECT_EQ(view.model()->rowCount(), 1);
}
