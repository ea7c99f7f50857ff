#pragma once

#include "messages/msgrecord.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QItemSelectionModel>
#include <QStringList>

#include <memory>
#include <vector>

// One grid of the console as a table model: the header titles, and the data rows (the grid's
// rows 1 and on; row 0 of the model is the grid's first data row). The icon key of a cell is
// given under IconKeyRole; the view looks it up in its image list. Cells keep the text they were
// given; only the displayed text turns a bare CR (the grids' line break) into a line break.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int IconKeyRole = Qt::UserRole + 1;
    // The message record a row stands for (alert and operator-message rows), as a msg_record.
    static constexpr int RecordRole = Qt::UserRole + 2;

    // The background of a cell: the grid's own, the highlight (3D light) or white.
    enum class Background
    {
        Grid,
        Light,
        White
    };
    static const QColor& lightColour();

    // A row to append with everything it shows: cells, icon keys and backgrounds by column
    // (missing ones empty and the grid's own), and its message, kept apart from the row so that
    // long lists of rows without one stay small.
    struct RowData
    {
        QStringList cells;
        QStringList icons;
        std::vector<Background> backgrounds;
        std::unique_ptr<msg_record> record;
        // Given by the grid as the row goes in; callers leave it 0.
        quint64 serial = 0;
    };

    explicit GridModel(QStringList titles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    const QStringList& titles() const { return m_titles; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The entries of the grid: its rows without the header.
    int entries() const { return int(m_rows.size()); }
    // A column of ids: a text too long for it is cut in the middle (localdb::kTextElideRole), so
    // that ids alike at the start still show their different ends.
    void setIdColumn(int column) { m_idColumn = column; }
    QString cell(int row, int column) const;
    QString iconKey(int row, int column) const;
    // What tells a row from every other row this grid has held, the rows taken away included,
    // so that "the row shown" stays true only of that row; 0 for no row.
    quint64 rowSerial(int row) const;
    // The case id of a row: its last column.
    QString caseId(int row) const;
    // The first row whose last column equals the case id exactly; -1 when none.
    int findCase(const QString& caseId) const;

    int appendRow(const QStringList& cells);
    int insertRowAt(int row, const QStringList& cells);
    // Appends the rows as one insertion, so a view lays itself out once; returns the first.
    int appendRows(std::vector<RowData> rows);
    void removeDataRow(int row);
    // Back to the header row alone.
    void clearRows();
    void setIconKey(int row, int column, const QString& key);
    // The message record of a row; none for rows that stand for no single message.
    void setRecord(int row, const msg_record& record);
    const msg_record* record(int row) const;

    // Columns first to last (-1: the last) of a row, shown under Qt::BackgroundRole.
    void setBackground(int row, int firstColumn, int lastColumn, Background background);
    Background background(int row, int column) const;
    // The selected row: its columns from `firstColumn` on get the highlight, and the row this
    // grid highlighted before, when another, gets white in columns 1 on (column 0 keeps its
    // colour). Each grid remembers its own highlighted row; -1 when none. Row -1 takes the
    // highlight off and leaves none.
    void moveHighlight(int row, int firstColumn);
    int highlightedRow() const { return m_highlighted; }

    // The current data row, -1 when the header row is current. It is held by the grid's
    // selection model, which every view of the grid shares, so views, commands and the rows'
    // writers all read one row; it follows its row when rows above it come or go. A current row
    // that is taken away leaves none: no command may act on a row the operator did not choose.
    int currentRow() const;
    void setCurrentRow(int row);
    QItemSelectionModel& selection() { return m_selection; }

private:
    // Pads a row to the grid's columns and gives it its serial.
    RowData filled(RowData row);

    QStringList m_titles;
    std::vector<RowData> m_rows;
    QItemSelectionModel m_selection{this};
    int m_highlighted = -1;
    int m_idColumn = -1;
    quint64 m_lastSerial = 0;
};
