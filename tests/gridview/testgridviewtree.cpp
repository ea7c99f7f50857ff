/*
 * Checks that applyTree carries a TreeState's texts, keys, icons and expansion into a QTreeView
 * and a QTreeWidget. Both tests use the same sample tree, but the first reads it through model
 * indexes and the second through widget items. Each then applies another tree to the same view to
 * show that the old nodes are replaced and not added to.
 */
#include "gridview/treeview.h"

#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using localdb::TreeState;

namespace {

// Two locations; the first open with a closed department, the scroll target a user inside it.
TreeState sampleTree()
{
    TreeState tree;
    // add returns a number that serves as the parent of later nodes, so parents must be added
    // before their children; -1 makes a top-level node.
    const int north = tree.add(-1, "L\tNorth\tL1", "North", 1);
    const int sales = tree.add(north, "D\tNorth\tSales\tL1\tD1", "Sales", 2);
    const int ann = tree.add(sales, "U\tA001\tTrue\tNorth\tSales", "Ann", 4);
    tree.add(-1, "L\tSouth\tL2", "South", 1);
    tree.scrollTo(ann);
    // Opens the nodes whose key starts with L: North opens, while Sales, with a key starting with
    // D, stays closed.
    tree.expandOnly(QLatin1Char('L'));
    return tree;
}

// Only indexes 1 and 4 hold a picture, so North (1) must show an icon and Sales (2) must not.
QList<QIcon> images()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    return {QIcon(), QIcon(pixmap), QIcon(), QIcon(), QIcon(pixmap)};
}

} // namespace

TEST(GridviewTree, KeysTextsAndExpansionOnATreeView)
{
    QTreeView view;
    view.show();
    applyTree(sampleTree(), view, images());

    const QAbstractItemModel* model = view.model();
    ASSERT_EQ(model->rowCount(), 2);
    const QModelIndex north = model->index(0, 0);
    const QModelIndex sales = model->index(0, 0, north);
    const QModelIndex ann = model->index(0, 0, sales);
    EXPECT_EQ(north.data().toString(), "North");
    EXPECT_EQ(north.data(kTreeKeyRole).toString(), "L\tNorth\tL1");
    EXPECT_EQ(ann.data().toString(), "Ann");
    EXPECT_EQ(ann.data(kTreeKeyRole).toString(), "U\tA001\tTrue\tNorth\tSales");
    EXPECT_EQ(model->index(1, 0).data(kTreeKeyRole).toString(), "L\tSouth\tL2");
    EXPECT_FALSE(north.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(sales.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model->flags(ann) & Qt::ItemIsEditable);
    // The scroll to Ann leaves her department closed.
    EXPECT_TRUE(view.isExpanded(north));
    // QTreeView::scrollTo opens the parents of its target on its own, so this would fail if the
    // scroll had the last word over the expansion state.
    EXPECT_FALSE(view.isExpanded(sales));

    // A second apply replaces the nodes in the same model.
    TreeState other;
    other.add(-1, "L\tEast\tL3", "East", 1);
    applyTree(other, view, images());
    EXPECT_EQ(view.model(), model);
    // The indexes taken earlier pointed at replaced nodes, so the lookup starts again from the
    // root.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), "East");
}

TEST(GridviewTree, KeysTextsAndExpansionOnATreeWidget)
{
    QTreeWidget view;
    view.show();
    applyTree(sampleTree(), view, images());
    ASSERT_EQ(view.topLevelItemCount(), 2);
    QTreeWidgetItem* north = view.topLevelItem(0);
    QTreeWidgetItem* sales = north->child(0);
    EXPECT_EQ(north->text(0), "North");
    EXPECT_EQ(sales->data(0, kTreeKeyRole).toString(), "D\tNorth\tSales\tL1\tD1");
    EXPECT_EQ(sales->child(0)->text(0), "Ann");
    EXPECT_TRUE(north->isExpanded());
    EXPECT_FALSE(sales->isExpanded());
    EXPECT_FALSE(sales->flags() & Qt::ItemIsEditable);

    // An empty tree clears the widget, so the item pointers taken above must not be used after
    // this call.
    applyTree(TreeState(), view);
    EXPECT_EQ(view.topLevelItemCount(), 0);
}
