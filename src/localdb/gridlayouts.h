#pragma once

#include <QString>
#include <QVariantList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace localdb {

class DataAccess;

// The model role under which a grid's cell gives the Qt::TextElideMode of its text; the grid
// views cut a text that does not fit that way.
inline constexpr int kTextElideRole = Qt::UserRole + 22;

// One cell of a grid. Row 0 is the header row.
struct GridCell
{
    QString text;
    bool leftCentre = false;
    // An image of the host window's image list, centred; -1 for none.
    int picture = -1;

    // Set cell by cell by the conversation views and the list helpers.
    // The text's alignment; none leaves it to leftCentre.
    std::optional<Qt::Alignment> alignment;
    // Where the picture sits in the cell, and the image list it comes from (empty: the grid's
    // own list), for grids that mix pictures of two lists.
    Qt::Alignment pictureAlignment = Qt::AlignCenter;
    QString pictureList;
    // The background as 0xRRGGBB; none keeps the view's.
    std::optional<quint32> background;
    // The outbox's sort mark: a bold header cell with its picture at the right, centred.
    bool bold = false;
    bool pictureRightCentre = false;
};

// What a grid of the host window shows and how, held apart from any view so that the layout
// rules run and are tested without a window; applyGrid (gridview) puts it on a Qt view.
// Row and column counts behave as the grids always did: growing adds empty cells, shrinking
// drops the cells beyond, the rest keep their text.
class GridState
{
public:
    int rowCount() const { return static_cast<int>(m_cells.size()); }
    int columnCount() const { return m_columns; }
    void setRowCount(int rows);
    void setColumnCount(int columns);
    // Empties every cell's text.
    void clearTexts();

    GridCell& cell(int row, int column);
    const GridCell& cell(int row, int column) const;
    QString text(int row, int column) const { return cell(row, column).text; }

    // Width in twips; no value keeps the view's own width; 0 hides the column.
    std::optional<int> columnWidth(int column) const;
    void setColumnWidth(int column, int twips);
    // Height in twips of one row; no value keeps the view's.
    std::optional<int> rowHeight(int row) const;
    void setRowHeight(int row, int twips);
    // Sorts rows firstRow to the last by a column, as the grids' generic sort: two numbers
    // compare as numbers, anything else as text. Rows move whole, with their heights.
    void sortRows(int firstRow, int column, bool ascending);

    bool visible = true;
    bool wordWrap = false;
    // The first row shown below the header; 0 leaves the view's scroll alone.
    int topRow = 0;
    // The grid's own width in twips, as its window laid it out.
    int width = 0;
    bool redraw = true;
    int minRowHeight = 0;
    int currentRow = 0;
    int currentColumn = 0;

private:
    std::vector<std::vector<GridCell>> m_cells;
    int m_columns = 0;
    std::vector<std::optional<int>> m_widths;
    std::vector<std::optional<int>> m_heights;
};

// Lays out a grid from one layout of the grids table: one column per row of the layout in
// grid_order, its title in row 0, two rows in all. The last row of the layout decides the
// grid's visibility and word wrap; grid_size 1 keeps a column's width and 0 hides it. A step
// that fails is passed over.
void db_set_grid_titles(DataAccess& access, GridState& Grid_Control, const QString& layoutName);

// The address-book and message-type grids of the host window.
struct HostGrids
{
    GridState message_type_grid;
    GridState users_grid;
    GridState assets_grid;
    GridState team_grid;
    GridState mobile_users_grid;
    GridState group_users_grid;
};
void setup_grid_titles(DataAccess& access, HostGrids& grids);

// A data load into a grid: the columns named by a layout's grid_field values, read from sTable.
// sql_Cond and sql_sort are appended as they stand (with their own spaces and keywords); every
// value in them is a "?" bound from condParams.
struct GridLoad
{
    QString sTable;
    QString layoutName;
    QString sql_Cond;
    QString sql_sort;
    QVariantList condParams;
    // The grid's visibility after the load.
    bool aVisibility = true;
    // Row height in twips; 0 or less keeps the grid's.
    qint16 rHeight = 0;
};

// Loads the rows of the core client database into the grid: row 1 on, one column per field;
// an empty or null value leaves its cell as it was. Returns the data query that was built. A
// failure is logged and leaves the grid as it found it, with redrawing off.
QString db_load_grid(DataAccess& access, const GridLoad& load, GridState& aGrid);

// The same from the system database; nothing happens without the system file, and a failure
// leaves the grid hidden.
QString db_sys_load_grid(DataAccess& access, const GridLoad& load, GridState& aGrid);

// The fixed headers of the hidden inbox and outbox grids: eleven columns, header and one empty
// row.
void db_setup_inbox_titles(GridState& inbox_grid);
void db_setup_outbox_titles(GridState& outbox_grid);

// The image of the host window's image list shown in the inbox and outbox headers.
inline constexpr int kMessageGridHeaderPicture = 3;
// 15 twips make one pixel on a 96 dpi screen.
inline constexpr int kTwipsPerPixel = 15;

// A field name from the grids table, quoted, when it is a plain identifier; empty otherwise.
QString quotedFieldName(const QString& name);

} // namespace localdb
