// The search filter: narrows the grid to the rows holding a text, and the reset that lists all again.
#include "mainwindow/Form1.h"

#include "widgets/Colors.h"
#include "widgets/GridControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <array>

void Form1::Command1_Click()
{
    search(Loading::Now);
}

void Form1::search(Loading loading)
{
    const QString text = m_search->text();
    if (QString(text).remove(u' ').isEmpty())
        return;
    if (loading == Loading::InBackground && m_loading) {
        // It searches the list the load brings.
        m_searchAfterLoad = true;
        return;
    }
    // Every search starts from the full list: read again, or the one in memory.
    if (m_command2->isEnabled()) {
        if (loading == Loading::Now) {
            Command2_Click();
        } else {
            fillGrid();
            searchReset();
        }
    }
    Form_Click();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    filterRows(text);
    m_list->setBackColorBkg(Colors::kLightYellow);
    m_command1->setEnabled(true);
    m_command2->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void Form1::filterRows(const QString &text)
{
    // Keeps the matching rows in order by moving their texts up over the rows that go, then cuts the
    // tail: one pass, where removing rows one at a time would be quadratic. With no match a single
    // blank row stays, as an empty list always shows one.
    const QString needle = text.toLower();
    const int rows = m_list->Rows();
    if (rows < 2)
        return;
    int kept = 0;
    std::array<QString, 4> cells;
    for (int row = 1; row < rows; ++row) {
        bool match = false;
        for (int c = 0; c < 4; ++c) {
            cells[static_cast<size_t>(c)] = m_list->TextMatrix(row, c);
            match = match || cells[static_cast<size_t>(c)].toLower().contains(needle);
        }
        if (!match)
            continue;
        ++kept;
        if (kept != row) {
            for (int c = 0; c < 4; ++c)
                m_list->setTextMatrix(kept, c, cells[static_cast<size_t>(c)]);
        }
    }
    if (kept == 0) {
        m_list->setRows(2);
        for (int c = 0; c < 4; ++c)
            m_list->setTextMatrix(1, c, QString());
    } else {
        m_list->setRows(kept + 1);
    }
}

void Form1::Command2_Click()
{
    m_list->setRows(1);
    LoadFiles();
    searchReset();
}

void Form1::cancelSearch()
{
    // The filtered rows stay until the load is in; a search asked for meanwhile waits for it.
    m_searchAfterLoad = false;
    startLoad();
    searchReset();
}

void Form1::searchReset()
{
    m_command1->setEnabled(true);
    m_command2->setEnabled(false);
    m_list->setBackColorBkg(Colors::kGrey);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Backspace in an empty box, before the key acts, lists everything again.
            if (key->key() == Qt::Key_Backspace && m_search->text().isEmpty())
                cancelSearch();
        } else if (event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat())
                search(Loading::InBackground);
        }
    }
    return QWidget::eventFilter(watched, event);
}
