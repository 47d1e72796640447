#pragma once

#include "widgets/GridModel.h"
#include "widgets/Twips.h"

#include <QStringList>
#include <QWidget>

#include <array>

class QTableView;

// The fax grid. Row 0 is the fixed header row, shown as the column headers; data rows start at 1.
// Rows, columns, the current cell and the selected range follow the flex-grid conventions the rest of
// the program is written against; positions and sizes are in twips.
class GridControl final : public QWidget, public TwipPlaced
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridControl)

public:
    explicit GridControl(QWidget *parent = nullptr);
    ~GridControl() override;

    int Rows() const;
    void setRows(int rows);
    int Cols() const;
    int FixedCols() const { return 0; }

    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text);
    QString Text() const;
    void setText(const QString &text);

    int Row() const { return m_row; }
    void setRow(int row);
    int Col() const { return m_col; }
    void setCol(int col);
    int RowSel() const { return m_rowSel; }
    void setRowSel(int row) { m_rowSel = row; }
    int ColSel() const { return m_colSel; }
    void setColSel(int col) { m_colSel = col; }

    int FillStyle() const { return m_fillStyle; }
    void setFillStyle(int style) { m_fillStyle = style; }
    void setCellBackColor(quint32 color);
    // The background a cell is drawn with, for checks.
    quint32 cellBackColor(int row, int col) const;

    // Every data row at once, made beforehand (on any thread): the grid ends as setting Rows to 2,
    // blanking row 1, appending each row and removing row 1 leaves it, without the cost of each step.
    void adoptRows(std::vector<GridModel::Row> rows);

    // Inserts a row of cell texts at `index`; index == Rows() appends.
    void AddItem(const QStringList &cells, int index);
    void RemoveItem(int index);

    // 7 sorts the data rows ascending, 8 descending, by the text of column Col(), case-sensitively.
    void setSort(int order);

    int ColWidth(int col) const;
    void setColWidth(int col, int twips);

    quint32 BackColorBkg() const { return m_backColorBkg; }
    void setBackColorBkg(quint32 color);

    // Rows shown before they are confirmed (kept from an earlier start) are drawn in grey.
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }

    int MouseRow() const { return m_mouseRow; }
    int MouseCol() const { return m_mouseCol; }

    void Refresh();

    // The name a screen reader says for the grid; the table inside is what takes the focus.
    void setSpokenName(const QString &name);

    // The view, for tests that click cells and for posting key events.
    QTableView *view() const { return m_view; }

signals:
    void Click();
    void DblClick();
    void MouseUp(Qt::MouseButton button);
    void KeyPress(int keyAscii);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCurrent();
    bool handleNavigation(int key, Qt::KeyboardModifiers modifiers);
    void cellAt(const QPoint &viewportPos, int *row, int *col) const;

    GridModel *m_model;
    QTableView *m_view;
    int m_row = 1;
    int m_col = 0;
    int m_rowSel = 1;
    int m_colSel = 0;
    int m_fillStyle = 0;
    quint32 m_backColorBkg;
    int m_mouseRow = -1;
    int m_mouseCol = -1;
    bool m_headerResized = false;
    bool m_afterDoubleClick = false;
    bool m_dimmed = false;
    // A width set in twips is read back as set while the column keeps the pixel width it gave.
    std::array<int, 4> m_setTwips {-1, -1, -1, -1};
    std::array<int, 4> m_setPixels {-1, -1, -1, -1};
};
