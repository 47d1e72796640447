#include "dialogs/AutoCompleteComboBox.h"

#include "dialogs/AutoCompleteComboBoxModule.h"
#include "faxlist/Suggestions.h"
#include "widgets/KeyCodes.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

#include <algorithm>

namespace {

constexpr int kVisibleItems = 8;

bool lessIgnoringCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// What a screen reader sees of the box. Qt's own interface names an editable combo box by the text in
// it on this platform and finds its label only among its siblings, so the sender field would be
// announced as whatever sender was typed. Here the name is the field's own, the text is its value,
// and a label tied to the box counts wherever it stands in the window.
class AccessibleComboBox final : public QAccessibleWidget
{
public:
    explicit AccessibleComboBox(AutoCompleteComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) { }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? box()->Text() : QAccessibleWidget::text(t);
    }

    // The list the box's own button opens, then the text field, as Qt presents a combo box.
    int childCount() const override { return 2; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1)
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QLineEdit *field = box()->lineEdit();
        return QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).contains(x, y) ? child(1) : nullptr;
    }
    // The box holds the keyboard for its text field, which is where the typing goes.
    QAccessibleInterface *focusChild() const override { return box()->hasFocus() ? child(1) : nullptr; }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        if (!(match & QAccessible::Label))
            return found;
        for (QLabel *label : box()->window()->findChildren<QLabel *>()) {
            if (label->buddy() != box() || label->parentWidget() == box()->parentWidget())
                continue;
            found.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
        }
        return found;
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
    }
    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    AutoCompleteComboBox *box() const { return static_cast<AutoCompleteComboBox *>(widget()); }
};

QAccessibleInterface *accessibleComboBox(const QString &className, QObject *object)
{
    auto *box = qobject_cast<AutoCompleteComboBox *>(object);
    if (!box || className != QLatin1String(AutoCompleteComboBox::staticMetaObject.className()))
        return nullptr;
    return new AccessibleComboBox(box);
}

} // namespace

AutoCompleteComboBox::AutoCompleteComboBox(QWidget *parent)
    : QComboBox(parent), m_model(new QStringListModel(this)), m_popup(new QListView(this))
{
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(accessibleComboBox);
        return true;
    }();
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setModel(m_model);
    // The completion is ours; the built-in inline completer would fight it.
    setCompleter(nullptr);

    // A list that shows without taking the keyboard, so the user keeps typing into the field.
    m_popup->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_popup->setFocusProxy(this);
    m_popup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_popup->setModel(m_model);
    m_popup->setUniformItemSizes(true);
    m_popup->setObjectName(QStringLiteral("dropDown"));
    m_popup->setAccessibleName(QStringLiteral("Suggerimenti"));
    view()->setAccessibleName(QStringLiteral("Suggerimenti"));
    connect(m_popup, &QListView::clicked, this, [this](const QModelIndex &index) {
        setText(m_items.value(index.row()));
        hideDropDown();
        lineEdit()->setFocus();
    });
}

AutoCompleteComboBox::~AutoCompleteComboBox()
{
    qApp->removeEventFilter(this);
}

void AutoCompleteComboBox::setSortedItems(QStringList items)
{
    Suggestions::sortIgnoringCase(items);
    const QString text = Text();
    m_items = items;
    m_model->setStringList(m_items);
    setCurrentIndex(-1);
    setText(text);
}

QString AutoCompleteComboBox::Text() const
{
    return lineEdit()->text();
}

void AutoCompleteComboBox::setText(const QString &text)
{
    lineEdit()->setText(text);
}

int AutoCompleteComboBox::SelStart() const
{
    const QLineEdit *edit = lineEdit();
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void AutoCompleteComboBox::setSelStart(int start)
{
    lineEdit()->setCursorPosition(start);
}

int AutoCompleteComboBox::SelLength() const
{
    return static_cast<int>(lineEdit()->selectedText().size());
}

void AutoCompleteComboBox::setSelLength(int length)
{
    const int start = SelStart();
    if (length <= 0)
        lineEdit()->setCursorPosition(start);
    else
        lineEdit()->setSelection(start, length);
}

int AutoCompleteComboBox::selectString(const QString &text)
{
    // The list is sorted ignoring case, so the items beginning with the text stand together and the
    // first of them is the first in list order.
    const auto found = std::lower_bound(m_items.cbegin(), m_items.cend(), text, lessIgnoringCase);
    if (found == m_items.cend() || !found->startsWith(text, Qt::CaseInsensitive))
        return -1;
    const int index = static_cast<int>(found - m_items.cbegin());
    setText(*found);
    const QModelIndex item = m_model->index(index);
    m_popup->setCurrentIndex(item);
    m_popup->scrollTo(item, QAbstractItemView::PositionAtTop);
    return index;
}

void AutoCompleteComboBox::showDropDown()
{
    if (m_popup->isVisible())
        return;
    const int rows = std::clamp(static_cast<int>(m_items.size()), 1, kVisibleItems);
    const int rowHeight = std::max(m_popup->sizeHintForRow(0), fontMetrics().height());
    m_popup->setGeometry(QRect(
        mapToGlobal(QPoint(0, height())), QSize(width(), rows * rowHeight + 2 * m_popup->frameWidth())));
    m_popup->show();
    qApp->installEventFilter(this);
}

bool AutoCompleteComboBox::isDropDownVisible() const
{
    return m_popup->isVisible();
}

void AutoCompleteComboBox::hideDropDown()
{
    qApp->removeEventFilter(this);
    m_popup->hide();
}

void AutoCompleteComboBox::keyPressEvent(QKeyEvent *event)
{
    const int code = KeyCodes::characterCode(event);
    if (code == 0) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (code == 27 || code == 13)
        hideDropDown();
    const int result = AutoCompleteComboBoxModule::AutoCompleteKeyPress(*this, code);
    if (result == 0) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool AutoCompleteComboBox::event(QEvent *event)
{
    // Tab moves on before keyPressEvent would see it; the list closes with it.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            hideDropDown();
    }
    return QComboBox::event(event);
}

void AutoCompleteComboBox::focusOutEvent(QFocusEvent *event)
{
    hideDropDown();
    QComboBox::focusOutEvent(event);
}

void AutoCompleteComboBox::hideEvent(QHideEvent *event)
{
    hideDropDown();
    QComboBox::hideEvent(event);
}

bool AutoCompleteComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // A press anywhere but on the list or the field closes the list.
    if (event->type() == QEvent::MouseButtonPress && m_popup->isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != this && !isAncestorOf(widget) && widget != m_popup
            && !m_popup->isAncestorOf(widget))
            hideDropDown();
    }
    return QComboBox::eventFilter(watched, event);
}
