/*
 * Holds a grid's cells, widths and heights apart from any view, and fills them from the database.
 * Layout rows in the core database name a grid's columns: db_set_grid_titles turns them into
 * titles and widths, and loadGrid turns the same rows into the SELECT list for the data. Both read
 * them in grid_order, so titles and data line up by column number. Row 0 is the title row and data
 * starts at row 1. Loading errors are caught here, logged by the loaders and passed over by the
 * title setup.
 */
#include "localdb/gridlayouts.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "schema/catalogue.h"

#include <QRegularExpression>

#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace localdb {

// Keeps the cells of rows that remain and gives new rows m_columns blank cells, so that every row
// has the same length. New rows have no height of their own. A negative count is taken as 0.
void GridState::setRowCount(int rows)
{
    m_cells.resize(static_cast<std::size_t>(std::max(rows, 0)),
                   std::vector<GridCell>(static_cast<std::size_t>(m_columns)));
    m_heights.resize(m_cells.size());
}

// Resizes every existing row as well as the widths, since cell() checks a column against m_columns
// alone and then indexes the row directly.
void GridState::setColumnCount(int columns)
{
    m_columns = std::max(columns, 0);
    for (auto& row : m_cells)
        row.resize(static_cast<std::size_t>(m_columns));
    m_widths.resize(static_cast<std::size_t>(m_columns));
}

// Sorts a list of row numbers first and moves the rows afterwards, so the comparison always reads
// cells that are still in place. Rows above firstRow, such as the titles, stay where they are, and
// each height travels with its row. A row or column out of range leaves the grid as it was.
void GridState::sortRows(int firstRow, int column, bool ascending)
{
    if (firstRow < 0 || firstRow >= rowCount() || column < 0 || column >= m_columns)
        return;
    std::vector<std::size_t> order(m_cells.size() - std::size_t(firstRow));
    std::iota(order.begin(), order.end(), std::size_t(firstRow));
    const auto less = [&](std::size_t a, std::size_t b) {
        const QString& x = m_cells[a][std::size_t(column)].text;
        const QString& y = m_cells[b][std::size_t(column)].text;
        bool xNumber = false;
        bool yNumber = false;
        const double xValue = x.toDouble(&xNumber);
        const double yValue = y.toDouble(&yNumber);
        if (xNumber && yNumber)
            return ascending ? xValue < yValue : yValue < xValue;
        // Descending order swaps the operands instead of negating the result, because equal texts
        // must compare false both ways round.
        return ascending ? x < y : y < x;
    };
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<std::vector<GridCell>> cells(m_cells.begin(), m_cells.begin() + firstRow);
    std::vector<std::optional<int>> heights(m_heights.begin(), m_heights.begin() + firstRow);
    for (const std::size_t row : order) {
        // Moving out of m_cells works because each row number occurs once in order.
        cells.push_back(std::move(m_cells[row]));
        heights.push_back(m_heights[row]);
    }
    m_cells = std::move(cells);
    m_heights = std::move(heights);
}

// Clears texts only: pictures, alignments, widths and the number of cells stay.
void GridState::clearTexts()
{
    for (auto& row : m_cells)
        for (GridCell& c : row)
            c.text.clear();
}

GridCell& GridState::cell(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns)
        throw std::out_of_range("Subscript out of range");
    return m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

const GridCell& GridState::cell(int row, int column) const
{
    // The cast lets both overloads share one range check; the other overload only reads, and the
    // result goes back as const.
    return const_cast<GridState*>(this)->cell(row, column);
}

// An unset width and a column out of range both give no value, so a reader need not check the
// range first; setColumnWidth throws instead.
std::optional<int> GridState::columnWidth(int column) const
{
    if (column < 0 || column >= m_columns)
        return std::nullopt;
    return m_widths[static_cast<std::size_t>(column)];
}

void GridState::setColumnWidth(int column, int twips)
{
    if (column < 0 || column >= m_columns)
        throw std::out_of_range("Subscript out of range");
    m_widths[static_cast<std::size_t>(column)] = twips;
}

// No value means that the row has no height of its own or does not exist.
std::optional<int> GridState::rowHeight(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    return m_heights[static_cast<std::size_t>(row)];
}

void GridState::setRowHeight(int row, int twips)
{
    if (row < 0 || row >= rowCount())
        throw std::out_of_range("Subscript out of range");
    m_heights[static_cast<std::size_t>(row)] = twips;
}

namespace {

const char* const kLayoutQuery = "SELECT * FROM grids WHERE grid_name = ? ORDER BY grid_order";

// An empty member stands for a null or a column that could not be read, and db_set_grid_titles
// then leaves that property of the grid alone.
struct LayoutRow
{
    std::optional<QString> title;
    std::optional<QString> field;
    std::optional<bool> visible;
    std::optional<bool> wrap;
    std::optional<double> size;
};

// Looking up a column name the result lacks throws, and the catch turns that into no value. One
// absent or unreadable setting therefore costs only itself, not the whole layout.
template <typename T, typename Read> std::optional<T> readOrNone(Query& q, const char* name, Read read)
{
    try {
        const SQLite::Column c = q.column(name);
        if (c.isNull())
            return std::nullopt;
        return read(c);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Errors from the query itself, such as a core handle that is not open, go on to the caller.
std::vector<LayoutRow> readLayout(DataAccess& access, const QString& layoutName)
{
    Query q(access, Db::Core, kLayoutQuery);
    q.bind(1, layoutName);
    std::vector<LayoutRow> rows;
    while (q.next()) {
        LayoutRow row;
        row.title = readOrNone<QString>(q, "grid_title", textOrEmpty);
        row.field = readOrNone<QString>(q, "grid_field", textOrEmpty);
        row.visible = readOrNone<bool>(q, "grid_visible", flag);
        row.wrap = readOrNone<bool>(q, "grid_wrap", flag);
        row.size = readOrNone<double>(q, "grid_size", [](const SQLite::Column& c) { return c.getDouble(); });
        rows.push_back(row);
    }
    return rows;
}

bool isTextColumn(const char* declared)
{
    // Has no value until typeFromDeclared succeeds, so the test of type must stay after that call
    // in the condition.
    schema::ColumnType type;
    int size = 0;
    return declared && schema::typeFromDeclared(QString::fromUtf8(declared), &type, &size) &&
           (type == schema::ColumnType::Text || type == schema::ColumnType::Memo);
}

bool isBooleanColumn(const char* declared)
{
    schema::ColumnType type;
    int size = 0;
    return declared && schema::typeFromDeclared(QString::fromUtf8(declared), &type, &size) &&
           type == schema::ColumnType::Boolean;
}

// A stored value as the grid shows it; no value for a null or an empty text.
std::optional<QString> cellText(const SQLite::Column& value, bool isBoolean)
{
    if (value.isNull())
        return std::nullopt;
    // Tested before the text is made, so a stored 0 in a Boolean column shows "False", while a
    // null stays without a value.
    if (isBoolean)
        return flag(value) ? QStringLiteral("True") : QStringLiteral("False");
    const QString shown = variant(value).toString();
    if (shown.isEmpty())
        return std::nullopt;
    return shown;
}

// Rows in query order, with no value where a cell stays blank; textColumns runs parallel to the
// columns of each row.
struct DataRows
{
    std::vector<std::vector<std::optional<QString>>> rows;
    std::vector<bool> textColumns;
};

// Chooses the database the data comes from, the name errors are logged under and how the grid is
// held back while it loads.
enum class LoaderKind
{
    Core,
    System
};

// Returns the SQL it built, which is empty when the system file is missing or a name was refused
// before the SQL was complete. The layout comes from the core database for both kinds; only the
// data query differs. Exceptions inside the try block are logged and do not reach the caller.
QString loadGrid(DataAccess& access, const GridLoad& load, GridState& grid, LoaderKind kind)
{
    const char* const name = kind == LoaderKind::Core ? "db_load_grid" : "db_sys_load_grid";
    if (kind == LoaderKind::System && !access.systemFileExists())
        return QString();
    if (kind == LoaderKind::Core)
        grid.redraw = false;
    else
        grid.visible = false;

    QString dataQuery;
    try {
        QStringList names;
        for (const LayoutRow& row : readLayout(access, load.layoutName)) {
            const QString quoted = quotedFieldName(row.field.value_or(QString()));
            // One bad field name ends the whole load, since leaving it out would shift the later
            // columns away from their titles.
            if (quoted.isEmpty())
                throw std::runtime_error(
                    ("Invalid field name '" + row.field.value_or(QString()) + "'").toStdString());
            names << quoted;
        }
        const QString table = quotedFieldName(load.sTable);
        if (table.isEmpty())
            throw std::runtime_error(("Invalid table name '" + load.sTable + "'").toStdString());
        // The condition and sort texts are appended as they stand, so each must bring its own
        // leading space and keyword. Values for the condition's placeholders go in condParams.
        dataQuery = QLatin1String("SELECT ") + QLatin1Char(' ') + names.join(QLatin1String(", ")) +
                    QLatin1String(" FROM ") + table + load.sql_Cond + load.sql_sort;

        SQLite::Statement data(access.database(kind == LoaderKind::Core ? Db::Core : Db::System),
                               dataQuery.toStdString());
        // SQLite numbers its parameters from 1, so condParams entry 0 is bound at position 1.
        for (int i = 0; i < load.condParams.size(); ++i)
            bindValue(data, i + 1, load.condParams.at(i));
        // All rows are read before any cell changes, so a query that fails halfway leaves the
        // grid's old texts in place.
        DataRows read;
        std::vector<bool> booleanColumns;
        for (int c = 0; c < data.getColumnCount(); ++c) {
            read.textColumns.push_back(isTextColumn(data.getColumnDeclaredType(c)));
            booleanColumns.push_back(isBooleanColumn(data.getColumnDeclaredType(c)));
        }
        while (data.executeStep()) {
            std::vector<std::optional<QString>> row;
            for (int c = 0; c < data.getColumnCount(); ++c)
                row.push_back(cellText(data.getColumn(c), booleanColumns[static_cast<std::size_t>(c)]));
            read.rows.push_back(std::move(row));
        }

        if (kind == LoaderKind::System) {
            grid.redraw = false;
            // Cuts the grid down to its titles, so no old data row survives into the new load.
            grid.setRowCount(1);
        }
        if (read.rows.empty()) {
            // Going down to 1 discards the old data rows and going up to 2 adds a fresh one, so an
            // empty result leaves the titles and one blank row.
            grid.setRowCount(1);
            grid.setRowCount(2);
        } else {
            // One more than the data for the title row: 3 records make 4 grid rows, with record 0
            // in row 1.
            grid.setRowCount(static_cast<int>(read.rows.size()) + 1);
            grid.setColumnCount(static_cast<int>(names.size()));
            for (std::size_t r = 0; r < read.rows.size(); ++r) {
                const int i = static_cast<int>(r) + 1;
                grid.currentRow = i;
                if (load.rHeight > 0) {
                    grid.setRowHeight(i, load.rHeight);
                    // The current column is the one the grid came with for the first record and
                    // the last column filled for later ones. It is checked because the column
                    // count may just have shrunk.
                    if (grid.currentColumn < grid.columnCount())
                        grid.cell(i, grid.currentColumn).leftCentre = true;
                }
                for (std::size_t c = 0; c < read.rows[r].size(); ++c) {
                    const int column = static_cast<int>(c);
                    grid.currentColumn = column;
                    const std::optional<QString>& value = read.rows[r][c];
                    if (value)
                        grid.cell(i, column).text = *value;
                    // In a text column a null cell is centred only when a row height is given; a
                    // cell with text is centred either way.
                    if (read.textColumns[c] && (value || load.rHeight > 0))
                        grid.cell(i, column).leftCentre = true;
                }
            }
        }
        grid.redraw = true;
        grid.visible = load.aVisibility;
    } catch (const std::exception& e) {
        access.state().log->log_function_error(QString::fromUtf8(e.what()), QLatin1String(name));
    }
    return dataQuery;
}

// Lays out the eleven columns that the inbox and outbox share; the three header arguments are the
// titles in which they differ.
void setupMessageGridTitles(GridState& grid, const char* dateHeader, const char* partyHeader,
                            const char* addressHeader)
{
    // Only ever adds columns, so a wider grid keeps its extra ones.
    if (grid.columnCount() < 11)
        grid.setColumnCount(11);
    grid.setRowCount(1);
    grid.currentRow = 0;
    grid.cell(0, 1).picture = kMessageGridHeaderPicture;
    const char* const leftCentred[] = {dateHeader, partyHeader, "Type", "Message"};
    // The array starts at column 2, so column 2 takes dateHeader and column 5 takes "Message".
    for (int c = 2; c <= 5; ++c) {
        grid.cell(0, c).text = QLatin1String(leftCentred[c - 2]);
        grid.cell(0, c).leftCentre = true;
    }
    const char* const plain[] = {"PID", "ID", addressHeader, "", ""};
    for (int c = 6; c <= 10; ++c)
        grid.cell(0, c).text = QLatin1String(plain[c - 6]);
    // One width in twips per column. The zeros hide columns 0, 6, 7, 9 and 10, so the PID and ID
    // cells still hold values that the user does not see.
    const int widths[] = {0, 450, 1900, 2500, 1500, 19000, 0, 0, 2500, 0, 0};
    for (int c = 0; c <= 10; ++c)
        grid.setColumnWidth(c, widths[c]);
    grid.minRowHeight = 300;
    // Adds one blank row under the titles, making two rows in all.
    grid.setRowCount(grid.rowCount() + 1);
}

} // namespace

// Returns an empty string for a name that is not a plain identifier, and callers must treat that
// as a refusal. "grid_title" passes; "1st", "a b" and an empty name do not. Table names go through
// it too.
QString quotedFieldName(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        return QString();
    return schema::quoted(name);
}

void db_set_grid_titles(DataAccess& access, GridState& Grid_Control, const QString& layoutName)
{
    std::optional<std::vector<LayoutRow>> layout;
    try {
        layout = readLayout(access, layoutName);
    } catch (const std::exception&) {
        // Each step below runs all the same.
    }
    // Texts are cleared and the grid cut to two rows even when the layout could not be read, so
    // old data never stays under missing titles.
    Grid_Control.clearTexts();
    Grid_Control.setRowCount(2);
    if (layout)
        Grid_Control.setColumnCount(static_cast<int>(layout->size()));
    Grid_Control.currentRow = 0;
    if (!layout)
        return;
    for (std::size_t k = 0; k < layout->size(); ++k) {
        const LayoutRow& row = (*layout)[k];
        const int column = static_cast<int>(k);
        Grid_Control.currentColumn = column;
        if (row.title)
            Grid_Control.cell(0, column).text = *row.title;
        // Wrapping and visibility belong to the whole grid, so the last layout row that gives a
        // value decides.
        if (row.wrap)
            Grid_Control.wordWrap = *row.wrap;
        if (row.visible)
            Grid_Control.visible = *row.visible;
        // A size of 1 leaves the column's width as it was. Others are rounded to whole twips,
        // 1200.4 giving 1200, and 0 hides the column once applied to a view.
        if (row.size && *row.size != 1)
            Grid_Control.setColumnWidth(column, qRound(*row.size));
    }
}

void setup_grid_titles(DataAccess& access, HostGrids& grids)
{
    db_set_grid_titles(access, grids.message_type_grid, QStringLiteral("message_types"));
    db_set_grid_titles(access, grids.users_grid, QStringLiteral("users"));
    // The assets grid shares the "users" layout, so a change to those layout rows shows in both
    // grids.
    db_set_grid_titles(access, grids.assets_grid, QStringLiteral("users"));
    db_set_grid_titles(access, grids.team_grid, QStringLiteral("teams"));
    db_set_grid_titles(access, grids.mobile_users_grid, QStringLiteral("mobile_users"));
    db_set_grid_titles(access, grids.group_users_grid, QStringLiteral("group_users"));
}

QString db_load_grid(DataAccess& access, const GridLoad& load, GridState& aGrid)
{
    return loadGrid(access, load, aGrid, LoaderKind::Core);
}

// Gives an empty string and leaves the grid untouched when the system database file does not
// exist.
QString db_sys_load_grid(DataAccess& access, const GridLoad& load, GridState& aGrid)
{
    return loadGrid(access, load, aGrid, LoaderKind::System);
}

// Drops any messages already in the grid, so it must run before they are loaded; the same holds
// for the outbox.
void db_setup_inbox_titles(GridState& inbox_grid)
{
    setupMessageGridTitles(inbox_grid, "Received", "From", "Mobile Address");
}

void db_setup_outbox_titles(GridState& outbox_grid)
{
    setupMessageGridTitles(outbox_grid, "Sent", "To", "Mobile address");
}

} // namespace localdb
