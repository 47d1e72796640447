#pragma once

// Placements in twips of the new-fax dialog's controls that follow its size.
struct NewFaxLayout
{
    double frameLeft = 135;
    double frameWidth = 5055;
    double viewerLeft = 5280;
    double viewerWidth = 7335;
    double viewerHeight = 8535;
    double saveTop = 7650;
    double cancelTop = 7650;
};

// The new-fax dialog's resize rule for an outer size W × H in twips; an assignment that would make a
// width or height negative is skipped on its own.
void applyNewFaxResizeRule(NewFaxLayout &layout, double outerWidth, double outerHeight);
