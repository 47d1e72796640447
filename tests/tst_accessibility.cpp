// What a screen reader says for the controls of the three windows, read through Qt's accessibility
// interfaces, which are what the desktop's accessibility bus hands to a screen reader.
#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <memory>

namespace {

enum class Window { Main, MainFiltered, NewFax, NewFaxUnreadable, Edit };

// The names a screen reader hears for the control with the keyboard focus: the focus widget's own
// (the object Qt's focus event names), then those of the widgets below it that the focus is reported
// on (an editable combo box's text field).
QStringList announced()
{
    QStringList names;
    QWidget *focus = QApplication::focusWidget();
    QAccessibleInterface *iface = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    while (iface && iface->object() && iface->object()->isWidgetType()) {
        names.append(iface->text(QAccessible::Name));
        QAccessibleInterface *inner = iface->focusChild();
        if (!inner || inner->object() == iface->object())
            break;
        iface = inner;
    }
    return names;
}

bool hasRelation(QAccessibleInterface *from, QAccessible::Relation relation, QObject *to)
{
    const auto relations = from->relations(relation);
    return std::any_of(relations.cbegin(), relations.cend(),
        [to](const auto &pair) { return pair.first && pair.first->object() == to; });
}

} // namespace

Q_DECLARE_METATYPE(Window)

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tabAnnouncesEveryControl_data();
    void tabAnnouncesEveryControl();
    void labelsAreTiedToTheirFields_data();
    void labelsAreTiedToTheirFields();
    void picturesAndPictureButtons_data();
    void picturesAndPictureButtons();
    void gridColumnsAreNamed();
    void previewPagesAreNumbered();

private:
    // The window shown and active; null when it could not be started.
    QWidget *open(Window window);

    std::unique_ptr<TestSupport::ProgramFolder> m_folder;
    TestSupport::RecordingMessages m_messages;
    TestSupport::RecordingOpener m_opener;
    Services m_services {&m_messages, &m_opener};
    std::unique_ptr<Form1> m_main;
    std::unique_ptr<GridControl> m_grid;
    std::unique_ptr<QDialog> m_dialog;
};

void TestAccessibility::init()
{
    m_folder = std::make_unique<TestSupport::ProgramFolder>();
    QVERIFY(m_folder->addFax(QStringLiteral("comune.pdf"), SamplePdf::make(2)));
    QVERIFY(m_folder->addFax(QStringLiteral("banca.pdf"), SamplePdf::make()));
}

void TestAccessibility::cleanup()
{
    m_dialog.reset();
    m_grid.reset();
    m_main.reset();
    m_folder.reset();
}

QWidget *TestAccessibility::open(Window window)
{
    QWidget *shown = nullptr;
    switch (window) {
    case Window::Main:
    case Window::MainFiltered:
        m_main = m_folder->startMainWindow(m_services);
        if (!m_main)
            return nullptr;
        if (window == Window::MainFiltered) {
            m_main->text_search()->setText(QStringLiteral("comune"));
            m_main->Command1_Click();
            m_main->List1()->setRow(1);
            m_main->List1_Click();
        }
        shown = m_main.get();
        break;
    case Window::NewFax:
    case Window::NewFaxUnreadable:
        TestSupport::resetSharedState();
        Module1::RepositoryPath = m_folder->repository.path() + u'/';
        Module1::NewFileName = QStringLiteral("nuovo.pdf");
        if (!m_folder->addFax(Module1::NewFileName,
                window == Window::NewFax ? SamplePdf::make() : QByteArray("%PDF-1.4 ancora in arrivo")))
            return nullptr;
        m_dialog = std::make_unique<Form3>(m_services);
        shown = m_dialog.get();
        break;
    case Window::Edit:
        TestSupport::resetSharedState();
        m_grid = std::make_unique<GridControl>();
        m_grid->AddItem({"comune.pdf", "Comune di Bologna", "Ufficio tecnico", "urgente"}, 2);
        m_grid->setRow(2);
        m_dialog = std::make_unique<Form2>(m_services, *m_grid, [] {});
        shown = m_dialog.get();
        break;
    }
    shown->show();
    return QTest::qWaitForWindowActive(shown) ? shown : nullptr;
}

void TestAccessibility::tabAnnouncesEveryControl_data()
{
    // From the first control, Tab all the way round to it again: each control's name as a screen
    // reader says it. Shift+Tab must visit the same controls backwards.
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("main window") << Window::Main << "text_search"
                                 << QStringList {
                                        "Testo da cercare", "Cerca", "Elenco dei fax", "Testo da cercare"};
    QTest::newRow("main window, filtered and previewing")
        << Window::MainFiltered << "text_search"
        << QStringList {"Testo da cercare", "Cerca", "Annulla ricerca", "Elenco dei fax", "Anteprima del fax",
               "Testo da cercare"};
    QTest::newRow("new fax") << Window::NewFax << "PdfViewer1"
                             << QStringList {"Anteprima del fax", "Mittente", "Destinatario", "Note",
                                    "Annulla", "Salva", "Nome del file", "Anteprima del fax"};
    // A fax still being written shows a line in place of its pages; Tab passes over the viewer rather
    // than sticking at the file name.
    QTest::newRow("new fax not readable yet")
        << Window::NewFaxUnreadable << "Text2"
        << QStringList {"Mittente", "Destinatario", "Note", "Annulla", "Salva", "Nome del file", "Mittente"};
    QTest::newRow("edit") << Window::Edit << "Text2"
                          << QStringList {"Mittente", "Destinatario", "Note", "Annulla", "Salva", "Mittente"};
}

void TestAccessibility::tabAnnouncesEveryControl()
{
    QFETCH(Window, window);
    QFETCH(QString, first);
    QFETCH(QStringList, heard);
    QWidget *shown = open(window);
    QVERIFY(shown);
    if (window == Window::MainFiltered || window == Window::NewFax)
        QTRY_VERIFY(shown->findChild<PdfViewer *>(QStringLiteral("PdfViewer1"))->isShowingDocument());
    if (window == Window::NewFaxUnreadable)
        QTRY_VERIFY(!shown->findChild<PdfViewer *>(QStringLiteral("PdfViewer1"))->message().isEmpty());
    auto *start = shown->findChild<QWidget *>(first);
    QVERIFY(start);
    QVERIFY(TestSupport::focusOn(start));

    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QStringList got;
        for (qsizetype step = 0; step < heard.size(); ++step) {
            const QStringList names = announced();
            QVERIFY2(!names.isEmpty(), "nothing has the focus");
            for (const QString &name : names)
                QVERIFY2(name == names.first(), qPrintable(names.join(u'/')));
            got.append(names.first());
            if (step + 1 == heard.size())
                break;
            QWidget *before = QApplication::focusWidget();
            QTest::keyClick(before, key);
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != before);
        }
        QStringList expected = heard;
        if (key == Qt::Key_Backtab)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(got, expected);
    }
}

void TestAccessibility::labelsAreTiedToTheirFields_data()
{
    // Each field is announced by its label's words whatever it holds, and a screen reader finds the
    // label from the field (and the field from the label) wherever in the window the label stands.
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    const auto row = [](const char *name, Window window, const char *field, const char *label,
                         const char *spoken, const char *value) {
        QTest::newRow(name) << window << QString::fromUtf8(field) << QString::fromUtf8(label)
                            << QString::fromUtf8(spoken) << QString::fromUtf8(value);
    };
    row("new fax, file name", Window::NewFax, "txt_name", "Label3", "Nome del file", "nuovo.pdf");
    row("new fax, sender", Window::NewFax, "Text2", "Label5", "Mittente", "Comune di Bologna");
    row("new fax, recipient", Window::NewFax, "Text3", "Label6", "Destinatario", "Ufficio tecnico");
    row("new fax, note", Window::NewFax, "Text1", "Label4", "Note", "");
    row("edit, sender", Window::Edit, "Text2", "Label3", "Mittente", "Comune di Bologna");
    row("edit, recipient", Window::Edit, "Text3", "Label2", "Destinatario", "Ufficio tecnico");
    row("edit, note", Window::Edit, "Text1", "Label4", "Note", "urgente");
}

void TestAccessibility::labelsAreTiedToTheirFields()
{
    QFETCH(Window, window);
    QFETCH(QString, field);
    QFETCH(QString, label);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QWidget *shown = open(window);
    QVERIFY(shown);
    auto *control = shown->findChild<QWidget *>(field);
    auto *caption = shown->findChild<QLabel *>(label);
    QVERIFY(control);
    QVERIFY(caption);
    // The new fax dialog starts empty: the sender and recipient are typed, as a clerk does.
    if (auto *box = qobject_cast<AutoCompleteComboBox *>(control); box && window == Window::NewFax) {
        QVERIFY(TestSupport::focusOn(box));
        QTest::keyClicks(box, value);
        QCOMPARE(box->Text(), value);
    }

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Value), value);
    QCOMPARE(caption->buddy(), control);
    QVERIFY(hasRelation(iface, QAccessible::Label, caption));
    QVERIFY(hasRelation(QAccessible::queryAccessibleInterface(caption), QAccessible::Labelled, control));
    // A combo box is announced as one, with the text field a screen reader lands in under it.
    if (auto *box = qobject_cast<AutoCompleteComboBox *>(control)) {
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        const int at = iface->indexOfChild(QAccessible::queryAccessibleInterface(box->lineEdit()));
        QAccessibleInterface *text = iface->child(at);
        QVERIFY(text);
        QCOMPARE(text->role(), QAccessible::EditableText);
        QCOMPARE(text->text(QAccessible::Name), name);
        QCOMPARE(text->text(QAccessible::Value), value);
        QCOMPARE(text->parent()->object(), box);
    }
}

void TestAccessibility::picturesAndPictureButtons_data()
{
    // A picture is decoration: no name, no focus. A button that shows only a picture is named, with a
    // tooltip, by what it does, whether or not it can be pressed now.
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    const auto row = [](const char *name, Window window, const char *control, QAccessible::Role role,
                         const char *spoken, const char *toolTip) {
        QTest::newRow(name) << window << QString::fromUtf8(control) << role << QString::fromUtf8(spoken)
                            << QString::fromUtf8(toolTip);
    };
    row("main window, fax picture", Window::Main, "Image1", QAccessible::Graphic, "", "");
    row("main window, page picture", Window::Main, "Image2", QAccessible::Graphic, "", "");
    row("new fax, fax picture", Window::NewFax, "Image1", QAccessible::Graphic, "", "");
    row("edit, page picture", Window::Edit, "Image1", QAccessible::Graphic, "", "");
    row("search", Window::Main, "Command1", QAccessible::Button, "Cerca", "Cerca");
    row("reset, disabled", Window::Main, "Command2", QAccessible::Button, "Annulla ricerca",
        "Annulla ricerca");
    row("reset", Window::MainFiltered, "Command2", QAccessible::Button, "Annulla ricerca", "Annulla ricerca");
    row("the frame round them", Window::Main, "Frame1", QAccessible::Grouping, "Ricerca", "");
    row("suggestions", Window::NewFax, "dropDown", QAccessible::List, "Suggerimenti", "");
}

void TestAccessibility::picturesAndPictureButtons()
{
    QFETCH(Window, window);
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, toolTip);
    QWidget *shown = open(window);
    QVERIFY(shown);
    auto *widget = shown->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(widget->toolTip(), toolTip);
    if (role == QAccessible::Graphic)
        QVERIFY(!iface->state().focusable);
}

void TestAccessibility::gridColumnsAreNamed()
{
    // Moving along a row, a screen reader names each cell's column by its caption, without the spaces
    // that widen it on screen.
    QWidget *shown = open(Window::Main);
    QVERIFY(shown);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(m_main->List1()->view());
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Elenco dei fax"));
    QStringList columns;
    for (int i = 0; i < table->childCount(); ++i) {
        if (table->child(i)->role() == QAccessible::ColumnHeader)
            columns.append(table->child(i)->text(QAccessible::Name));
    }
    QCOMPARE(columns, (QStringList {"Nome File", "Mittente", "Destinatario", "Note"}));
}

void TestAccessibility::previewPagesAreNumbered()
{
    // A screen reader going through the preview hears each page by its number.
    QWidget *shown = open(Window::MainFiltered);
    QVERIFY(shown);
    auto *viewer = shown->findChild<PdfViewer *>(QStringLiteral("PdfViewer1"));
    QTRY_COMPARE(viewer->pageCount(), 2);
    QTRY_VERIFY(!viewer->isDrawing());
    QStringList pages;
    for (QLabel *page : viewer->findChildren<QLabel *>()) {
        if (!page->pixmap().isNull())
            pages.append(QAccessible::queryAccessibleInterface(page)->text(QAccessible::Name));
    }
    QCOMPARE(pages, (QStringList {"Pagina 1", "Pagina 2"}));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
