// Sorting by a column header, marked "> " ascending or "< " descending.
#include "mainwindow/Form1.h"

#include "widgets/GridControl.h"

#include <QTableView>

// The header row is made current before the sort, and a negative m_sortColumn means no header
// carries a mark yet.
void Form1::SortByColumn(int col)
{
    if (col < 0 || col >= m_list->Cols())
        return;
    const bool hadFocus = m_list->view()->hasFocus();
    // Hidden while it changes, so no intermediate state is drawn.
    m_list->setVisible(false);
    m_list->Refresh();

    m_list->setCol(col);
    m_list->setColSel(col);
    m_list->setRow(0);
    m_list->setRowSel(0);

    // A new column starts at order 7, shown as "> "; each further click on the same column swaps
    // between 7 and 8, so the marks alternate.
    if (col != m_sortColumn)
        m_sortOrder = 7;
    else
        m_sortOrder = m_sortOrder == 7 ? 8 : 7;
    m_list->setSort(m_sortOrder);
    // Rows move under the sort, so the remembered typed-in row no longer names the same fax.
    m_typedRow = -1;

    // The previous mark's two characters are cut first, so repeated clicks never stack marks.
    if (m_sortColumn >= 0)
        m_list->setTextMatrix(0, m_sortColumn, m_list->TextMatrix(0, m_sortColumn).mid(2));
    m_sortColumn = col;
    const QString mark = m_sortOrder == 7 ? QStringLiteral("> ") : QStringLiteral("< ");
    m_list->setTextMatrix(0, col, mark + m_list->TextMatrix(0, col));

    m_list->setVisible(true);
    if (hadFocus)
        m_list->view()->setFocus();
}
