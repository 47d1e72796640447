/*
 * Moves the viewer beside the frame, and sizes the viewer and sets both button tops from the outer
 * size in twips.
 */
#include "dialogs/NewFaxLayout.h"

void applyNewFaxResizeRule(NewFaxLayout &l, double W, double H)
{
    l.viewerLeft = l.frameLeft + l.frameWidth + 100;
    const double width = W - 300 - (l.frameLeft + l.frameWidth + 100);
    if (width >= 0)
        l.viewerWidth = width;
    if (H - 760 >= 0)
        l.viewerHeight = H - 760;
    l.saveTop = H - 1650;
    l.cancelTop = H - 1650;
}
