#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <vector>

// The rows behind GridControl. Grid row 0 is the header; grid row r >= 1 is m_rows[r - 1].
//
// Appends at the end are announced to the view in one batch: a loader that appends 100,000 rows one by
// one costs one insertion notice. Rows past the announced count are never shown nor asked for, so
// the view always sees a consistent model; the batch is announced before any other change and on the
// next turn of the event loop.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridModel)

public:
    static constexpr int kCols = 4;
    static constexpr quint32 kUnpainted = 0xFFFFFFFF;

    using Cells = std::array<QString, kCols>;
    using Backs = std::array<quint32, kCols>;

    explicit GridModel(QObject *parent = nullptr);

    int gridRows() const { return static_cast<int>(m_cells.size()) + 1; }
    void setGridRows(int rows);

    QString text(int row, int col) const;
    void setText(int row, int col, const QString &text);

    void insertRow(int row, const QStringList &cells);
    void removeGridRow(int row);
    void paint(int top, int bottom, int left, int right, quint32 color);
    void sortByColumn(int col, bool ascending);

    quint32 cellBack(int row, int col) const;
    const QPalette *palette = nullptr;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Announces pending appends and changed cells to the view now.
    void flush();

private:
    void scheduleFlush();
    void flushAppends();
    void markChanged(int dataRow);
    // Moves the colours of the rows from `from` on by `by` rows, dropping those that fall off.
    void shiftBacks(int from, int by);

    std::vector<Cells> m_cells;
    // Colours of painted rows only, by data row: few rows are ever painted. They stay with the row
    // index when rows are sorted, so the painted row is always the one the selection names.
    std::map<int, Backs> m_backs;
    std::array<QString, kCols> m_header;
    int m_announced = 0;
    int m_changedTop = -1;
    int m_changedBottom = -1;
    bool m_flushScheduled = false;
};
