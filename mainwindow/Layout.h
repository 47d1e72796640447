#pragma once

#include <QByteArray>

#include <optional>

// Placements in twips of the controls that follow the main window's size.
struct MainLayout
{
    double listLeft = 120;
    double listWidth = 9975;
    double listHeight = 6975;
    double viewerLeft = 10200;
    double viewerWidth = 6735;
    double viewerHeight = 8190;
    double image2Left = 13515;
    double image2Height = 480;
};

// Applies the resize rule for a window of outer size W × H twips. Each assignment reads the values set
// before it; one that would make a width or height negative is skipped on its own.
void applyMainResizeRule(MainLayout &layout, double outerWidth, double outerHeight);

// A stored column width: plain decimal digits with an optional leading "-", within 32 bits and not
// negative. Anything else leaves the column as it is.
std::optional<int> parseStoredWidth(const QByteArray &text);
