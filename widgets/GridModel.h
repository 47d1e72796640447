#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <vector>

// The rows behind GridControl. Grid row 0 is the header; grid row r >= 1 is data row r - 1.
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
    using Backs = std::array<quint32, kCols>;

    explicit GridModel(QObject *parent = nullptr);

    int gridRows() const { return static_cast<int>(m_rows.size()) + 1; }
    void setGridRows(int rows);

    QString text(int row, int col) const;
    void setText(int row, int col, const QString &text);

    void insertRow(int row, const QStringList &cells);
    void removeGridRow(int row);
    void paint(int top, int bottom, int left, int right, quint32 color);
    quint32 cellBack(int row, int col) const;
    void sortByColumn(int col, bool ascending);

    const QPalette *palette = nullptr;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Announces pending appends and changed cells to the view now.
    void flush();

    // One row in little memory, as a list of 100,000 faxes needs: the file name, shared with the
    // program's list of names, and the three other cells packed into one buffer, one byte a character
    // while they fit in Latin-1, two otherwise. Rows can be made on any thread.
    struct Row
    {
        QString name;
        QByteArray details;
        quint32 end1 = 0;
        quint32 end2 = 0;
        bool wide = false;

        QString cell(int col) const;
        void setCells(const QString &c1, const QString &c2, const QString &c3);
        int compare(const Row &other, int col) const;
    };
    using Rows = std::vector<Row>;
    static Row makeRow(const QString &name, const QString &c1, const QString &c2, const QString &c3);

    // All data rows at once, in place of those there: the grid ends as if it had been cut to one row,
    // `rows` appended and that first row removed (one blank row when `rows` is empty).
    void adoptRows(Rows rows);

private:

    void scheduleFlush();
    void flushAppends();
    void markChanged(int dataRow);
    // Moves the colours of the rows from `from` on by `by` rows, dropping those that fall off.
    void shiftBacks(int from, int by);

    std::vector<Row> m_rows;
    std::array<QString, kCols> m_header;
    // Colours of painted rows only, by data row: few rows are ever painted. They stay with the row
    // index when rows are sorted, so the painted row is always the one the selection names.
    std::map<int, Backs> m_backs;
    int m_announced = 0;
    int m_changedTop = -1;
    int m_changedBottom = -1;
    bool m_flushScheduled = false;
};
