#pragma once

#include <QKeyEvent>
#include <QString>

namespace KeyCodes {

// The character a key press types, as a code: 8 Backspace, 13 Enter, 27 Escape, the control code for
// Ctrl with a letter (Ctrl+V is 22, whatever text the platform adds), else the code point of the typed
// character. 0 for keys that type nothing (arrows, Tab, Delete, function keys).
inline int characterCode(const QKeyEvent *event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return 0;
    default: break;
    }
    if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    const QString text = event->text();
    if (text.isEmpty())
        return 0;
    // A character beyond the 16-bit range arrives as two halves; it is one character.
    return static_cast<int>(text.toUcs4().value(0));
}

// The text of one character code.
inline QString characterText(int code)
{
    const auto point = static_cast<char32_t>(code);
    return QString::fromUcs4(&point, 1);
}

} // namespace KeyCodes
