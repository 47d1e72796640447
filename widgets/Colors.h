#pragma once

#include <QColor>
#include <QPalette>
#include <QtGlobal>

// Colours as 0x00BBGGRR values; a value with the top bit set names a system colour, resolved when drawn.
namespace Colors {

constexpr quint32 kGrey = 0xE0E0E0;
constexpr quint32 kLightYellow = 0x80FFFF;
constexpr quint32 kHighlight = 0x8000000D;

inline QColor toQColor(quint32 value, const QPalette &palette)
{
    if (value == kHighlight)
        return palette.color(QPalette::Active, QPalette::Highlight);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
        static_cast<int>((value >> 16) & 0xFF));
}

} // namespace Colors
