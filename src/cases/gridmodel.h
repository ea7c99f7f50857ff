#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

// One grid of the console as a table model: the header titles, and the data rows (the grid's
// rows 1 and on; row 0 of the model is the grid's first data row). The icon key of a cell is
// given under IconKeyRole; the view looks it up in its image list.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int IconKeyRole = Qt::UserRole + 1;

    explicit GridModel(QStringList titles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The entries of the grid: its rows without the header.
    int entries() const { return int(m_rows.size()); }
    QString cell(int row, int column) const;
    QString iconKey(int row, int column) const;
    // The case id of a row: its last column.
    QString caseId(int row) const;
    // The first row whose last column equals the case id exactly; -1 when none.
    int findCase(const QString& caseId) const;

    int appendRow(const QStringList& cells);
    int insertRowAt(int row, const QStringList& cells);
    void removeDataRow(int row);
    // Back to the header row alone.
    void clearRows();
    void setIconKey(int row, int column, const QString& key);

    int currentRow() const { return m_current; }
    void setCurrentRow(int row) { m_current = row; }

private:
    struct Row
    {
        QStringList cells;
        QStringList icons;
    };

    QStringList m_titles;
    std::vector<Row> m_rows;
    int m_current = -1;
};
