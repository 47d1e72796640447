// The new-fax and edit-details dialogs: their lists, what "Salva" stores, and what closing leaves.
#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/ConflictDialog.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/NewFaxLayout.h"
#include "dialogs/NoteText.h"
#include "records/KeyString.h"
#include "records/RecordFiles.h"
#include "support/GuiSupport.h"
#include "support/StalledShare.h"
#include "support/TestSupport.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

using namespace Module1;

// The dialogs read and write through shared globals (RepositoryPath, DatabasePath, NewFileName,
// FileKeys, FileNames). The tests set these directly, and init points the paths at new temporary
// folders.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void newFaxLists();
    void editLists_data();
    void editLists();
    void newFaxSave_data();
    void newFaxSave();
    void closingStoresNothing_data();
    void closingStoresNothing();
    void failedSaveKeepsWhatWasTyped_data();
    void failedSaveKeepsWhatWasTyped();
    void otherDesktopsDetailsAreKept_data();
    void otherDesktopsDetailsAreKept();
    void conflictShowsBothValues_data();
    void conflictShowsBothValues();
    void twoFaxesWithOneRecordAreRefused_data();
    void twoFaxesWithOneRecordAreRefused();
    void newFaxShowsTheFaxAndTabOrder();
    void newFaxResizeRule_data();
    void newFaxResizeRule();
    void newFaxFirstShowUsesTheOuterSize();
    void escapeKeepsTheDialogOpen_data();
    void escapeKeepsTheDialogOpen();
    void noteEdits_data();
    void noteEdits();
    void editStartsFromTheGridRow();
    void stalledSaveKeepsTheDialogWorking_data();
    void stalledSaveKeepsTheDialogWorking();
    void stalledRecordAtOpenKeepsWhatIsTyped();

private:
    // Opens the dialog on new.pdf, whose record holds `atOpen` (none when null); for the edit dialog
    // the grid row and the last load show it too. `drive` gets the open dialog and must close it.
    void withDetailsDialog(bool newFax, const QString &atOpen, const std::function<void(QDialog *)> &drive);
    // field is a KeyString index: Note goes to the Text1 text edit, Sender to Text2, and any other
    // value to Text3.
    static void setField(QDialog *dialog, int field, const QString &value);
    // Returns note, sender, recipient, the same order as KeyString::split. That lets results be
    // compared with "note|sender|recipient" strings split or joined on '|'.
    static QStringList fieldsOf(QDialog *dialog);
    static void clickSave(QDialog *dialog);
    // Reads the current DatabasePath, so a test that repoints it reads from the new folder.
    QString storedKeys() const { return keysFromContents(TestSupport::readFile(DatabasePath + "new.pdf.rsx")); }
    // Lists m_db whatever DatabasePath holds; an empty list means no record was written there.
    QStringList databaseFiles() const { return QDir(m_db->path()).entryList(QDir::Files); }

    std::unique_ptr<QTemporaryDir> m_repo;
    std::unique_ptr<QTemporaryDir> m_db;
    // Messages are recorded as "title|text". m_services hands both recorders to every dialog built
    // here.
    TestSupport::RecordingMessages m_messages;
    TestSupport::RecordingOpener m_opener;
    Services m_services {&m_messages, &m_opener};
};

void TestDialogs::init()
{
    // The paths end in '/' because file names are appended to them directly, as in DatabasePath +
    // "new.pdf.rsx".
    TestSupport::resetSharedState();
    m_messages.shown.clear();
    m_repo = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<QTemporaryDir>();
    RepositoryPath = m_repo->path() + u'/';
    DatabasePath = m_db->path() + u'/';
    NewFileName = QStringLiteral("new.pdf");
    // A real PDF, so the new-fax dialog's viewer has something to open.
    QVERIFY(TestSupport::writeFile(RepositoryPath + NewFileName, SamplePdf::make()));
}

void TestDialogs::newFaxLists()
{
    // Each key is note|sender|recipient. Empty fields give no item, and keys without bars ("",
    // "lonely") give nothing. Repeats stay and the order among same-case names is kept: alfa,
    // Alfa, Alfa, then Beta. Recipients X, Y, Z, Y become X, Y, Y, Z.
    FileKeys = {"n|Beta|X", "n|alfa|Y", "|Alfa|", "n||Z", "a|Alfa|Y", "", "lonely"};
    Form3 dialog(m_services);
    QCOMPARE(dialog.Text2()->items(), (QStringList {"alfa", "Alfa", "Alfa", "Beta"}));
    QCOMPARE(dialog.Text3()->items(), (QStringList {"X", "Y", "Y", "Z"}));
    QCOMPARE(dialog.Text2()->Text(), QString());
    QCOMPARE(dialog.Text1()->toPlainText(), QString());

    // A single null key gives empty lists.
    FileKeys = {QString()};
    Form3 empty(m_services);
    QCOMPARE(empty.Text2()->items(), QStringList());
    QCOMPARE(empty.Text3()->items(), QStringList());
}

// Unlike the new-fax dialog, the edit dialog drops repeats, but only exact ones that end up next
// to each other after the case-blind sort. Alfa, Alfa, Beta, Alfa sorts to Alfa, Alfa, Alfa, Beta
// and gives Alfa, Beta. Alfa, ALFA, Alfa has no equal neighbours, so all three stay.
void TestDialogs::editLists_data()
{
    QTest::addColumn<QStringList>("senders");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("repeats") << QStringList {"Alfa", "Alfa", "Beta", "Alfa"} << QStringList {"Alfa", "Beta"};
    QTest::newRow("case differs") << QStringList {"Alfa", "ALFA"} << QStringList {"Alfa", "ALFA"};
    QTest::newRow("ALFA between two Alfa")
        << QStringList {"Alfa", "ALFA", "Alfa"} << QStringList {"Alfa", "ALFA", "Alfa"};
    QTest::newRow("none") << QStringList {"", ""} << QStringList {};
}

void TestDialogs::editLists()
{
    QFETCH(QStringList, senders);
    QFETCH(QStringList, offered);
    // Every key has recipient "dest", and it is offered once.
    FileKeys.clear();
    for (const QString &sender : senders)
        FileKeys.append("note|" + sender + "|dest");
    GridControl grid;
    // The callback runs after a save (see editStartsFromTheGridRow); here it does nothing.
    Form2 dialog(m_services, grid, [] {});
    QCOMPARE(dialog.Text2()->items(), offered);
    QCOMPARE(dialog.Text3()->items(), QStringList {"dest"});
}

// '|' separates the stored fields, so it is removed from every field. Spaces, line breaks,
// no-break spaces and U+2028 are stored as typed.
void TestDialogs::newFaxSave_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("plain") << "nota"
                           << "Comune"
                           << "Ufficio" << QStringList {"nota", "Comune", "Ufficio"};
    QTest::newRow("all empty") << ""
                               << ""
                               << "" << QStringList {"", "", ""};
    QTest::newRow("bars removed") << "a|b"
                                  << "|Com|une|"
                                  << "U|" << QStringList {"ab", "Comune", "U"};
    QTest::newRow("line breaks kept") << "riga 1\nriga 2"
                                      << " s "
                                      << "r" << QStringList {"riga 1\nriga 2", " s ", "r"};
    QTest::newRow("no-break space and line separator kept")
        << "a\u00A0b\u2028c"
        << "S\u00A0A"
        << "r" << QStringList {"a\u00A0b\u2028c", "S\u00A0A", "r"};
}

void TestDialogs::newFaxSave()
{
    QFETCH(QString, note);
    QFETCH(QString, sender);
    QFETCH(QString, recipient);
    QFETCH(QStringList, stored);
    Form3 dialog(m_services);
    dialog.Text1()->setPlainText(note);
    dialog.Text2()->setText(sender);
    dialog.Text3()->setText(recipient);
    // "Salva" saves within the click, so the result and the record can be checked right after it.
    dialog.findChild<QToolButton *>("Command1")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(LoadRecord(NewFileName), stored);
    // A successful save shows no message.
    QVERIFY(m_messages.shown.isEmpty());
}

void TestDialogs::closingStoresNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Annulla") << QStringLiteral("Annulla");
    QTest::newRow("close box") << QStringLiteral("close");
}

// For both dialogs, "Annulla" and the close box store nothing and give nothing back. In the edit
// dialog "Annulla" is Command1.
void TestDialogs::closingStoresNothing()
{
    QFETCH(QString, how);
    FileKeys = {"n|s|r"};
    {
        Form3 dialog(m_services);
        dialog.Text2()->setText("typed");
        // exec blocks, so the closing is done from the second function, which gets the dialog once
        // it is shown.
        TestSupport::withModalDialogs<Form3>([&] { dialog.exec(); },
            [&](Form3 *d) {
                if (how == "close")
                    d->close();
                else
                    d->findChild<QToolButton *>("Command2")->click();
            });
    }
    {
        GridControl grid;
        // Grid columns are file name, sender, recipient, note.
        grid.AddItem({"new.pdf", "s", "r", "n"}, 2);
        grid.setRow(2);
        bool reloaded = false;
        Form2 dialog(m_services, grid, [&] { reloaded = true; });
        TestSupport::withModalDialogs<Form2>([&] { dialog.exec(); },
            [&](Form2 *d) {
                d->Text2()->setText("changed");
                if (how == "close")
                    d->close();
                else
                    d->findChild<QToolButton *>("Command1")->click();
            });
        // The reload callback never runs and the grid keeps "s", so the typed "changed" went
        // nowhere.
        QVERIFY(!reloaded);
        QCOMPARE(grid.TextMatrix(2, 1), QStringLiteral("s"));
    }
    // The database folder stays empty after both dialogs.
    QCOMPARE(databaseFiles(), QStringList());
}

void TestDialogs::withDetailsDialog(bool newFax, const QString &atOpen, const std::function<void(QDialog *)> &drive)
{
    if (!atOpen.isNull())
        QVERIFY(TestSupport::writeFile(DatabasePath + "new.pdf.rsx", recordContents(atOpen)));
    if (newFax) {
        Form3 dialog(m_services);
        TestSupport::withModalDialogs<Form3>([&] { dialog.exec(); },
            [&](Form3 *d) {
                // The record is read off the window's thread: what it holds is the dialog's starting point.
                QTRY_VERIFY(d->hasReadRecord());
                drive(d);
            });
        return;
    }
    FileNames = {"new.pdf"};
    // Without a record, the key is "||": three empty fields.
    FileKeys = {atOpen.isNull() ? QStringLiteral("||") : atOpen};
    const QStringList fields = KeyString::split(FileKeys.first());
    GridControl grid;
    // split gives note, sender, recipient; the grid wants file, sender, recipient, note. So the
    // grid row, FileKeys and the record file all agree.
    grid.AddItem({"new.pdf", fields.at(1), fields.at(2), fields.at(0)}, 2);
    grid.setRow(2);
    Form2 dialog(m_services, grid, [] {});
    TestSupport::withModalDialogs<Form2>([&] { dialog.exec(); }, [&](Form2 *d) { drive(d); });
}

void TestDialogs::setField(QDialog *dialog, int field, const QString &value)
{
    if (field == KeyString::Note)
        dialog->findChild<QTextEdit *>("Text1")->setPlainText(value);
    else
        dialog->findChild<AutoCompleteComboBox *>(field == KeyString::Sender ? "Text2" : "Text3")->setText(value);
}

QStringList TestDialogs::fieldsOf(QDialog *dialog)
{
    return {dialog->findChild<QTextEdit *>("Text1")->toPlainText(),
        dialog->findChild<AutoCompleteComboBox *>("Text2")->Text(),
        dialog->findChild<AutoCompleteComboBox *>("Text3")->Text()};
}

void TestDialogs::clickSave(QDialog *dialog)
{
    // "Salva" is Command1 in the new-fax dialog and Command2 in the edit dialog.
    const bool newFax = qobject_cast<Form3 *>(dialog);
    dialog->findChild<QToolButton *>(newFax ? "Command1" : "Command2")->click();
}

void TestDialogs::failedSaveKeepsWhatWasTyped_data()
{
    QTest::addColumn<bool>("newFax");
    QTest::newRow("new fax") << true;
    QTest::newRow("edit") << false;
}

void TestDialogs::failedSaveKeepsWhatWasTyped()
{
    QFETCH(bool, newFax);
    // The first "Salva" must fail, so DatabasePath is pointed at a folder that does not exist.
    const QString database = DatabasePath;
    DatabasePath = m_db->filePath("missing/");
    const QStringList typed {"urgente\nda richiamare", "Comune di Bologna", "Protocollo"};
    withDetailsDialog(newFax, QString(), [&](QDialog *dialog) {
        for (int field = 0; field < 3; ++field)
            setField(dialog, field, typed.at(field));
        clickSave(dialog);
        QCOMPARE(m_messages.shown, QStringList {"Errore Grave!|Errore in scrittura sul Db!"});
        // Still open, every field as typed, for another "Salva".
        QVERIFY(dialog->isVisible());
        QCOMPARE(fieldsOf(dialog), typed);
        // Creating the folder lets the second "Salva" of the same dialog succeed without retyping.
        QVERIFY(QDir().mkdir(DatabasePath));
        clickSave(dialog);
        QVERIFY(!dialog->isVisible());
    });
    // The second save adds no message.
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(storedKeys(), typed.join(u'|'));
    DatabasePath = database;
}

void TestDialogs::otherDesktopsDetailsAreKept_data()
{
    // The record when the dialog opened (null: none), what another desktop stores while it is open,
    // the field the user changes and to what, and the record after "Salva".
    QTest::addColumn<bool>("newFax");
    QTest::addColumn<QString>("atOpen");
    QTest::addColumn<QString>("otherDesktop");
    // A KeyString index.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Only the field the user changed replaces the record's value; the others come from the record
    // as it is at "Salva". Here the sender is the user's and the note is the other desktop's.
    QTest::newRow("edit of a stale row keeps the other desktop's note")
        << false << "nota vecchia|Mittente|Destinatario" << "nota di A|Mittente|Destinatario"
        << int(KeyString::Sender) << "Mittente di B" << "nota di A|Mittente di B|Destinatario";
    // The other desktop emptied the sender and this user emptied the note. The two fields differ,
    // so both changes are kept without a question.
    QTest::newRow("edit: each desktop emptied another field")
        << false << "nota|Mittente|Destinatario" << "nota||Destinatario" << int(KeyString::Note) << ""
        << "||Destinatario";
    QTest::newRow("new fax: each desktop filled other fields")
        << true << QString() << "|Comune|" << int(KeyString::Note) << "urgente" << "urgente|Comune|";
    // The record already exists when the dialog opens, so its fields start filled.
    QTest::newRow("new fax whose details were saved before it was offered")
        << true << "nota|Comune|Ufficio" << "nota|Comune|Ufficio" << int(KeyString::Recipient) << "Protocollo"
        << "nota|Comune|Protocollo";
    // With no other desktop nothing is written meanwhile, and the user's note replaces the
    // record's.
    QTest::newRow("one desktop alone") << false << "n|s|r" << QString() << int(KeyString::Note) << "nuova"
                                       << "nuova|s|r";
}

void TestDialogs::otherDesktopsDetailsAreKept()
{
    QFETCH(bool, newFax);
    QFETCH(QString, atOpen);
    QFETCH(QString, otherDesktop);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    withDetailsDialog(newFax, atOpen, [&](QDialog *dialog) {
        // A fax is never offered blank when its record holds details.
        if (!atOpen.isNull())
            QCOMPARE(fieldsOf(dialog), KeyString::split(atOpen));
        // Written while the dialog is open, after it has read the record.
        if (!otherDesktop.isNull())
            QVERIFY(TestSupport::writeFile(DatabasePath + "new.pdf.rsx", recordContents(otherDesktop)));
        setField(dialog, field, typed);
        clickSave(dialog);
        QVERIFY(!dialog->isVisible());
    });
    // No message, and the record merges both desktops' changes.
    QCOMPARE(storedKeys(), stored);
    QCOMPARE(m_messages.shown, QStringList());
}

void TestDialogs::conflictShowsBothValues_data()
{
    QTest::addColumn<bool>("newFax");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("stored");
    // Two rows per dialog, plus the "back" row for the edit dialog only.
    for (const bool newFax : {false, true}) {
        const char *dialog = newFax ? "new fax" : "edit";
        QTest::addRow("%s, keep mine", dialog) << newFax << "mine" << "nota nuova|Banca|Ufficio";
        QTest::addRow("%s, take theirs", dialog) << newFax << "theirs" << "nota nuova|Posta|Ufficio";
    }
    QTest::newRow("edit, back to the fields, then Salva") << false << "back" << "nota nuova|Banca|Ufficio";
}

void TestDialogs::conflictShowsBothValues()
{
    // While the dialog is open another desktop changes the sender to "Posta" and the note; the user
    // changes the sender to "Banca". Neither value is lost without the user's word.
    QFETCH(bool, newFax);
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    int questions = 0;
    // Returns how many ConflictDialogs were handled. It wraps the whole details dialog, so it
    // catches the question that opens inside "Salva".
    const int conflicts = TestSupport::withModalDialogs<ConflictDialog>(
        [&] {
            withDetailsDialog(newFax, "nota|Comune|Ufficio", [&](QDialog *dialog) {
                // The other desktop changes the note, which this user leaves alone, so it is taken
                // silently. It also changes the sender from Comune to Posta, which this user also
                // changes, and that is the conflict.
                QVERIFY(TestSupport::writeFile(
                    DatabasePath + "new.pdf.rsx", recordContents("nota nuova|Posta|Ufficio")));
                setField(dialog, KeyString::Sender, "Banca");
                clickSave(dialog);
                // The question has already been answered by the time the click returns.
                QCOMPARE(questions, 1);
                if (answer == "back") {
                    // Nothing written yet; the fields show the user's sender and the other desktop's note.
                    QVERIFY(dialog->isVisible());
                    // The record still holds the other desktop's values. The second "Salva" asks
                    // nothing new, so conflicts stays 1.
                    QCOMPARE(storedKeys(), QStringLiteral("nota nuova|Posta|Ufficio"));
                    QCOMPARE(fieldsOf(dialog), (QStringList {"nota nuova", "Banca", "Ufficio"}));
                    clickSave(dialog);
                }
                QVERIFY(!dialog->isVisible());
            });
        },
        [&](ConflictDialog *question) {
            ++questions;
            // There is one button pair per field in conflict; for any other field the lookup
            // returns null.
            QVERIFY(question->mineButton(KeyString::Sender)->text().contains("Banca"));
            QVERIFY(question->theirsButton(KeyString::Sender)->text().contains("Posta"));
            // Only the field both changed is asked about.
            QVERIFY(!question->mineButton(KeyString::Note));
            if (answer == "theirs")
                question->theirsButton(KeyString::Sender)->setChecked(true);
            // "save" keeps the checked choice, which is the user's value unless "theirs" was
            // checked.
            question->findChild<QPushButton *>(answer == "back" ? "back" : "save")->click();
        });
    QCOMPARE(conflicts, 1);
    QCOMPARE(storedKeys(), stored);
    QCOMPARE(m_messages.shown, QStringList());
}

void TestDialogs::newFaxShowsTheFaxAndTabOrder()
{
    // The title and the read-only file name are set at construction, before the dialog is shown.
    Form3 dialog(m_services);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Nuovo fax in arrivo!"));
    QCOMPARE(dialog.txt_name()->toPlainText(), QStringLiteral("new.pdf"));
    QVERIFY(dialog.txt_name()->isReadOnly());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The viewer opens the file from RepositoryPath after showing, hence the polling.
    QTRY_VERIFY(dialog.PdfViewer1()->isShowingDocument());
    QCOMPARE(dialog.PdfViewer1()->path(), RepositoryPath + "new.pdf");

    // The named control that holds the focus, or holds the inner widget that does.
    const auto focusedControl = [] {
        // The focus may sit on an unnamed inner widget, such as the line edit inside a combo box,
        // so this climbs to the nearest named parent.
        QWidget *focus = QApplication::focusWidget();
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        return focus ? focus->objectName() : QString();
    };
    // The dialog opens with the focus on the viewer.
    QTRY_COMPARE(focusedControl(), QStringLiteral("PdfViewer1"));
    // Seven Tabs sent through the window visit every control and come back to the viewer.
    const QStringList order = {"Text2", "Text3", "Text1", "Command2", "Command1", "txt_name", "PdfViewer1"};
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
        visited.append(focusedControl());
    }
    QCOMPARE(visited, order);
    // Tabbing through Text1 did not type a tab into the note.
    QCOMPARE(dialog.Text1()->toPlainText(), QString());
}

void TestDialogs::newFaxResizeRule_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QList<double>>("expected"); // viewer left, width, height, button tops
    const NewFaxLayout design;
    // In both cases the viewer's left edge stays at 5290. The tiny size keeps the viewer at its
    // design width and height, while the button tops follow the height down to -1150.
    QTest::newRow("larger") << 15000.0 << 10000.0 << QList<double> {5290, 9410, 9240, 8350};
    QTest::newRow("tiny") << 1000.0 << 500.0
                          << QList<double> {5290, design.viewerWidth, design.viewerHeight, -1150};
}

void TestDialogs::newFaxResizeRule()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(QList<double>, expected);
    NewFaxLayout layout;
    applyNewFaxResizeRule(layout, w, h);
    QCOMPARE((QList<double> {layout.viewerLeft, layout.viewerWidth, layout.viewerHeight, layout.saveTop}),
        expected);
    // Both buttons always share one top.
    QCOMPARE(layout.cancelTop, layout.saveTop);
}

void TestDialogs::editStartsFromTheGridRow()
{
    // FileKeys holds different values from the grid row. The fields must come from grid row 3,
    // whichever column is current.
    FileKeys = {"n|Comune|Ufficio"};
    GridControl grid;
    grid.AddItem({"a.pdf", "s1", "r1", "n1"}, 2);
    grid.AddItem({"new.pdf", "typed sender", "r2", "n2\nline"}, 3);
    grid.setRow(3);
    grid.setCol(2);
    int reloads = 0;
    Form2 dialog(m_services, grid, [&] { ++reloads; });
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Inserisci i dati relativi al file"));
    // A tool window of fixed size: minimum equals maximum.
    QVERIFY(dialog.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.EditFileName(), QStringLiteral("new.pdf"));
    QCOMPARE(dialog.findChild<QLabel *>("Label1")->text(), QStringLiteral("new.pdf"));
    QCOMPARE(dialog.Text2()->Text(), QStringLiteral("typed sender"));
    QCOMPARE(dialog.Text3()->Text(), QStringLiteral("r2"));
    QCOMPARE(dialog.Text1()->toPlainText(), QStringLiteral("n2\nline"));
    // "R|2" is stored as "R2". "Salva" is Command2 here and calls the reload callback once. The
    // note keeps its line break.
    dialog.Text3()->setText("R|2");
    dialog.findChild<QToolButton *>("Command2")->click();
    QCOMPARE(reloads, 1);
    QCOMPARE(LoadRecord("new.pdf"), (QStringList {"n2\nline", "typed sender", "R2"}));
}

void TestDialogs::newFaxFirstShowUsesTheOuterSize()
{
    Form3 dialog(m_services);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // This guards that the outer frame differs from the inner size, so using the wrong one would
    // show. The rule gets the frame size in twips.
    QVERIFY(dialog.frameGeometry().size() != dialog.size());
    NewFaxLayout expected;
    applyNewFaxResizeRule(expected, Twips::fromPixels(dialog.frameGeometry().width()),
        Twips::fromPixels(dialog.frameGeometry().height()));
    QCOMPARE(dialog.layoutState().viewerWidth, expected.viewerWidth);
    QCOMPARE(dialog.layoutState().viewerHeight, expected.viewerHeight);
    QCOMPARE(dialog.layoutState().saveTop, expected.saveTop);
}

void TestDialogs::escapeKeepsTheDialogOpen_data()
{
    QTest::addColumn<bool>("newFax");
    QTest::addColumn<QString>("control");
    // The new-fax dialog has the viewer and the file name box; the edit dialog has only the five
    // editing controls.
    for (const char *control : {"PdfViewer1", "Text2", "Text3", "Text1", "Command2", "Command1", "txt_name"})
        QTest::addRow("new fax, %s", control) << true << QString::fromLatin1(control);
    for (const char *control : {"Text2", "Text3", "Text1", "Command1", "Command2"})
        QTest::addRow("edit, %s", control) << false << QString::fromLatin1(control);
}

void TestDialogs::escapeKeepsTheDialogOpen()
{
    // What was typed stays until "Salva", "Annulla" or the close box.
    QFETCH(bool, newFax);
    QFETCH(QString, control);
    GridControl grid;
    grid.AddItem({"new.pdf", "s", "r", "n"}, 2);
    grid.setRow(2);
    std::unique_ptr<QDialog> dialog;
    if (newFax)
        dialog = std::make_unique<Form3>(m_services);
    else
        dialog = std::make_unique<Form2>(m_services, grid, [] {});
    // The count of handled dialogs shows the handler ran exactly once.
    const int closes = TestSupport::withModalDialogs<QDialog>([&] { dialog->exec(); },
        [&](QDialog *d) {
            auto *target = d->findChild<QWidget *>(control);
            QVERIFY(target);
            QVERIFY(TestSupport::focusOn(target));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // This gives a close that Escape might post time to happen before the visibility
            // check.
            QTest::qWait(10);
            QVERIFY(d->isVisible());
            // A failing QVERIFY returns from the lambda early. So the property is set only when
            // every check passed, and it is read after exec returns.
            d->setProperty("stillOpen", true);
        });
    QCOMPARE(closes, 1);
    QVERIFY(dialog->property("stillOpen").toBool());
}

void TestDialogs::noteEdits_data()
{
    // The note as stored, the editor's text after the user's edit (U+2029 for a paragraph break), and
    // the note that is stored then.
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("shownNow");
    QTest::addColumn<QString>("stored");
    QTest::newRow("untouched") << "a\r\nb\u00A0c"
                               << "a\u2029b\u00A0c"
                               << "a\r\nb\u00A0c";
    QTest::newRow("appended") << "a\r\nb"
                              << "a\u2029b!"
                              << "a\r\nb!";
    QTest::newRow("inserted before a CR LF") << "a\r\nb"
                                             << "ax\u2029b"
                                             << "ax\r\nb";
    QTest::newRow("new break typed") << "a\rb"
                                     << "a\u2029b\u2029c"
                                     << "a\rb\nc";
    QTest::newRow("break removed") << "a\r\nb"
                                   << "ab"
                                   << "ab";
    // A U+2028 in the original goes away with the rest when everything is replaced.
    QTest::newRow("all replaced") << "x\u2028y"
                                  << "z"
                                  << "z";
    QTest::newRow("emptied") << "a\r\n"
                             << ""
                             << "";
    QTest::newRow("typed into nothing") << ""
                                        << "a\u00A0b\u2029c"
                                        << "a\u00A0b\nc";
    // The extra a lands in the first run, and the break after it still goes back as CR LF.
    QTest::newRow("repeated letters") << "aa\r\naa"
                                      << "aaa\u2029aa"
                                      << "aaa\r\naa";
}

void TestDialogs::noteEdits()
{
    QFETCH(QString, original);
    QFETCH(QString, shownNow);
    QFETCH(QString, stored);
    // edited gets the original, the form the editor showed at first, and the editor's current
    // text.
    QCOMPARE(NoteText::edited(original, NoteText::shownForm(original), shownNow), stored);
    // What the editor really shows agrees with the form the merge expects.
    QTextEdit editor;
    editor.setPlainText(original);
    // toRawText keeps the U+2029 paragraph separators that toPlainText would turn into "\n".
    QCOMPARE(editor.document()->toRawText(), NoteText::shownForm(original));
}

void TestDialogs::twoFaxesWithOneRecordAreRefused_data()
{
    // Whether the database folds letter case: there new.pdf.rsx is the file NEW.pdf.rsx (shown here by
    // a hard link, as such a file system resolves both names to one file).
    QTest::addColumn<bool>("newFax");
    QTest::addColumn<bool>("folding");
    QTest::newRow("new fax, folding database") << true << true;
    QTest::newRow("edit, folding database") << false << true;
    QTest::newRow("edit, database that tells them apart") << false << false;
}

void TestDialogs::twoFaxesWithOneRecordAreRefused()
{
    QFETCH(bool, newFax);
    QFETCH(bool, folding);
    // The record of the other fax, NEW.pdf, which must survive unchanged.
    const QByteArray other = recordContents("nota di NEW|Comune|Ufficio");
    QVERIFY(TestSupport::writeFile(RepositoryPath + "NEW.pdf", SamplePdf::make()));
    QVERIFY(TestSupport::writeFile(DatabasePath + "NEW.pdf.rsx", other));
    // link returns 0 on success and makes new.pdf.rsx a second name for NEW.pdf.rsx.
    if (folding)
        QCOMPARE(::link(QFile::encodeName(DatabasePath + "NEW.pdf.rsx").constData(),
                     QFile::encodeName(DatabasePath + "new.pdf.rsx").constData()),
            0);
    // When folding, no record is written, because the link already gives new.pdf.rsx the other
    // fax's contents. Otherwise new.pdf has its own empty record.
    withDetailsDialog(newFax, folding ? QString() : QStringLiteral("||"), [&](QDialog *dialog) {
        // Set after opening, as the listing that shows both faxes: NEW.pdf with its keys, new.pdf
        // empty.
        FileNames = {"NEW.pdf", "new.pdf"};
        FileKeys = {KeyString::normalised(KeyString::split(keysFromContents(other))), "||"};
        setField(dialog, KeyString::Sender, "Banca");
        clickSave(dialog);
        // When folding, "Salva" is refused and the dialog stays open, so it is closed with reject.
        // Otherwise it saves and closes.
        QCOMPARE(dialog->isVisible(), folding);
        if (folding)
            dialog->reject();
    });
    // The other fax keeps its details, whatever the database.
    QCOMPARE(TestSupport::readFile(DatabasePath + "NEW.pdf.rsx"), other);
    // When folding, exactly one message names both files.
    if (folding) {
        QCOMPARE(m_messages.shown.size(), 1);
        // QVERIFY2 prints the message text if the check fails.
        QVERIFY2(m_messages.shown.first().contains("\"new.pdf\" e \"NEW.pdf\""), qPrintable(m_messages.shown.first()));
    } else {
        QCOMPARE(m_messages.shown, QStringList());
        // A database that tells the names apart gets new.pdf's own record, holding only the new
        // sender.
        QCOMPARE(storedKeys(), QStringLiteral("|Banca|"));
    }
}

namespace {

// Counts the times a widget is painted.
class PaintCounter final : public QObject
{
public:
    // Counts every Paint event on the widget and passes each one on unchanged, so painting still
    // happens.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void TestDialogs::stalledSaveKeepsTheDialogWorking_data()
{
    QTest::addColumn<bool>("newFax");
    QTest::newRow("new fax") << true;
    QTest::newRow("edit") << false;
}

void TestDialogs::stalledSaveKeepsTheDialogWorking()
{
    // The database folder stops answering as "Salva" writes the record: the dialog keeps painting and
    // its timers firing, cannot be saved twice or closed, and says after a while which folder does not
    // answer. Once the folder answers, the record holds what was typed and the dialog closes.
    QFETCH(bool, newFax);
    const QStringList typed {"urgente", "Comune di Bologna", "Protocollo"};
    withDetailsDialog(newFax, QStringLiteral("nota|Comune|Ufficio"), [&](QDialog *dialog) {
        for (int field = 0; field < 3; ++field)
            setField(dialog, field, typed.at(field));
        // Writes to any path ending "/new.pdf.rsx" stall until release. waiting() counts callers
        // held at that step.
        TestSupport::StalledShare share(FileFaults::Step::Write, "/new.pdf.rsx");
        // Both check that the event loop keeps running while the write is held.
        PaintCounter painted(dialog);
        TestSupport::EventLoopTurns loop;
        bool checked = false;
        // Runs inside "Salva", while it waits for the folder; never after this check has ended.
        QObject during;
        QTimer::singleShot(0, &during, [&] {
            // Every exit from the lambda, a failed check included, releases the write so "Salva"
            // can finish.
            const auto releaseAtEnd = qScopeGuard([&] { share.release(); });
            QTRY_COMPARE_WITH_TIMEOUT(share.waiting(), 1, 10000);
            QVERIFY(loop.keepTurning());
            const int paintsThen = painted.paints;
            // A new paint after update() shows the dialog still paints during the wait.
            dialog->update();
            QTRY_VERIFY(painted.paints > paintsThen);
            auto *save = dialog->findChild<QToolButton *>(newFax ? "Command1" : "Command2");
            // The button and fields are disabled, so "Salva" cannot run twice and nothing can be
            // edited. close() returning false means the dialog refused to close.
            QVERIFY(!save->isEnabled());
            QVERIFY(!dialog->findChild<QWidget *>("Text2")->isEnabled());
            QVERIFY(!dialog->findChild<QWidget *>("Text1")->isEnabled());
            QVERIFY(!dialog->close());
            QVERIFY(dialog->isVisible());
            auto *notice = dialog->findChild<QLabel *>("busy_notice");
            // The notice appears only after a delay and names the database folder.
            QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 10000);
            QCOMPARE(notice->text(),
                "La cartella del database " + DatabasePath + " non risponde: si attende che risponda.");
            // Exactly one write was held.
            QCOMPARE(share.stalled(), 1);
            checked = true;
        });
        clickSave(dialog);
        // The timer ran inside the click. Once released, the save finished, the dialog closed and
        // the notice went away.
        QVERIFY(checked);
        QVERIFY(!dialog->isVisible());
        QVERIFY(!dialog->findChild<QLabel *>("busy_notice")->isVisible());
    });
    // The record holds all three typed fields.
    QCOMPARE(storedKeys(), typed.join(u'|'));
    QCOMPARE(m_messages.shown, QStringList());
}

void TestDialogs::stalledRecordAtOpenKeepsWhatIsTyped()
{
    // The new fax's record cannot be read as the dialog opens: the dialog opens all the same and the
    // user may type. When the record arrives it fills the fields the user left alone; a field typed
    // meanwhile keeps what was typed, and "Salva" asks before it replaces the record's value there.
    QVERIFY(TestSupport::writeFile(DatabasePath + "new.pdf.rsx", recordContents("nota|Comune|Ufficio")));
    // Opening the record stalls until the share is destroyed, so reset() later releases it.
    auto share = std::make_unique<TestSupport::StalledShare>(FileFaults::Step::Open, "/new.pdf.rsx");
    Form3 dialog(m_services);
    dialog.show();
    QTRY_COMPARE_WITH_TIMEOUT(share->waiting(), 1, 10000);
    // The dialog is already usable although the record has not been read.
    QVERIFY(!dialog.hasReadRecord());
    QVERIFY(dialog.Text1()->isEnabled());
    auto *notice = dialog.findChild<QLabel *>("busy_notice");
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 10000);
    QVERIFY(TestSupport::focusOn(dialog.Text2()));
    QTest::keyClicks(dialog.Text2(), "Banca");
    QCOMPARE(dialog.Text2()->Text(), QStringLiteral("Banca"));
    share.reset();
    QTRY_VERIFY(dialog.hasReadRecord());
    QVERIFY(!notice->isVisible());
    // The record filled the note and recipient, and the typed sender stayed.
    QCOMPARE(fieldsOf(&dialog), (QStringList {"nota", "Banca", "Ufficio"}));

    int questions = 0;
    // The typed "Banca" differs from the record's "Comune", so "Salva" asks about the sender only,
    // and "save" keeps the user's value.
    TestSupport::withModalDialogs<ConflictDialog>([&] { dialog.Command1_Click(); },
        [&](ConflictDialog *question) {
            ++questions;
            QVERIFY(question->mineButton(KeyString::Sender));
            QVERIFY(!question->mineButton(KeyString::Note));
            question->findChild<QPushButton *>("save")->click();
        });
    QCOMPARE(questions, 1);
    QCOMPARE(storedKeys(), QStringLiteral("nota|Banca|Ufficio"));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
