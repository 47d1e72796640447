/*
 * Shows the grid as a QTableView over a GridModel, with the current cell (m_row, m_col) and the
 * other corner of the selection (m_rowSel, m_colSel) kept here in grid numbering, where row 0 is
 * the header and data row r is model row r - 1. showCurrent maps that cell onto the view's current
 * index, and nearly every method that moves the cell or changes the row count calls it. Event
 * filters on the view, its viewport and the header's viewport turn keys into navigation or
 * KeyPress codes, and clicks into Click, DblClick and MouseUp. Column widths are given in twips,
 * and each width set is remembered with the pixel size it produced.
 */
#include "widgets/GridControl.h"

#include "widgets/Colors.h"
#include "widgets/GridModel.h"
#include "widgets/KeyCodes.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each caption is padded with spaces. The constructor sizes each column from the padded text, so
// the padding sets the starting widths, and the model trims it for accessibility.
const QStringList kHeaderTexts = {
    QStringLiteral("Nome File") + QString(34, u' '),
    QStringLiteral("Mittente") + QString(16, u' '),
    QStringLiteral("Destinatario") + QString(11, u' '),
    QStringLiteral("Note") + QString(21, u' '),
};

// Resolves a packed colour against a default palette and returns its "#rrggbb" name for use in a
// style sheet.
QString colorName(quint32 value)
{
    return Colors::toQColor(value, QPalette()).name();
}

} // namespace

GridControl::GridControl(QWidget *parent)
    : QWidget(parent),
      TwipPlaced(this),
      m_model(new GridModel(this)),
      m_view(new QTableView(this)),
      m_backColorBkg(Colors::kGrey)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(9.75);
    setFont(font);

    // The model resolves each cell's background colour against this palette. While the pointer is
    // null, data() gives no BackgroundRole colour.
    m_model->palette = &m_view->palette();
    m_view->setModel(m_model);
    // The view keeps no selection of its own. The current cell and the selected range live in this
    // class, and showCurrent moves the current index without touching a selection.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab is left to move focus out of the grid, and eventFilter passes Tab and Backtab through as
    // well.
    m_view->setTabKeyNavigation(false);
    m_view->setWordWrap(false);

    // Fixed row heights: sizing rows to their contents is far too slow for a long list.
    QHeaderView *rows = m_view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_view->fontMetrics().height() + 4);

    QHeaderView *header = m_view->horizontalHeader();
    // Header clicks do not sort or select. A release on the header is turned into MouseUp by
    // eventFilter instead.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // A header row plus one blank data row, so the starting current row 1 exists.
    m_model->setGridRows(2);
    for (int c = 0; c < GridModel::kCols; ++c) {
        m_model->setText(0, c, kHeaderTexts.at(c));
        // The starting width is the caption's pixel advance plus 8.
        header->resizeSection(c, m_view->fontMetrics().horizontalAdvance(kHeaderTexts.at(c)) + 8);
    }
    // Applies the palette and the header style sheet; setting the member in the initializer list
    // does neither.
    setBackColorBkg(Colors::kGrey);

    // The flag is cleared on a header press and read on release, so dragging a column border
    // raises no MouseUp.
    connect(header, &QHeaderView::sectionResized, this, [this] { m_headerResized = true; });
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    header->viewport()->installEventFilter(this);
    // m_row starts at 1, so the first data row becomes current.
    showCurrent();
}

GridControl::~GridControl() = default;

int GridControl::Rows() const
{
    return m_model->gridRows();
}

// At least one row, the header, always remains. The current and selected rows are clamped:
// setRows(3) with m_row 5 leaves m_row 2, and setRows(1) leaves 0, which clears the view's current
// index.
void GridControl::setRows(int rows)
{
    m_model->setGridRows(std::max(rows, 1));
    const int last = Rows() - 1;
    m_row = std::min(m_row, last);
    m_rowSel = std::min(m_rowSel, last);
    showCurrent();
}

int GridControl::Cols() const
{
    return GridModel::kCols;
}

QString GridControl::TextMatrix(int row, int col) const
{
    return m_model->text(row, col);
}

void GridControl::setTextMatrix(int row, int col, const QString &text)
{
    m_model->setText(row, col, text);
}

QString GridControl::Text() const
{
    return TextMatrix(m_row, m_col);
}

void GridControl::setText(const QString &text)
{
    setTextMatrix(m_row, m_col, text);
}

// Row 0 is accepted. It names the header, and showCurrent then clears the view's current index.
void GridControl::setRow(int row)
{
    if (row < 0 || row >= Rows())
        return;
    m_row = row;
    showCurrent();
}

void GridControl::setCol(int col)
{
    if (col < 0 || col >= Cols())
        return;
    m_col = col;
    showCurrent();
}

void GridControl::setCellBackColor(quint32 color)
{
    // With FillStyle 1 the rectangle between (Row, Col) and (RowSel, ColSel) is painted, in either
    // order. Row 5, RowSel 2, Col 3, ColSel 0 paints rows 2 to 5 in columns 0 to 3.
    if (m_fillStyle == 1) {
        m_model->paint(std::min(m_row, m_rowSel), std::max(m_row, m_rowSel), std::min(m_col, m_colSel),
            std::max(m_col, m_colSel), color);
    } else {
        m_model->paint(m_row, m_row, m_col, m_col, color);
    }
}

quint32 GridControl::cellBackColor(int row, int col) const
{
    const quint32 painted = m_model->cellBack(row, col);
    // An unpainted cell reads as grey, the same colour the model gives to the view.
    return painted == GridModel::kUnpainted ? Colors::kGrey : painted;
}

void GridControl::adoptRows(std::vector<GridModel::Row> rows)
{
    m_model->adoptRows(std::move(rows));
    // Any nonzero current row becomes 1, which always exists afterwards because an empty list
    // leaves one blank row. A current row of 0 stays 0.
    m_row = std::min(m_row, 1);
    m_rowSel = std::min(m_rowSel, 1);
    showCurrent();
}

void GridControl::AddItem(const QStringList &cells, int index)
{
    m_model->insertRow(index, cells);
}

void GridControl::RemoveItem(int index)
{
    m_model->removeGridRow(index);
    // Clamps like setRows, but the view's current index is not moved here.
    const int last = Rows() - 1;
    m_row = std::min(m_row, last);
    m_rowSel = std::min(m_rowSel, last);
}

void GridControl::setSort(int order)
{
    // Values other than 7 and 8 are ignored. Sorting uses the current column.
    if (order != 7 && order != 8)
        return;
    m_model->sortByColumn(m_col, order == 7);
}

int GridControl::ColWidth(int col) const
{
    if (col < 0 || col >= Cols())
        return 0;
    const int pixels = m_view->horizontalHeader()->sectionSize(col);
    const auto c = static_cast<size_t>(col);
    // Unset entries are -1 and never match a section size. When the column still has the pixel
    // width its last twips setting produced, that exact twips value is returned rather than a
    // value rounded through pixels.
    if (pixels == m_setPixels[c])
        return m_setTwips[c];
    return static_cast<int>(Twips::fromPixels(pixels));
}

void GridControl::setColWidth(int col, int twips)
{
    if (col < 0 || col >= Cols() || twips < 0)
        return;
    const int pixels = Twips::toPixels(twips);
    m_view->horizontalHeader()->resizeSection(col, pixels);
    m_setTwips[static_cast<size_t>(col)] = twips;
    // The size the header reports is stored, not the requested pixels, so the comparison in
    // ColWidth matches whatever size the header kept.
    m_setPixels[static_cast<size_t>(col)] = m_view->horizontalHeader()->sectionSize(col);
}

void GridControl::setDimmed(bool dimmed)
{
    // Setting the same state again does nothing, so the palette is not rebuilt.
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    QPalette palette = m_view->palette();
    // When not dimmed, the text colour goes back to the application's default for the view.
    palette.setColor(QPalette::Text, dimmed ? QColor(0x80, 0x80, 0x80) : QApplication::palette(m_view).color(QPalette::Text));
    m_view->setPalette(palette);
    m_view->setAccessibleDescription(dimmed ? QStringLiteral("Dati non ancora verificati") : QString());
    m_view->viewport()->update();
}

void GridControl::setBackColorBkg(quint32 color)
{
    m_backColorBkg = color;
    QPalette palette = m_view->palette();
    const QColor resolved = Colors::toQColor(color, palette);
    // Base fills the cells' area and Window the area around it, so the empty part of the grid
    // takes this colour.
    palette.setColor(QPalette::Base, resolved);
    palette.setColor(QPalette::Window, resolved);
    m_view->setPalette(palette);
    // The header's free part, right of the last column, is empty area too.
    m_view->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView { background-color: %1; }"
                       "QHeaderView::section { background-color: %2; border: none;"
                       " border-right: 1px solid gray; border-bottom: 1px solid gray; padding-left: 2px; }")
            .arg(resolved.name(), colorName(Colors::kGrey)));
    m_view->viewport()->update();
}

void GridControl::Refresh()
{
    // Announces pending appends and changes first, so the synchronous repaint shows every row.
    m_model->flush();
    repaint();
}

void GridControl::setSpokenName(const QString &name)
{
    m_view->setAccessibleName(name);
}

void GridControl::showCurrent()
{
    QItemSelectionModel *selection = m_view->selectionModel();
    // Row 0 is the header, which has no model index, so no cell is current.
    if (m_row < 1) {
        selection->clearCurrentIndex();
        return;
    }
    // Rows appended since the last announcement must reach the view before their index is valid.
    m_model->flush();
    selection->setCurrentIndex(m_model->index(m_row - 1, m_col), QItemSelectionModel::NoUpdate);
}

// Gives grid row (model row + 1) and column, or -1 for both outside any cell.
void GridControl::cellAt(const QPoint &viewportPos, int *row, int *col) const
{
    const QModelIndex index = m_view->indexAt(viewportPos);
    *row = index.isValid() ? index.row() + 1 : -1;
    *col = index.isValid() ? index.column() : -1;
}

bool GridControl::handleNavigation(int key, Qt::KeyboardModifiers modifiers)
{
    const int lastRow = Rows() - 1;
    const int lastCol = Cols() - 1;
    // Page size is the number of whole rows that fit in the viewport, at least 1. With a 400-pixel
    // viewport and 20-pixel rows it is 20, so PageDown from row 5 with lastRow 12 lands on 12.
    const int page
        = std::max(m_view->viewport()->height() / m_view->verticalHeader()->defaultSectionSize(), 1);
    const bool control = modifiers & Qt::ControlModifier;
    int row = m_row;
    int col = m_col;
    switch (key) {
    case Qt::Key_Right: col = std::min(col + 1, lastCol); break;
    case Qt::Key_Left: col = std::max(col - 1, 0); break;
    case Qt::Key_Down: row = std::min(row + 1, lastRow); break;
    // Up and PageUp stop at row 1 and never move onto the header. A current row of 0 stays 0.
    case Qt::Key_Up: row = row <= 1 ? row : row - 1; break;
    case Qt::Key_PageDown: row = std::min(row + page, lastRow); break;
    case Qt::Key_PageUp: row = row <= 1 ? row : std::max(row - page, 1); break;
    case Qt::Key_Home:
        col = 0;
        if (control)
            row = std::min(1, lastRow);
        break;
    case Qt::Key_End:
        col = lastCol;
        if (control)
            row = lastRow;
        break;
    default: return false;
    }
    // Any key move collapses the selection onto the new current cell.
    m_row = m_rowSel = row;
    m_col = m_colSel = col;
    showCurrent();
    if (m_row >= 1)
        m_view->scrollTo(m_model->index(m_row - 1, m_col));
    return true;
}

bool GridControl::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_view && type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning false lets the view use Tab to move focus.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return false;
        if (handleNavigation(key->key(), key->modifiers()))
            return true;
        const int code = KeyCodes::characterCode(key);
        // Keys that type nothing, with code 0, go on to the view.
        if (code == 0)
            return false;
        emit KeyPress(code);
        return true;
    }

    if (watched == m_view->viewport()) {
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Stored for MouseRow and MouseCol, which slots connected to the signals read.
        cellAt(mouse->position().toPoint(), &m_mouseRow, &m_mouseCol);
        const bool onCell = m_mouseRow >= 1;
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            // The press is consumed, so focus is set here and the view does not move its own
            // current cell.
            m_view->setFocus(Qt::MouseFocusReason);
            if (onCell) {
                m_row = m_rowSel = m_mouseRow;
                m_col = m_colSel = m_mouseCol;
                showCurrent();
            }
            if (type == QEvent::MouseButtonDblClick) {
                // Marks the double-click so that the release which follows does not also raise
                // Click.
                m_afterDoubleClick = true;
                if (onCell)
                    emit DblClick();
            } else {
                m_afterDoubleClick = false;
            }
            return true;
        }
        // A double-click's own release raises no second Click.
        emit MouseUp(mouse->button());
        // A release outside any cell still raises MouseUp, but never Click.
        if (onCell && !m_afterDoubleClick)
            emit Click();
        m_afterDoubleClick = false;
        return true;
    }

    // Header events are never consumed, so the header still does its own resizing.
    if (watched == m_view->horizontalHeader()->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            m_headerResized = false;
        } else if (type == QEvent::MouseButtonRelease && !m_headerResized) {
            // Releasing after dragging a column border only resizes.
            auto *mouse = static_cast<QMouseEvent *>(event);
            // MouseRow 0 names the header row for MouseUp listeners.
            m_mouseRow = 0;
            m_mouseCol = m_view->horizontalHeader()->logicalIndexAt(mouse->position().toPoint());
            emit MouseUp(mouse->button());
        }
    }
    return false;
}
