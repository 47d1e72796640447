#pragma once

#include <QtGlobal>

class GridControl;

namespace Module1 {

// The grid row painted as selected, -1 for none. Shared state, but only the main window reads it.
inline int SelectedRow = -1;

// Paints every cell of `row` with `color`, leaving the grid's current cell and range as they were.
// A row past the last one is ignored.
void HighlightRow(GridControl &grid, int row, quint32 color);

} // namespace Module1
