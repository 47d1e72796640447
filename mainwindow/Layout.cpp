/*
 * Recomputes the main window's control placements from its outer size, and checks stored column
 * widths before they are used. applyMainResizeRule updates a MainLayout in place, step by step.
 */
#include "mainwindow/Layout.h"

#include <limits>

namespace {

void assignSize(double &target, double value)
{
    if (value >= 0)
        target = value;
}

} // namespace

void applyMainResizeRule(MainLayout &l, double W, double H)
{
    assignSize(l.listWidth, W / 100 * 60);
    l.viewerLeft = l.listLeft + l.listWidth + 100;
    // For W = 20000: listWidth 12000, viewerLeft 12220, viewerWidth 20000 − 300 − 12220 = 7480.
    assignSize(l.viewerWidth, W - 300 - (l.listLeft + l.listWidth + 100));
    assignSize(l.viewerHeight, H - 760);
    assignSize(l.listHeight, H - 1320 - 650);
    l.image2Left = W - l.viewerWidth / 2;
    assignSize(l.image2Height, H - H / 2);
}

std::optional<int> parseStoredWidth(const QByteArray &text)
{
    const qsizetype digitsFrom = text.startsWith('-') ? 1 : 0;
    if (text.size() == digitsFrom)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text.at(i) < '0' || text.at(i) > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // "-5" passes the digit scan and is refused here, as is any value toLongLong cannot hold.
    if (!ok || value < 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}
