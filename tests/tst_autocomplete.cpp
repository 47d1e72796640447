// Completion in the sender and recipient fields, with keys as the user's keyboard delivers them.
#include "dialogs/AutoCompleteComboBox.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace {

// One starting state for the box's line edit, applied by setField: the text, then the caret, then
// an optional selection.
struct FieldState
{
    QString text;
    int selStart;
    // Zero means no selection: only the caret is placed, at selStart.
    int selLength;
};

} // namespace

class TestAutoComplete : public QObject
{
    Q_OBJECT

private slots:
    // Every test function gets a new window holding the box and a second line edit. The line edit
    // is there so Tab has somewhere to move the focus. The items are given out of order; keys()
    // expects them back as Comune, Corte.
    void init();
    // Deleting the dialog also deletes m_box and m_other, which are its children, so those
    // pointers are only valid between init and cleanup.
    void cleanup() { m_window.reset(); }
    void keys_data();
    void keys();
    void typingGoesOnWhileTheListIsOpen();
    void listStaysSortedIgnoringCase();
    void enterPassesOnAndClosesTheList();

private:
    void setField(const FieldState &state);
    std::unique_ptr<QDialog> m_window;
    AutoCompleteComboBox *m_box = nullptr;
    QLineEdit *m_other = nullptr;
};

void TestAutoComplete::init()
{
    m_window = std::make_unique<QDialog>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_box = new AutoCompleteComboBox(m_window.get());
    m_other = new QLineEdit(m_window.get());
    layout->addWidget(m_box);
    layout->addWidget(m_other);
    m_box->setSortedItems({"Corte", "Comune"});
    m_window->show();
    // The box cannot report focus until its window is active. QTRY_VERIFY then polls, because the
    // focus change arrives through the event loop.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus());
}

void TestAutoComplete::setField(const FieldState &state)
{
    // The text goes in first so that the caret and selection positions refer to it. For example,
    // {"Xy", 1, 0} only puts the caret between X and y.
    m_box->setText(state.text);
    m_box->lineEdit()->setCursorPosition(state.selStart);
    if (state.selLength > 0)
        m_box->lineEdit()->setSelection(state.selStart, state.selLength);
}

void TestAutoComplete::keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("keys"); // letters typed, or one of the names below
    QTest::addColumn<QString>("expText");
    QTest::addColumn<int>("expStart");
    QTest::addColumn<int>("expLength");
    QTest::addColumn<bool>("listOpen");

    // Typing "c" completes to the first item that matches ignoring case, "Comune", and selects the
    // untyped remainder "omune" (start 1, length 5). "cor" matches only Corte and leaves "te"
    // selected (3, 2). In "corx", the x replaces the selected "te", giving "Corx". The capital C
    // comes from the earlier completion, and with no match nothing is selected.
    QTest::newRow("c") << "" << 0 << 0 << "c"
                       << "Comune" << 1 << 5 << true;
    QTest::newRow("co") << "" << 0 << 0 << "co"
                        << "Comune" << 2 << 4 << true;
    QTest::newRow("cor") << "" << 0 << 0 << "cor"
                         << "Corte" << 3 << 2 << true;
    QTest::newRow("corx") << "" << 0 << 0 << "corx"
                          << "Corx" << 4 << 0 << true;
    QTest::newRow("capital matches lower-case item") << "" << 0 << 0 << "C"
                                                     << "Comune" << 1 << 5 << true;
    // With the caret after X, the z still goes at the end: "Xyz", caret 3.
    QTest::newRow("no selection, caret in the middle: appended") << "Xy" << 1 << 0 << "z"
                                                                 << "Xyz" << 3 << 0 << true;
    // The selection starts at 3 ("x") and the typed u replaces everything from there to the end.
    // "Comu" then completes to "Comune", leaving "ne" selected (4, 2).
    QTest::newRow("user selection replaces to the end") << "Comxyz" << 3 << 1 << "u"
                                                        << "Comune" << 4 << 2 << true;
    // Backspace removes the selected remainder and closes the list; it never completes again.
    QTest::newRow("Backspace removes the completed remainder") << "Corte" << 3 << 2 << "<bs>"
                                                               << "Cor" << 3 << 0 << false;
    // With the caret at 1, Backspace still removes the last character, not the one before the
    // caret. "Corx" becomes "Cor" with the caret at 3.
    QTest::newRow("Backspace, caret in the middle") << "Corx" << 1 << 0 << "<bs>"
                                                    << "Cor" << 3 << 0 << false;
    QTest::newRow("Backspace on empty") << "" << 0 << 0 << "<bs>"
                                        << "" << 0 << 0 << false;
    // Enter keeps the completed text and puts the caret at its end (5). Escape keeps the text and
    // the caret at 3 and only drops the selection.
    QTest::newRow("Enter with remainder selected") << "Corte" << 3 << 2 << "<enter>"
                                                   << "Corte" << 5 << 0 << false;
    QTest::newRow("Escape collapses at the caret") << "Corte" << 3 << 2 << "<esc>"
                                                   << "Corte" << 3 << 0 << false;
    // Paste, copy, cut and undo leave the text as it was. Paste and cut only collapse the
    // selection at its start.
    QTest::newRow("Ctrl+V swallowed") << "Corte" << 3 << 2 << "<ctrl+v>"
                                      << "Corte" << 3 << 0 << false;
    QTest::newRow("Ctrl+C swallowed") << "ab" << 2 << 0 << "<ctrl+c>"
                                      << "ab" << 2 << 0 << false;
    QTest::newRow("Ctrl+X swallowed") << "ab" << 0 << 2 << "<ctrl+x>"
                                      << "ab" << 0 << 0 << false;
    // The emoji takes two UTF-16 units, so the caret goes from 2 to 4. SelStart therefore counts
    // units, not characters. No item matches, yet the list stays open.
    QTest::newRow("character beyond 16 bits") << "ab" << 2 << 0 << "😀"
                                              << "ab😀" << 4 << 0 << true;
    QTest::newRow("Ctrl+Z swallowed") << "ab" << 1 << 0 << "<ctrl+z>"
                                      << "ab" << 1 << 0 << false;
}

// Each row sets the field, sends one key or a typed string, then checks the text, the selection,
// the list's visibility and the item list.
void TestAutoComplete::keys()
{
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, keys);
    QFETCH(QString, expText);
    QFETCH(int, expStart);
    QFETCH(int, expLength);
    QFETCH(bool, listOpen);
    setField({text, selStart, selLength});

    // "<ctrl+" is six characters, so at(6) is the letter: "<ctrl+v>" gives 'v'. A surrogate pair
    // goes in one key event that carries both units, so the box gets one character and not two
    // halves.
    if (keys == "<bs>")
        QTest::keyClick(m_box, Qt::Key_Backspace);
    else if (keys == "<enter>")
        QTest::keyClick(m_box, Qt::Key_Return);
    else if (keys == "<esc>")
        QTest::keyClick(m_box, Qt::Key_Escape);
    else if (keys.startsWith("<ctrl+"))
        QTest::keyClick(m_box, keys.at(6).toLatin1(), Qt::ControlModifier);
    else if (keys.size() == 2 && keys.at(0).isHighSurrogate())
        QTest::sendKeyEvent(QTest::Click, m_box, Qt::Key_unknown, keys, Qt::NoModifier);
    else
        QTest::keyClicks(m_box, keys);

    QCOMPARE(m_box->Text(), expText);
    QCOMPARE(m_box->SelStart(), expStart);
    QCOMPARE(m_box->SelLength(), expLength);
    QCOMPARE(m_box->isDropDownVisible(), listOpen);
    // No key changes the items, which stay in the order set in init.
    QCOMPARE(m_box->items(), (QStringList {"Comune", "Corte"}));
}

// Keys sent to the window handle reach the box through the normal focus routing. This shows the
// open list does not take the focus or the keys.
void TestAutoComplete::typingGoesOnWhileTheListIsOpen()
{
    // Keys through the window, as the keyboard delivers them.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_C);
    QVERIFY(m_box->isDropDownVisible());
    QVERIFY(m_box->hasFocus());
    QTest::keyClick(m_window->windowHandle(), Qt::Key_O);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_R);
    QCOMPARE(m_box->Text(), QStringLiteral("Corte"));
    QCOMPARE(m_box->lineEdit()->selectedText(), QStringLiteral("te"));
    // The list is found by its object name. Its current row follows the item the text was
    // completed to.
    auto *list = m_box->findChild<QListView *>(QStringLiteral("dropDown"));
    QVERIFY(list);
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Corte"));

    // Tab keeps the completed text and moves on; the list closes with the focus.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
    // The focus moves through the event loop, hence the polling.
    QTRY_VERIFY(m_other->hasFocus());
    QCOMPARE(m_box->Text(), QStringLiteral("Corte"));
    QVERIFY(!m_box->isDropDownVisible());
}

// The sort ignores case and keeps duplicates. Items that are equal ignoring case keep their given
// order (Alfa, ALFA, alfa, Alfa; beta before Beta). Setting the items leaves the text alone.
void TestAutoComplete::listStaysSortedIgnoringCase()
{
    m_box->setText("kept");
    m_box->setSortedItems({"beta", "Alfa", "ALFA", "alfa", "Beta", "Alfa", "gamma"});
    QCOMPARE(m_box->items(), (QStringList {"Alfa", "ALFA", "alfa", "Alfa", "beta", "Beta", "gamma"}));
    QCOMPARE(m_box->Text(), QStringLiteral("kept"));
}

// Enter while the list is open closes it and keeps the completion made from "co".
void TestAutoComplete::enterPassesOnAndClosesTheList()
{
    QTest::keyClicks(m_box, "co");
    QVERIFY(m_box->isDropDownVisible());
    QTest::keyClick(m_box, Qt::Key_Return);
    QVERIFY(!m_box->isDropDownVisible());
    QCOMPARE(m_box->Text(), QStringLiteral("Comune"));
}

QTEST_MAIN(TestAutoComplete)
#include "tst_autocomplete.moc"
