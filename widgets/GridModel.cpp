/*
 * Holds the grid's data as a list-backed table model, with the three detail cells of each row
 * packed into one byte buffer. Rows appended at the end are not told to the view at once:
 * m_announced counts the rows the view knows about, and flushAppends announces the rest in one
 * insertion. Cell edits widen one pending changed range, sent as a single dataChanged on a
 * zero-delay timer or by an explicit flush. Every insert, remove, reset or sort in the middle
 * calls flush first, so the view is told of earlier appends before it hears of the new change.
 * Painted colours are kept sparsely by data-row index.
 */
#include "widgets/GridModel.h"

#include "files/FileName.h"

#include "widgets/Colors.h"

#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {
// Colours a newly painted row starts with, so columns outside the painted range still read as
// unpainted.
constexpr GridModel::Backs kUnpaintedRow {
    GridModel::kUnpainted, GridModel::kUnpainted, GridModel::kUnpainted, GridModel::kUnpainted};

size_t at(int index)
{
    return static_cast<size_t>(index);
}
} // namespace

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) { }

namespace {

// A view of one cell's bytes. length() counts characters and at() returns one UTF-16 unit,
// widening a Latin-1 byte. memcpy is used because a wide cell's bytes need not be aligned.
struct Segment
{
    const char *data;
    qsizetype size;
    bool wide;

    qsizetype length() const { return wide ? size / 2 : size; }
    char16_t at(qsizetype i) const
    {
        if (!wide)
            return static_cast<unsigned char>(data[i]);
        char16_t unit;
        std::memcpy(&unit, data + 2 * i, sizeof unit);
        return unit;
    }
};

bool fitsLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// Wide cells copy UTF-16 units as two bytes each in native order, and narrow cells copy one
// Latin-1 byte each.
void appendCell(QByteArray &out, const QString &text, bool wide)
{
    if (wide)
        out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    else
        out.append(text.toLatin1());
}

} // namespace

QString GridModel::Row::cell(int col) const
{
    if (col == 0)
        return name;
    // Narrow cells "ab", "" and "xyz" give end1 2, end2 2 and a five-byte buffer, so column 2
    // spans 2 to 2 and is empty while column 3 spans 2 to 5. In wide rows every offset is doubled.
    const quint32 from = col == 1 ? 0 : col == 2 ? end1 : end2;
    const quint32 to = col == 1 ? end1 : col == 2 ? end2 : static_cast<quint32>(details.size());
    if (from == to)
        return {};
    const char *data = details.constData() + from;
    const auto size = static_cast<qsizetype>(to - from);
    if (wide)
        return QString(reinterpret_cast<const QChar *>(data), size / 2);
    return QString::fromLatin1(data, size);
}

void GridModel::Row::setCells(const QString &c1, const QString &c2, const QString &c3)
{
    // The width is decided once for all three cells, so a single character above U+00FF stores the
    // whole buffer at two bytes a character.
    wide = !fitsLatin1(c1) || !fitsLatin1(c2) || !fitsLatin1(c3);
    QByteArray packed;
    packed.reserve((c1.size() + c2.size() + c3.size()) * (wide ? 2 : 1));
    appendCell(packed, c1, wide);
    end1 = static_cast<quint32>(packed.size());
    appendCell(packed, c2, wide);
    end2 = static_cast<quint32>(packed.size());
    appendCell(packed, c3, wide);
    details = std::move(packed);
}

GridModel::Row GridModel::makeRow(const QString &name, const QString &c1, const QString &c2, const QString &c3)
{
    Row row;
    row.name = name;
    row.setCells(c1, c2, c3);
    return row;
}

void GridModel::adoptRows(Rows rows)
{
    // Pending notices are sent before the reset, so they refer to the old rows.
    flush();
    beginResetModel();
    if (rows.empty()) {
        // The first row stays, blank, with its colours; the others go.
        m_rows.resize(1);
        m_rows.front() = Row {};
        // Only row 0's colours survive an empty adoption; every key from 1 on is erased.
        m_backs.erase(m_backs.lower_bound(1), m_backs.end());
    } else {
        m_rows = std::move(rows);
        m_backs.clear();
    }
    // The reset tells the view of every row, so nothing is left to append or mark as changed.
    m_announced = static_cast<int>(m_rows.size());
    m_changedTop = m_changedBottom = -1;
    endResetModel();
}

int GridModel::Row::compare(const Row &other, int col) const
{
    if (col == 0)
        return QString::compare(name, other.name, Qt::CaseSensitive);
    const auto segment = [col](const Row &row) {
        const quint32 from = col == 1 ? 0 : col == 2 ? row.end1 : row.end2;
        const quint32 to = col == 1 ? row.end1
            : col == 2              ? row.end2
                                    : static_cast<quint32>(row.details.size());
        return Segment {row.details.constData() + from, static_cast<qsizetype>(to - from), row.wide};
    };
    const Segment a = segment(*this);
    const Segment b = segment(other);
    // Latin-1 byte order matches code point order, so memcmp decides, and a shorter prefix sorts
    // first: "ab" comes before "abc". Mixed or wide cells are compared one UTF-16 unit at a time.
    if (!a.wide && !b.wide) {
        const int bytes = std::memcmp(a.data, b.data, static_cast<size_t>(std::min(a.size, b.size)));
        if (bytes != 0)
            return bytes;
        return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
    }
    const qsizetype common = std::min(a.length(), b.length());
    for (qsizetype i = 0; i < common; ++i) {
        if (a.at(i) != b.at(i))
            return a.at(i) < b.at(i) ? -1 : 1;
    }
    return a.length() < b.length() ? -1 : a.length() > b.length() ? 1 : 0;
}

void GridModel::scheduleFlush()
{
    // At most one timer is pending, and flush clears the flag.
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void GridModel::flushAppends()
{
    const int size = static_cast<int>(m_rows.size());
    if (m_announced >= size)
        return;
    // With 3 rows announced and 10 held, this announces rows 3 to 9 in one notice.
    beginInsertRows({}, m_announced, size - 1);
    m_announced = size;
    endInsertRows();
}

void GridModel::flush()
{
    m_flushScheduled = false;
    flushAppends();
    if (m_changedTop >= 0) {
        // The bottom is clamped to the announced rows so no notice names a row the view does not
        // know.
        const int bottom = std::min(m_changedBottom, m_announced - 1);
        if (m_changedTop <= bottom)
            emit dataChanged(index(m_changedTop, 0), index(bottom, kCols - 1));
        m_changedTop = m_changedBottom = -1;
    }
}

void GridModel::markChanged(int dataRow)
{
    // Unannounced rows need no change notice, because their insertion notice will show them as
    // they are.
    if (dataRow >= m_announced)
        return;
    if (m_changedTop < 0) {
        m_changedTop = m_changedBottom = dataRow;
    } else {
        // Marking rows 5 and then 2 gives the range 2 to 5, sent as one notice over all columns.
        m_changedTop = std::min(m_changedTop, dataRow);
        m_changedBottom = std::max(m_changedBottom, dataRow);
    }
    scheduleFlush();
}

void GridModel::setGridRows(int rows)
{
    // The count includes the header, so 1 or less leaves no data rows. setGridRows(4) on 10 data
    // rows removes rows 3 to 9 and their colours.
    const int wanted = std::max(rows - 1, 0);
    const int size = static_cast<int>(m_rows.size());
    if (wanted == size)
        return;
    if (wanted < size) {
        flush();
        beginRemoveRows({}, wanted, size - 1);
        m_rows.resize(at(wanted));
        m_backs.erase(m_backs.lower_bound(wanted), m_backs.end());
        m_announced = wanted;
        endRemoveRows();
    } else {
        // Added rows are blank and are announced later, like appends.
        m_rows.resize(at(wanted));
        scheduleFlush();
    }
}

QString GridModel::text(int row, int col) const
{
    if (col < 0 || col >= kCols)
        return {};
    if (row == 0)
        return m_header[at(col)];
    // Valid data rows are grid rows 1 to m_rows.size().
    if (row < 0 || row > static_cast<int>(m_rows.size()))
        return {};
    return m_rows[at(row - 1)].cell(col);
}

void GridModel::setText(int row, int col, const QString &text)
{
    if (col < 0 || col >= kCols)
        return;
    if (row == 0) {
        m_header[at(col)] = text;
        // Row 0 is the header, kept apart from the data rows.
        emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    if (row < 0 || row > static_cast<int>(m_rows.size()))
        return;
    Row &target = m_rows[at(row - 1)];
    if (col == 0) {
        target.name = text;
    } else {
        // The three detail cells share one buffer, so all three are repacked. This can switch the
        // row between narrow and wide.
        QString cells[3] = {target.cell(1), target.cell(2), target.cell(3)};
        cells[col - 1] = text;
        target.setCells(cells[0], cells[1], cells[2]);
    }
    markChanged(row - 1);
}

void GridModel::insertRow(int row, const QStringList &cells)
{
    Row added;
    added.name = cells.value(0);
    added.setCells(cells.value(1), cells.value(2), cells.value(3));

    const int size = static_cast<int>(m_rows.size());
    // Grid rows 1 and below insert at the front, and rows past the end append.
    const int pos = std::clamp(row - 1, 0, size);
    if (pos == size) {
        m_rows.push_back(std::move(added));
        scheduleFlush();
        return;
    }
    // After this flush m_announced equals the row count, which is why increasing it by one below
    // stays correct.
    flush();
    beginInsertRows({}, pos, pos);
    m_rows.insert(m_rows.begin() + pos, std::move(added));
    // The colours of rows from pos onwards move down one row along with their rows.
    shiftBacks(pos, 1);
    ++m_announced;
    endInsertRows();
}

void GridModel::removeGridRow(int row)
{
    const int pos = row - 1;
    if (pos < 0 || pos >= static_cast<int>(m_rows.size()))
        return;
    flush();
    beginRemoveRows({}, pos, pos);
    m_rows.erase(m_rows.begin() + pos);
    // The removed row's colours go, and the colours of later rows move up one.
    m_backs.erase(pos);
    shiftBacks(pos + 1, -1);
    --m_announced;
    endRemoveRows();
}

void GridModel::paint(int top, int bottom, int left, int right, quint32 color)
{
    // Paints only data rows and existing columns: paint(0, 2, ...) on five grid rows touches rows
    // 1 and 2.
    top = std::max(top, 1);
    bottom = std::min(bottom, gridRows() - 1);
    left = std::max(left, 0);
    right = std::min(right, kCols - 1);
    for (int r = top; r <= bottom; ++r) {
        // Unpainted rows get an entry with every column unpainted before the painted range is
        // filled in.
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
    std::map<int, Backs> shifted;
    // Keys below from are kept; keys at or above it move by `by`.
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
    if (ascending) {
        // stable_sort keeps rows with equal keys in their order. The descending order swaps the
        // operands instead of reversing, which keeps that stability.
        std::stable_sort(m_rows.begin(), m_rows.end(),
            [col](const Row &a, const Row &b) { return a.compare(b, col) < 0; });
    } else {
        std::stable_sort(m_rows.begin(), m_rows.end(),
            [col](const Row &a, const Row &b) { return b.compare(a, col) < 0; });
    }
    // No persistent index follows a row: the current cell is set by row number.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // Only announced rows exist for the view, even when more rows are held.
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
    switch (role) {
    // A name's raw bytes, or any other lone surrogate, show as U+FFFD.
    case Qt::DisplayRole: return FileName::display(m_rows[at(index.row())].cell(index.column()));
    case Qt::BackgroundRole: {
        // Model row r is grid row r + 1. Unpainted cells show grey.
        const quint32 painted = cellBack(index.row() + 1, index.column());
        const quint32 back = painted == kUnpainted ? Colors::kGrey : painted;
        return palette ? Colors::toQColor(back, *palette) : QVariant();
    }
    default: return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kCols)
        return {};
    if (role == Qt::DisplayRole)
        return m_header[at(section)];
    // The spaces that widen a caption are not read out, nor shown on a braille display.
    if (role == Qt::AccessibleTextRole)
        return m_header[at(section)].trimmed();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}
