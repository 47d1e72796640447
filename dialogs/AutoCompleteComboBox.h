#pragma once

#include <QComboBox>

class QListView;
class QStringListModel;

// An editable combo box whose list stays sorted without regard to letter case and can be opened
// without taking the keyboard from the field, so typing goes on while it shows. Each character key
// goes through AutoCompleteKeyPress first.
class AutoCompleteComboBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoCompleteComboBox)

public:
    explicit AutoCompleteComboBox(QWidget *parent = nullptr);
    ~AutoCompleteComboBox() override;

    // The list, sorted without regard to letter case; items equal that way keep the order in which
    // they were given and stand together. The field's text is left as it was.
    void setSortedItems(QStringList items);
    QStringList items() const { return m_items; }

    QString Text() const;
    void setText(const QString &text);
    int SelStart() const;
    void setSelStart(int start);
    int SelLength() const;
    void setSelLength(int length);

    // Opens the list; the field keeps the focus and its text.
    void showDropDown();
    bool isDropDownVisible() const;
    void hideDropDown();
    // Puts the first item beginning with `text`, without regard to case, into the field and returns
    // its index; -1 and no change when there is none.
    int selectString(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList m_items;
    QStringListModel *m_model;
    QListView *m_popup;
};
