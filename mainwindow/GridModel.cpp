/*
 * Keeps a four-column grid's texts and cell backgrounds behind a Qt table model, with grid row 0
 * as the header and grid row r stored at m_cells index r-1. Appended rows and cell edits are not
 * told to the view at once: m_announced counts the rows the view knows of, and a zero-delay
 * single-shot timer later announces pending appends and one merged dataChanged range. Inserts in
 * the middle, removals and sorts flush first, so the view's row count matches before the structure
 * changes. Backgrounds sit in a sparse map keyed by data row, shifted on insert and removal, and
 * unpainted cells show grey.
 */
#include "mainwindow/GridModel.h"

#include "mainwindow/Colors.h"

#include <QTimer>

#include <algorithm>

namespace {
// Fill for a row painted for the first time, so its other columns stay unpainted.
constexpr GridModel::Backs kUnpaintedRow{GridModel::kUnpainted, GridModel::kUnpainted,
                                         GridModel::kUnpainted, GridModel::kUnpainted};

size_t at(int index)
{
    return static_cast<size_t>(index);
}
} // namespace

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

// Many edits in one pass of the event loop share one timer; flush clears the flag.
void GridModel::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

// Announces all held rows past m_announced in one insert: with 3 announced and 10 held, rows 3 to
// 9 go in at once.
void GridModel::flushAppends()
{
    const int size = static_cast<int>(m_cells.size());
    if (m_announced >= size)
        return;
    beginInsertRows({}, m_announced, size - 1);
    m_announced = size;
    endInsertRows();
}

void GridModel::flush()
{
    m_flushScheduled = false;
    flushAppends();
    if (m_changedTop >= 0) {
        // The range is clamped to the rows the view knows of.
        const int bottom = std::min(m_changedBottom, m_announced - 1);
        if (m_changedTop <= bottom)
            emit dataChanged(index(m_changedTop, 0), index(bottom, kCols - 1));
        m_changedTop = m_changedBottom = -1;
    }
}

// Rows not yet announced are skipped: the insert that announces them shows their current text
// anyway.
void GridModel::markChanged(int dataRow)
{
    if (dataRow >= m_announced)
        return;
    if (m_changedTop < 0) {
        m_changedTop = m_changedBottom = dataRow;
    } else {
        m_changedTop = std::min(m_changedTop, dataRow);
        m_changedBottom = std::max(m_changedBottom, dataRow);
    }
    scheduleFlush();
}

// The count includes the header, so 1 or less leaves no data rows; rows added by growing are blank
// and announced at the next flush.
void GridModel::setGridRows(int rows)
{
    const int wanted = std::max(rows - 1, 0);
    const int size = static_cast<int>(m_cells.size());
    if (wanted == size)
        return;
    if (wanted < size) {
        // Flushed first, so the removed range covers only rows the view has been told of.
        flush();
        beginRemoveRows({}, wanted, size - 1);
        m_cells.resize(at(wanted));
        m_backs.erase(m_backs.lower_bound(wanted), m_backs.end());
        m_announced = wanted;
        endRemoveRows();
    } else {
        m_cells.resize(at(wanted));
        scheduleFlush();
    }
}

QString GridModel::text(int row, int col) const
{
    if (col < 0 || col >= kCols)
        return {};
    if (row == 0)
        return m_header[at(col)];
    // Rows past the data give an empty string rather than failing.
    if (row < 0 || row > static_cast<int>(m_cells.size()))
        return {};
    return m_cells[at(row - 1)][at(col)];
}

void GridModel::setText(int row, int col, const QString &text)
{
    if (col < 0 || col >= kCols)
        return;
    if (row == 0) {
        m_header[at(col)] = text;
        emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    if (row < 0 || row > static_cast<int>(m_cells.size()))
        return;
    m_cells[at(row - 1)][at(col)] = text;
    markChanged(row - 1);
}

void GridModel::insertRow(int row, const QStringList &cells)
{
    Cells added;
    for (int c = 0; c < kCols && c < cells.size(); ++c)
        added[at(c)] = cells.at(c);

    const int size = static_cast<int>(m_cells.size());
    // Grid rows at or below 1 insert at the front, and rows past the end append: with 5 data rows,
    // insertRow(9) gives pos 5 and is only queued for the flush.
    const int pos = std::clamp(row - 1, 0, size);
    if (pos == size) {
        m_cells.push_back(std::move(added));
        scheduleFlush();
        return;
    }
    flush();
    beginInsertRows({}, pos, pos);
    m_cells.insert(m_cells.begin() + pos, std::move(added));
    // Colors painted at or below the new row move down with their rows.
    shiftBacks(pos, 1);
    ++m_announced;
    endInsertRows();
}

void GridModel::removeGridRow(int row)
{
    const int pos = row - 1;
    if (pos < 0 || pos >= static_cast<int>(m_cells.size()))
        return;
    flush();
    beginRemoveRows({}, pos, pos);
    m_cells.erase(m_cells.begin() + pos);
    // The removed row's colors go, and those below move up one.
    m_backs.erase(pos);
    shiftBacks(pos + 1, -1);
    --m_announced;
    endRemoveRows();
}

// Ranges are clamped to data rows and real columns; an empty range paints nothing.
void GridModel::paint(int top, int bottom, int left, int right, quint32 color)
{
    top = std::max(top, 1);
    bottom = std::min(bottom, gridRows() - 1);
    left = std::max(left, 0);
    right = std::min(right, kCols - 1);
    for (int r = top; r <= bottom; ++r) {
        auto painted = m_backs.try_emplace(r - 1, kUnpaintedRow).first;
        for (int c = left; c <= right; ++c)
            painted->second[at(c)] = color;
        markChanged(r - 1);
    }
}

quint32 GridModel::cellBack(int row, int col) const
{
    if (row < 1 || row >= gridRows() || col < 0 || col >= kCols)
        return kUnpainted;
    const auto painted = m_backs.find(row - 1);
    return painted == m_backs.end() ? kUnpainted : painted->second[at(col)];
}

void GridModel::shiftBacks(int from, int by)
{
    // Map keys cannot change in place, so the map is rebuilt.
    std::map<int, Backs> shifted;
    for (const auto &[row, backs] : m_backs)
        shifted.emplace(row >= from ? row + by : row, backs);
    m_backs = std::move(shifted);
}

void GridModel::sortByColumn(int col, bool ascending)
{
    if (col < 0 || col >= kCols)
        return;
    flush();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const size_t key = at(col);
    if (ascending) {
        // A stable sort keeps rows with equal keys in their earlier order, in both directions.
        std::stable_sort(m_cells.begin(), m_cells.end(),
                         [key](const Cells &a, const Cells &b) { return a[key] < b[key]; });
    } else {
        std::stable_sort(m_cells.begin(), m_cells.end(),
                         [key](const Cells &a, const Cells &b) { return b[key] < a[key]; });
    }
    // No persistent index follows a row: the current cell is set by row number.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // The view sees only announced rows, not everything held.
    return parent.isValid() ? 0 : m_announced;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kCols;
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_announced)
        return {};
    const size_t row = at(index.row());
    const size_t col = at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return m_cells[row][col];
    case Qt::BackgroundRole: {
        const quint32 painted = cellBack(index.row() + 1, index.column());
        const quint32 back = painted == kUnpainted ? Colors::kGrey : painted;
        // Without a palette no background is given.
        return palette ? Colors::toQColor(back, *palette) : QVariant();
    }
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kCols)
        return {};
    if (role == Qt::DisplayRole)
        return m_header[at(section)];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}
