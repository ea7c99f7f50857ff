#include "gridview/gridview.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

namespace {

const char* const kOwnModel = "dv_grid_model";

int pixels(int twips)
{
    return twips / localdb::kTwipsPerPixel;
}

Qt::Alignment alignment(const localdb::GridCell& cell)
{
    return cell.leftCentre ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignTop;
}

QStandardItemModel* ownModel(QAbstractItemView& view)
{
    auto* model = qobject_cast<QStandardItemModel*>(view.model());
    if (!model || model->objectName() != QLatin1String(kOwnModel)) {
        model = new QStandardItemModel(&view);
        model->setObjectName(QLatin1String(kOwnModel));
        view.setModel(model);
    }
    return model;
}

void fillModel(const localdb::GridState& grid, QStandardItemModel& model, const QList<QIcon>& images)
{
    model.setColumnCount(grid.columnCount());
    model.setRowCount(std::max(grid.rowCount() - 1, 0));
    for (int c = 0; c < grid.columnCount(); ++c) {
        if (grid.rowCount() > 0) {
            const localdb::GridCell& head = grid.cell(0, c);
            auto* item = new QStandardItem(head.text);
            item->setTextAlignment(alignment(head));
            if (head.picture >= 0 && head.picture < images.size()) {
                item->setIcon(images.at(head.picture));
                item->setTextAlignment(Qt::AlignCenter);
            }
            model.setHorizontalHeaderItem(c, item);
        }
        for (int r = 1; r < grid.rowCount(); ++r) {
            const localdb::GridCell& cell = grid.cell(r, c);
            auto* item = new QStandardItem(cell.text);
            item->setTextAlignment(alignment(cell));
            item->setEditable(false);
            model.setItem(r - 1, c, item);
        }
    }
}

template <typename View> void applyColumns(const localdb::GridState& grid, View& view)
{
    for (int c = 0; c < grid.columnCount(); ++c) {
        const std::optional<int> width = grid.columnWidth(c);
        if (!width)
            continue;
        view.setColumnHidden(c, *width == 0);
        if (*width > 0)
            view.setColumnWidth(c, pixels(*width));
    }
    view.setWordWrap(grid.wordWrap);
    view.setUpdatesEnabled(grid.redraw);
    view.setVisible(grid.visible);
}

} // namespace

void applyGrid(const localdb::GridState& grid, QTableView& view, const QList<QIcon>& images)
{
    fillModel(grid, *ownModel(view), images);
    if (grid.minRowHeight > 0)
        view.verticalHeader()->setMinimumSectionSize(pixels(grid.minRowHeight));
    for (int r = 1; r < grid.rowCount(); ++r)
        if (const std::optional<int> height = grid.rowHeight(r))
            view.setRowHeight(r - 1, pixels(*height));
    applyColumns(grid, view);
}

void applyGrid(const localdb::GridState& grid, QTreeView& view, const QList<QIcon>& images)
{
    fillModel(grid, *ownModel(view), images);
    applyColumns(grid, view);
}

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
    header.setSectionResizeMode(QHeaderView::Interactive);
}
