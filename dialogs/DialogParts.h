/*
 * Builds the labels, pictures and tool buttons that the details dialogs lay out. Each builder
 * gives its widget an object name and, where it shows text, a Verdana font. Each widget is created
 * as a child of the given parent, so the parent owns and deletes it. Positions are given in twips
 * and turned into pixels by Twips::rect.
 */
#pragma once

#include "mainwindow/Twips.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

// Small builders the two details dialogs share.
namespace DialogParts {

inline QFont verdana(double points)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(points);
    return font;
}

inline void place(QWidget *widget, double left, double top, double width, double height)
{
    widget->setGeometry(Twips::rect(left, top, width, height));
}

inline QLabel *label(QWidget *parent, const QString &name, const QString &text, double points)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(verdana(points));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

inline QLabel *picture(QWidget *parent, const QString &name, const QString &resource)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // A resource that cannot be loaded gives a null pixmap, so the label shows nothing.
    label->setPixmap(QPixmap(resource));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A button with its picture above its caption.
inline QToolButton *button(QWidget *parent, const QString &name, const QString &caption,
                           const QString &resource)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setFont(verdana(9.75));
    button->setIcon(QIcon(resource));
    // The icon is drawn at 24 × 24 pixels. Strong focus lets both Tab and a click give the button
    // the keyboard focus.
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace DialogParts
