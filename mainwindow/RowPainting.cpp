/*
 * Paints a whole grid row by saving the grid's current cell, selection and fill style, selecting
 * the row and setting its back colour, then restoring all five.
 */
#include "mainwindow/RowPainting.h"

#include "widgets/GridControl.h"

namespace Module1 {

void HighlightRow(GridControl &grid, int row, quint32 color)
{
    if (row > grid.Rows() - 1)
        return;
    const int col = grid.Col();
    const int currentRow = grid.Row();
    const int colSel = grid.ColSel();
    const int rowSel = grid.RowSel();
    const int fillStyle = grid.FillStyle();

    // Painting starts at the first non-fixed column, so fixed columns keep their colour.
    grid.setCol(grid.FixedCols());
    grid.setRow(row);
    grid.setColSel(grid.Cols() - 1);
    grid.setRowSel(row);
    grid.setFillStyle(1);
    grid.setCellBackColor(color);

    grid.setCol(col);
    grid.setRow(currentRow);
    grid.setColSel(colSel);
    grid.setRowSel(rowSel);
    grid.setFillStyle(fillStyle);
}

} // namespace Module1
