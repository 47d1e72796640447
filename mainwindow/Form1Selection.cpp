// Selecting a row previews its fax; a second click or a double-click opens it.
#include "mainwindow/Form1.h"

#include "dialogs/Form2.h"
#include "faxlist/SharedState.h"
#include "mainwindow/RowPainting.h"
#include "records/KeyString.h"
#include "widgets/Colors.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

void Form1::List1_Click()
{
    using namespace Module1;
    m_clickOpened = false;
    const int row = m_list->Row();
    if (row == 0)
        return;
    if (m_list->TextMatrix(row, 0).isEmpty())
        return;
    // A click on the row already selected opens it. The double-click that may follow belongs to the
    // same gesture and must not open the fax a second time.
    m_clickOpened = SelectedRow != -1 && SelectedRow == row;
    if (m_clickOpened) {
        openCurrent();
        return;
    }
    if (SelectedRow != -1)
        HighlightRow(*m_list, SelectedRow, Colors::kGrey);
    HighlightRow(*m_list, row, Colors::kHighlight);
    SelectedRow = row;
    m_viewer->setVisible(true);
    m_viewer->LoadFile(RepositoryPath + m_list->TextMatrix(row, 0));
}

void Form1::List1_DblClick()
{
    if (m_clickOpened) {
        m_clickOpened = false;
        return;
    }
    openCurrent();
}

void Form1::openCurrent()
{
    if (m_list->Col() != 0) {
        const QString name = m_list->TextMatrix(m_list->Row(), 0);
        Form2 dialog(
            m_services, *m_list,
            [this, name] {
                // The row shows what was stored at once; the rest of the list follows when it is read.
                showDetails(name);
                startLoad();
            },
            this);
        dialog.exec();
        return;
    }
    m_services.opener->open(Module1::RepositoryPath + m_list->TextMatrix(m_list->Row(), 0));
}

void Form1::showDetails(const QString &name)
{
    const qsizetype at = Module1::FileNames.indexOf(name);
    if (name.isEmpty() || at < 0 || at >= Module1::FileKeys.size())
        return;
    const QString &keys = Module1::FileKeys.at(at);
    for (int row = 1; row < m_list->Rows(); ++row) {
        if (m_list->TextMatrix(row, 0) != name)
            continue;
        m_list->setTextMatrix(row, 1, KeyString::field(keys, KeyString::Sender));
        m_list->setTextMatrix(row, 2, KeyString::field(keys, KeyString::Recipient));
        m_list->setTextMatrix(row, 3, KeyString::field(keys, KeyString::Note));
    }
}

void Form1::Form_Click()
{
    using namespace Module1;
    if (SelectedRow == -1)
        return;
    HighlightRow(*m_list, SelectedRow, Colors::kGrey);
    m_viewer->setVisible(false);
    SelectedRow = -1;
}
