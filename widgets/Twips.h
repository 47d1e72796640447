#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include <cmath>

// Layout figures are in twips; the screen has 15 twips per logical pixel.
namespace Twips {

constexpr double kPerPixel = 15.0;

inline int toPixels(double twips)
{
    return static_cast<int>(std::lround(twips / kPerPixel));
}

inline double fromPixels(int pixels)
{
    return pixels * kPerPixel;
}

inline QRect rect(double left, double top, double width, double height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

inline QSize size(double width, double height)
{
    return QSize(toPixels(width), toPixels(height));
}

} // namespace Twips

// A control's placement in twips. The values as set are kept, so layout arithmetic reads back exactly
// what it assigned; a negative width or height is refused and leaves the placement unchanged.
class TwipPlacement
{
public:
    explicit TwipPlacement(QWidget *widget) : m_widget(widget) { }

    void place(double left, double top, double width, double height)
    {
        m_left = left;
        m_top = top;
        m_width = width;
        m_height = height;
        apply();
    }

    double left() const { return m_left; }
    double top() const { return m_top; }
    double width() const { return m_width; }
    double height() const { return m_height; }

    bool setLeft(double twips) { return set(m_left, twips, true); }
    bool setTop(double twips) { return set(m_top, twips, true); }
    bool setWidth(double twips) { return set(m_width, twips, false); }
    bool setHeight(double twips) { return set(m_height, twips, false); }

private:
    bool set(double &field, double twips, bool mayBeNegative)
    {
        if (!mayBeNegative && twips < 0)
            return false;
        field = twips;
        apply();
        return true;
    }

    void apply() { m_widget->setGeometry(Twips::rect(m_left, m_top, m_width, m_height)); }

    QWidget *m_widget;
    double m_left = 0;
    double m_top = 0;
    double m_width = 0;
    double m_height = 0;
};

// The placement properties of a control that the layout rules set: Left, Width and Height in twips.
class TwipPlaced
{
public:
    explicit TwipPlaced(QWidget *widget) : m_placement(widget) { }

    TwipPlacement &placement() { return m_placement; }
    double Left() const { return m_placement.left(); }
    bool setLeft(double twips) { return m_placement.setLeft(twips); }
    double Width() const { return m_placement.width(); }
    bool setWidth(double twips) { return m_placement.setWidth(twips); }
    double Height() const { return m_placement.height(); }
    bool setHeight(double twips) { return m_placement.setHeight(twips); }

private:
    TwipPlacement m_placement;
};
