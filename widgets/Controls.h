#pragma once

#include "widgets/Twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

// Small builders the windows share: fonts, placement in twips, labels, pictures and buttons.
namespace Controls {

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
    label->setPixmap(QPixmap(resource));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A button with its picture above its caption.
inline QToolButton *button(
    QWidget *parent, const QString &name, const QString &caption, const QString &resource)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setFont(verdana(9.75));
    button->setIcon(QIcon(resource));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Ties a label to the field it names, and gives the field the label's words, without the colon, as
// the name a screen reader says for it. An editable combo box's text field carries the name too: a
// screen reader lands in it.
inline void labelFor(QLabel *label, QWidget *field)
{
    label->setBuddy(field);
    QString name = label->text();
    if (name.endsWith(u':'))
        name.chop(1);
    field->setAccessibleName(name);
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(name);
}

// A button that shows only a picture says what it does: to a screen reader, and as a tooltip.
inline void nameButton(QAbstractButton *button, const QString &what)
{
    button->setAccessibleName(what);
    button->setToolTip(what);
}

// Moves the focus along `order` from the control that holds it. Combo boxes bring their own inner
// widgets into Qt's focus chain, so the dialogs keep their order themselves.
inline bool moveFocus(const QList<QWidget *> &order, bool next)
{
    QWidget *focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (QWidget *w = focus; w && at < 0; w = w->parentWidget())
        at = order.indexOf(w);
    if (at < 0)
        return false;
    const qsizetype count = order.size();
    for (qsizetype step = 1; step <= count; ++step) {
        QWidget *candidate = order.at((at + (next ? step : count - step)) % count);
        // The widget that would hold the focus may be hidden (the viewer while it shows a message):
        // passing over it, rather than staying put, keeps Tab from sticking there.
        QWidget *holder = candidate;
        while (holder->focusProxy())
            holder = holder->focusProxy();
        if (candidate->isEnabled() && candidate->isVisible() && holder->isEnabled() && holder->isVisible()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace Controls
