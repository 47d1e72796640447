// Typing into the grid edits the current cell; Enter moves on, opening a row after the last.
#include "mainwindow/Form1.h"

#include "widgets/GridControl.h"
#include "widgets/KeyCodes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

void Form1::List1_KeyPress(int keyAscii)
{
    // Another desktop's save does not change this cell under the user's cursor.
    m_typedRow = m_list->Row();
    m_typedCol = m_list->Col();
    switch (keyAscii) {
    case 8: {
        const QString text = m_list->Text();
        if (!text.isEmpty())
            m_list->setText(text.chopped(1));
        break;
    }
    case 13:
        if (m_list->Col() < m_list->Cols() - 1) {
            postKey(Qt::Key_Right);
        } else {
            if (m_list->Row() + 1 == m_list->Rows())
                m_list->setRows(m_list->Rows() + 1);
            postKey(Qt::Key_Home);
            postKey(Qt::Key_Down);
        }
        break;
    default: m_list->setText(m_list->Text() + QChar(static_cast<char16_t>(keyAscii))); break;
    }
}

void Form1::postKey(int key)
{
    // Queued like keystrokes, for the control that has the focus, after this handler returns.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = m_list->view();
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}
