/*
 * Carries grid and tree states, kept in twips and plain values, over to Qt item views. For a
 * table, the delegate and header are settled first, then the model is filled inside one reset,
 * then heights, widths and the scroll position follow, since they act on rows and columns that
 * exist. Grid row 0 feeds the horizontal header, so grid row r is view row r - 1 throughout. Trees
 * are built as detached items, joined to the view in one go, and only then expanded and scrolled.
 * Calling an apply function again reuses the GridItemModel and delegate that an earlier call put
 * on the view.
 */
#include "gridview/gridview.h"

#include "common/shownpart.h"
#include "gridview/gridpicturedelegate.h"
#include "gridview/treeview.h"

#include <QFont>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include <vector>

namespace {

// The model applyGrid puts on a view. A grid joins it in one reset: a view told of every cell
// on its own does its work again for each, which for thousands of rows takes minutes.
class GridItemModel final : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;

    // Runs fill with the model's signals blocked, between the two reset signals. Views therefore
    // drop what they cached and read the model once, however many cells fill touches. Indexes held
    // from before the call are invalid afterwards.
    template <typename Fill> void refill(Fill fill)
    {
        beginResetModel();
        {
            // The inner block ends the blocker's life before endResetModel; in the same scope as
            // that call it would swallow modelReset, and the views would never learn of the new
            // cells.
            const QSignalBlocker quiet(this);
            fill();
        }
        endResetModel();
    }
};

// The fraction of a pixel is dropped, so a positive size below kTwipsPerPixel comes out as 0.
int pixels(int twips)
{
    return twips / localdb::kTwipsPerPixel;
}

// An explicit alignment wins over leftCentre; a cell with neither sits at the top left.
Qt::Alignment alignment(const localdb::GridCell& cell)
{
    if (cell.alignment)
        return *cell.alignment;
    return cell.leftCentre ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignTop;
}

// Gives a null icon for a negative number, an unknown list or a number past the list's end. Number
// 0 is a real picture here, unlike in picture() for tree nodes.
QIcon cellPicture(const localdb::GridCell& cell, const GridImageLists& images)
{
    const auto list = images.constFind(cell.pictureList);
    // The comparison with cend() has to stand before list->size(), which would otherwise
    // dereference the end iterator.
    if (cell.picture < 0 || list == images.cend() || cell.picture >= list->size())
        return QIcon();
    return list->at(cell.picture);
}

// Where the picture goes is for GridPictureDelegate and GridHeaderView, which the view gets.
void setPicture(QStandardItem& item, const localdb::GridCell& cell, const GridImageLists& images)
{
    const QIcon icon = cellPicture(cell, images);
    // A cell without a picture gets neither of the two roles, so the model answers them with an
    // invalid value.
    if (icon.isNull())
        return;
    item.setIcon(icon);
    item.setData(int(cell.pictureAlignment), kPictureAlignmentRole);
    if (cell.pictureRightCentre)
        item.setData(true, kPictureRightRole);
}

// Leaves the item without a font of its own unless the cell is bold.
void setBold(QStandardItem& item, const localdb::GridCell& cell)
{
    if (!cell.bold)
        return;
    // Only the weight is set, so the rest of the font stays the view's.
    QFont bold;
    bold.setBold(true);
    item.setFont(bold);
}

// Finds the view's GridItemModel or installs one, so repeated applies keep the same model. The
// cast is dynamic_cast because the class has no Q_OBJECT for qobject_cast to work with. A model of
// another type is taken off the view but not deleted, as setModel leaves it to its owner.
GridItemModel* ownModel(QAbstractItemView& view)
{
    auto* model = dynamic_cast<GridItemModel*>(view.model());
    if (!model) {
        model = new GridItemModel(&view);
        view.setModel(model);
    }
    return model;
}

// Serves title cells and data cells alike. The returned item belongs to nobody until the caller
// puts it in a model.
QStandardItem* cellItem(const localdb::GridCell& cell, const GridImageLists& images)
{
    auto* item = new QStandardItem(shownText(cell.text));
    item->setTextAlignment(alignment(cell));
    setPicture(*item, cell, images);
    setBold(*item, cell);
    return item;
}

void fillCells(const localdb::GridState& grid, QStandardItemModel& model, const GridImageLists& images)
{
    // Drops the old rows and their items first, so nothing of the previous grid stays among the
    // new rows.
    model.setRowCount(0);
    model.setColumnCount(grid.columnCount());
    if (grid.rowCount() > 0)
        for (int c = 0; c < grid.columnCount(); ++c)
            model.setHorizontalHeaderItem(c, cellItem(grid.cell(0, c), images));
    if (grid.columnCount() == 0) {
        // With no columns there are no items to append, so the rows are only counted: 4 grid rows
        // give 3 view rows, and an empty grid gives 0 instead of -1.
        model.setRowCount(std::max(grid.rowCount() - 1, 0));
        return;
    }
    // Whole rows: an item set on its own is looked for among all the model's items again.
    for (int r = 1; r < grid.rowCount(); ++r) {
        QList<QStandardItem*> row;
        row.reserve(grid.columnCount());
        for (int c = 0; c < grid.columnCount(); ++c) {
            const localdb::GridCell& cell = grid.cell(r, c);
            QStandardItem* item = cellItem(cell, images);
            if (cell.background)
                item->setBackground(QColor(QRgb(*cell.background)));
            item->setEditable(false);
            row << item;
        }
        model.appendRow(row);
    }
}

// The way in for every grid fill: fillCells must run inside refill, or the view would hear of each
// row.
void fillModel(const localdb::GridState& grid, GridItemModel& model, const GridImageLists& images)
{
    model.refill([&] { fillCells(grid, model, images); });
}

// Shared by table and tree views. A column with no width set keeps the view's own width and hidden
// state.
template <typename View> void applyColumns(const localdb::GridState& grid, View& view)
{
    for (int c = 0; c < grid.columnCount(); ++c) {
        const std::optional<int> width = grid.columnWidth(c);
        if (!width)
            continue;
        // Runs for nonzero widths too, so a column hidden by an earlier apply is shown again once
        // its width is no longer 0.
        view.setColumnHidden(c, *width == 0);
        if (*width > 0)
            view.setColumnWidth(c, pixels(*width));
    }
    view.setWordWrap(grid.wordWrap);
    view.setUpdatesEnabled(grid.redraw);
    view.setVisible(grid.visible);
}

// The view's pictures and header go where the cells say; a header is replaced only when a
// header cell asks for a right-centred picture, keeping what the old one showed.
void placePictures(const localdb::GridState& grid, QTableView& view)
{
    // The check keeps repeated applies from adding a delegate each time. setItemDelegate takes no
    // ownership, so the view is given as parent to delete it.
    if (!qobject_cast<GridPictureDelegate*>(view.itemDelegate()))
        view.setItemDelegate(new GridPictureDelegate(&view));
    // A grid with no rows has no title cells, and cell(0, c) would throw.
    if (qobject_cast<GridHeaderView*>(view.horizontalHeader()) || grid.rowCount() == 0)
        return;
    bool rightCentred = false;
    for (int c = 0; c < grid.columnCount(); ++c)
        rightCentred = rightCentred || grid.cell(0, c).pictureRightCentre;
    if (!rightCentred)
        return;
    // The old header's settings must be copied before setHorizontalHeader, which deletes a header
    // the view is parent of and would leave this reference dangling.
    const QHeaderView& old = *view.horizontalHeader();
    auto* header = new GridHeaderView(Qt::Horizontal, &view);
    header->setSectionsClickable(old.sectionsClickable());
    header->setHighlightSections(old.highlightSections());
    header->setHidden(old.isHidden());
    header->setMinimumSize(old.minimumSize());
    header->setMaximumSize(old.maximumSize());
    view.setHorizontalHeader(header);
}

// Number 0 means no picture even though the list has an entry there. With three icons, 1 and 2
// give a picture, while 0, 3 and -1 give a null icon.
QIcon picture(const QList<QIcon>& images, int number)
{
    return number > 0 && number < images.size() ? images.at(number) : QIcon();
}

// The target itself when every node above it is expanded, else the highest closed node on its
// way up: a view's scroll opens the nodes above its target, which would undo the expansion.
int shownScrollTarget(const localdb::TreeState& tree)
{
    // Takes the walk up to the root even after a closed node is found, since a higher one may be
    // closed too. For target 5 under 3 under root 1, with 1 and 3 closed, shown goes from 5 to 3
    // to 1. A negative target skips the loop and comes back unchanged.
    int shown = tree.scrollTarget();
    for (int n = shown; n >= 0;) {
        const int parent = tree.node(n).parent;
        if (parent >= 0 && !tree.node(parent).expanded)
            shown = parent;
        n = parent;
    }
    return shown;
}

// Builds every item before the top-level ones join the view, so the view hears of one
// insertion instead of one per node; returns the items in node order.
template <typename Item, typename MakeItem, typename AddChildren>
std::vector<Item*> buildItems(const localdb::TreeState& tree, QList<Item*>& topLevel, MakeItem make,
                              AddChildren addChildren)
{
    std::vector<Item*> items;
    items.reserve(tree.nodes().size());
    // Children are gathered by parent number and attached in a second pass, so a node may come
    // before its parent in node order. Siblings keep their node order.
    std::vector<QList<Item*>> children(tree.nodes().size());
    for (const localdb::TreeNode& node : tree.nodes()) {
        items.push_back(make(node));
        (node.parent < 0 ? topLevel : children[static_cast<std::size_t>(node.parent)]).append(items.back());
    }
    for (std::size_t n = 0; n < items.size(); ++n)
        if (!children[n].isEmpty())
            addChildren(items[n], children[n]);
    return items;
}

} // namespace

// Wraps the list as a one-entry GridImageLists, so a cell whose pictureList names any other list
// gets no picture.
void applyGrid(const localdb::GridState& grid, QTableView& view, const QList<QIcon>& images)
{
    applyGrid(grid, view, GridImageLists{{QString(), images}});
}

void applyGrid(const localdb::GridState& grid, QTableView& view, const GridImageLists& images)
{
    // Comes before applyColumns because widths and hidden sections live in the header, and a
    // header replaced later would take them with it.
    placePictures(grid, view);
    GridItemModel& model = *ownModel(view);
    fillModel(grid, model, images);
    if (grid.minRowHeight > 0)
        view.verticalHeader()->setMinimumSectionSize(pixels(grid.minRowHeight));
    // Starts at 1 because the title row has no view row: the height of grid row 1 goes to view row
    // 0. Rows with no height set keep the view's.
    for (int r = 1; r < grid.rowCount(); ++r)
        if (const std::optional<int> height = grid.rowHeight(r))
            view.setRowHeight(r - 1, pixels(*height));
    applyColumns(grid, view);
    // A topRow of 5 puts model row 4 at the top. Row 0 is the header, so 0 asks for no scroll, and
    // a number past the last row is ignored.
    if (grid.topRow > 0 && grid.topRow < grid.rowCount()) {
        // The scroll range follows the new rows only once they are laid out.
        view.doItemsLayout();
        view.scrollTo(model.index(grid.topRow - 1, 0), QAbstractItemView::PositionAtTop);
    }
}

// Takes over cells and columns only; row heights, topRow and the picture delegate are handled for
// table views alone.
void applyGrid(const localdb::GridState& grid, QTreeView& view, const QList<QIcon>& images)
{
    fillModel(grid, *ownModel(view), GridImageLists{{QString(), images}});
    applyColumns(grid, view);
}

void applyTree(const localdb::TreeState& tree, QTreeView& view, const QList<QIcon>& images)
{
    QStandardItemModel& model = *ownModel(view);
    model.clear();
    QList<QStandardItem*> topLevel;
    const std::vector<QStandardItem*> items = buildItems<QStandardItem>(
        tree, topLevel,
        [&](const localdb::TreeNode& node) {
            auto* item = new QStandardItem(picture(images, node.image), node.text);
            item->setData(node.key, kTreeKeyRole);
            item->setEditable(false);
            return item;
        },
        [](QStandardItem* parent, const QList<QStandardItem*>& children) { parent->appendRows(children); });
    model.invisibleRootItem()->appendRows(topLevel);
    // An item has a valid index only once it is in the model, so expansion waits until the
    // top-level items have been appended.
    for (int n = 0; n < tree.size(); ++n)
        if (tree.node(n).expanded)
            view.setExpanded(items[static_cast<std::size_t>(n)]->index(), true);
    if (const int target = shownScrollTarget(tree); target >= 0)
        view.scrollTo(items[static_cast<std::size_t>(target)]->index());
}

// Same steps as for a QTreeView, but the widget holds the items itself, so there is no model to
// find or create.
void applyTree(const localdb::TreeState& tree, QTreeWidget& view, const QList<QIcon>& images)
{
    view.clear();
    QList<QTreeWidgetItem*> topLevel;
    const std::vector<QTreeWidgetItem*> items = buildItems<QTreeWidgetItem>(
        tree, topLevel,
        [&](const localdb::TreeNode& node) {
            auto* item = new QTreeWidgetItem(QStringList{node.text});
            item->setIcon(0, picture(images, node.image));
            item->setData(0, kTreeKeyRole, node.key);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            return item;
        },
        [](QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& children) {
            parent->addChildren(children);
        });
    view.addTopLevelItems(topLevel);
    // setExpanded on a QTreeWidgetItem works through its tree widget, so it has no effect until
    // addTopLevelItems has run.
    for (int n = 0; n < tree.size(); ++n)
        if (tree.node(n).expanded)
            items[static_cast<std::size_t>(n)]->setExpanded(true);
    if (const int target = shownScrollTarget(tree); target >= 0)
        view.scrollToItem(items[static_cast<std::size_t>(target)]);
}

// Sets up a view whose rows come from some other model, so the row height is also made the default
// section size, which rows added later take up.
void applyGridColumns(QTableView& view, const QList<int>& widths, int minRowHeight, int headerHeight)
{
    for (int c = 0; c < widths.size(); ++c) {
        view.setColumnHidden(c, widths.at(c) == 0);
        if (widths.at(c) > 0)
            view.setColumnWidth(c, pixels(widths.at(c)));
    }
    if (minRowHeight > 0) {
        view.verticalHeader()->setMinimumSectionSize(pixels(minRowHeight));
        view.verticalHeader()->setDefaultSectionSize(pixels(minRowHeight));
    }
    QHeaderView& header = *view.horizontalHeader();
    header.setFixedHeight(pixels(headerHeight));
    // Interactive keeps the widths set above and lets the user drag them; a stretching or
    // content-fitted mode would override them.
    header.setSectionResizeMode(QHeaderView::Interactive);
}
