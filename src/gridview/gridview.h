#pragma once

#include "localdb/gridlayouts.h"

#include <QHash>
#include <QIcon>
#include <QList>

class QTableView;
class QTreeView;

// Puts a grid's layout and cells on a view: row 0 becomes the header, the other rows the
// view's rows, in a QStandardItemModel that the view owns. Widths and heights go from twips to
// pixels; a width of 0 hides its column. images is the host window's image list.
void applyGrid(const localdb::GridState& grid, QTableView& view, const QList<QIcon>& images = {});
void applyGrid(const localdb::GridState& grid, QTreeView& view, const QList<QIcon>& images = {});

// The image lists of a grid whose cells name the list of their picture (GridCell::pictureList);
// the empty name is the grid's own list. A picture number indexes its list.
using GridImageLists = QHash<QString, QList<QIcon>>;
void applyGrid(const localdb::GridState& grid, QTableView& view, const GridImageLists& images);

// A view over a grid model: its column widths in twips (0 hides a column), its minimum row
// height in twips (0 keeps the view's own) and a header row of fixed height, which neither
// scrolls nor changes height with the rows.
void applyGridColumns(QTableView& view, const QList<int>& widths, int minRowHeight, int headerHeight);
