#pragma once

#include <QEvent>

namespace OuterSize {

// Whether a window's outer size (border and caption included) may have changed with this event. A
// window manager adds its frame after the window is shown and sends no resize for it, so showing,
// moving and activation count as well as resizing. The layout rules give the same result for the
// same size, so a repeat changes nothing.
inline bool mayHaveChanged(QEvent::Type type)
{
    return type == QEvent::Resize || type == QEvent::Show || type == QEvent::Move
        || type == QEvent::ActivationChange;
}

} // namespace OuterSize
