#include "cases/gridmodel.h"

#include "common/shownpart.h"
#include "localdb/gridlayouts.h"

#include <QBrush>

#include <algorithm>

const QColor& GridModel::lightColour()
{
    static const QColor light(227, 227, 227);
    return light;
}

GridModel::GridModel(QStringList titles, QObject* parent)
    : QAbstractTableModel(parent), m_titles(std::move(titles))
{
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : entries();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= entries())
        return {};
    if (role == Qt::DisplayRole) {
        // A cell is laid out each time it is painted.
        QString text = shownText(cell(index.row(), index.column()));
        if (text.contains(QLatin1Char('\r')))
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
                .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    }
    if (role == Qt::BackgroundRole) {
        switch (background(index.row(), index.column())) {
        case Background::Light:
            return QBrush(lightColour());
        case Background::White:
            return QBrush(Qt::white);
        case Background::Grid:
            break;
        }
        return {};
    }
    if (role == RecordRole) {
        const msg_record* stored = record(index.row());
        return stored ? QVariant::fromValue(*stored) : QVariant();
    }
    if (role == localdb::kTextElideRole && index.column() == m_idColumn)
        return int(Qt::ElideMiddle);
    if (role == IconKeyRole) {
        const QString key = iconKey(index.row(), index.column());
        return key.isEmpty() ? QVariant() : QVariant(key);
    }
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles.at(section);
    return {};
}

QString GridModel::cell(int row, int column) const
{
    if (row < 0 || row >= entries())
        return {};
    return m_rows[size_t(row)].cells.value(column);
}

QString GridModel::iconKey(int row, int column) const
{
    if (row < 0 || row >= entries())
        return {};
    return m_rows[size_t(row)].icons.value(column);
}

quint64 GridModel::rowSerial(int row) const
{
    return row >= 0 && row < entries() ? m_rows[size_t(row)].serial : 0;
}

QString GridModel::caseId(int row) const
{
    return cell(row, int(m_titles.size()) - 1);
}

int GridModel::findCase(const QString& id) const
{
    for (int row = 0; row < entries(); ++row)
        if (caseId(row) == id)
            return row;
    return -1;
}

int GridModel::appendRow(const QStringList& cells)
{
    return insertRowAt(entries(), cells);
}

int GridModel::insertRowAt(int row, const QStringList& cells)
{
    row = std::clamp(row, 0, entries());
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, filled({cells, {}, {}, nullptr}));
    if (m_highlighted >= row)
        ++m_highlighted;
    endInsertRows();
    return row;
}

int GridModel::appendRows(std::vector<RowData> rows)
{
    const int first = entries();
    if (rows.empty())
        return first;
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    for (RowData& row : rows)
        m_rows.push_back(filled(std::move(row)));
    endInsertRows();
    return first;
}

GridModel::RowData GridModel::filled(RowData row)
{
    row.serial = ++m_lastSerial;
    const qsizetype columns = m_titles.size();
    while (row.cells.size() < columns)
        row.cells << QString();
    while (row.icons.size() < columns)
        row.icons << QString();
    row.backgrounds.resize(size_t(columns), Background::Grid);
    return row;
}

void GridModel::removeDataRow(int row)
{
    if (row < 0 || row >= entries())
        return;
    const bool wasCurrent = row == currentRow();
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    if (m_highlighted == row)
        m_highlighted = -1;
    else if (m_highlighted > row)
        --m_highlighted;
    endRemoveRows();
    if (wasCurrent)
        setCurrentRow(-1);
}

// The rows go as a removal, not a reset: a view keeps its columns, header and scroll state, and
// an empty grid (the usual case for a new alert) tells the view nothing at all.
void GridModel::clearRows()
{
    setCurrentRow(-1);
    m_highlighted = -1;
    if (m_rows.empty())
        return;
    beginRemoveRows({}, 0, entries() - 1);
    m_rows.clear();
    endRemoveRows();
}

void GridModel::setIconKey(int row, int column, const QString& key)
{
    if (row < 0 || row >= entries() || column < 0 || column >= m_titles.size())
        return;
    m_rows[size_t(row)].icons[column] = key;
    emit dataChanged(index(row, column), index(row, column), {IconKeyRole});
}

void GridModel::setRecord(int row, const msg_record& record)
{
    if (row < 0 || row >= entries())
        return;
    m_rows[size_t(row)].record = std::make_unique<msg_record>(record);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {RecordRole});
}

void GridModel::setBackground(int row, int firstColumn, int lastColumn, Background background)
{
    if (row < 0 || row >= entries())
        return;
    if (lastColumn < 0 || lastColumn >= m_titles.size())
        lastColumn = int(m_titles.size()) - 1;
    firstColumn = std::max(firstColumn, 0);
    if (firstColumn > lastColumn)
        return;
    std::vector<Background>& cells = m_rows[size_t(row)].backgrounds;
    std::fill(cells.begin() + firstColumn, cells.begin() + lastColumn + 1, background);
    emit dataChanged(index(row, firstColumn), index(row, lastColumn), {Qt::BackgroundRole});
}

GridModel::Background GridModel::background(int row, int column) const
{
    if (row < 0 || row >= entries() || column < 0 || column >= m_titles.size())
        return Background::Grid;
    return m_rows[size_t(row)].backgrounds[size_t(column)];
}

void GridModel::moveHighlight(int row, int firstColumn)
{
    if (row >= entries())
        return;
    if (row >= 0)
        setBackground(row, firstColumn, -1, Background::Light);
    if (m_highlighted >= 0 && m_highlighted != row)
        setBackground(m_highlighted, 1, -1, Background::White);
    m_highlighted = std::max(row, -1);
}

const msg_record* GridModel::record(int row) const
{
    if (row < 0 || row >= entries() || !m_rows[size_t(row)].record)
        return nullptr;
    return m_rows[size_t(row)].record.get();
}

int GridModel::currentRow() const
{
    const QModelIndex current = m_selection.currentIndex();
    return current.isValid() ? current.row() : -1;
}

// The row shows as the view's selected row, as an operator's click leaves it.
void GridModel::setCurrentRow(int row)
{
    if (row >= 0 && row < entries())
        m_selection.setCurrentIndex(index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        m_selection.clear();
}
