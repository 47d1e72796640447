// Fax names as fax servers write them, through the whole program: arrival, the new-fax dialog, the
// reload, the preview, opening and the edit dialog. Every detail must land under the fax's own bytes.
#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "files/FileName.h"
#include "mainwindow/Form1.h"
#include "records/RecordFiles.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

using namespace Module1;

// Each data row gets a fresh program folder from init, and cleanup destroys the main window, so no
// fax, record or window state carries over between rows.
class TestNames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_form.reset(); }
    void throughTheProgram_data();
    void throughTheProgram();
    void notesSavedUnchanged_data();
    void notesSavedUnchanged();

private:
    // The repository and database paths of a name, as the bytes the file system sees.
    QByteArray faxPath(const QByteArray &name) const
    {
        // The raw name bytes are appended after the UTF-8 folder path, so names that are not valid
        // UTF-8 reach the file system unchanged.
        return m_folder->repository.path().toUtf8() + '/' + name;
    }
    QByteArray recordPath(const QByteArray &name) const
    {
        return m_folder->database().toUtf8() + '/' + name + ".rsx";
    }
    static bool writeRaw(const QByteArray &path, const QByteArray &bytes)
    {
        // POSIX calls pass the path bytes as they are. The result is true only if open, one
        // full-length write and close all succeed. Close is still attempted after a short write.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        return fd >= 0 && ::close(fd) == 0 && written;
    }
    static QByteArray readRaw(const QByteArray &path)
    {
        // This takes a single read of at most 4096 bytes. A file that cannot be opened gives
        // "<missing>", so a comparison with expected contents fails visibly rather than matching
        // an empty record.
        QByteArray bytes(4096, '\0');
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd >= 0 ? ::read(fd, bytes.data(), size_t(bytes.size())) : -1;
        if (fd >= 0)
            ::close(fd);
        return got < 0 ? QByteArray("<missing>") : bytes.left(got);
    }
    int rowOf(const QString &name) const
    {
        // The search starts at row 1, so row 0 is never compared. It returns -1 when no row
        // matches, which is why callers check for a row above zero.
        for (int row = 1; row < m_form->List1()->Rows(); ++row) {
            if (m_form->List1()->TextMatrix(row, 0) == name)
                return row;
        }
        return -1;
    }
    QStringList cells(int row) const
    {
        QStringList texts;
        // Columns 0 to 3 are read; the assertions below expect name, sender, recipient and note,
        // in that order.
        for (int c = 0; c < 4; ++c)
            texts.append(m_form->List1()->TextMatrix(row, c));
        return texts;
    }

    QByteArray m_pdf = SamplePdf::make();
    std::unique_ptr<TestSupport::ProgramFolder> m_folder;
    TestSupport::RecordingMessages m_messages;
    TestSupport::RecordingOpener m_opener;
    std::unique_ptr<Form1> m_form;
};

void TestNames::init()
{
    m_folder = std::make_unique<TestSupport::ProgramFolder>();
    m_messages.shown.clear();
    m_opener.opened.clear();
}

void TestNames::throughTheProgram_data()
{
    // The new fax, and a fax already listed whose record must not change.
    QTest::addColumn<QByteArray>("name");
    // Each neighbour is different bytes that a lossy decoding or display could turn into the same
    // text as the name. Any step that looked a fax up by text instead of bytes would therefore
    // reach the neighbour's record.
    QTest::addColumn<QByteArray>("neighbour");
    QTest::newRow("plain") << QByteArray("fax 1.pdf") << QByteArray("other.pdf");
    QTest::newRow("latin-1") << QByteArray("caff\xe8.pdf") << QByteArray("caff\xc3\xa8.pdf");
    QTest::newRow("decode alike") << QByteArray("a\xe8.pdf") << QByteArray("a\xe9.pdf");
    QTest::newRow("shown as its neighbour") << QByteArray("b\xff.pdf") << QByteArray("b\xef\xbf\xbd.pdf");
    QTest::newRow("no-break space") << QByteArray("a\xc2\xa0"
                                                  "b.pdf")
                                    << QByteArray("a b.pdf");
    QTest::newRow("CR") << QByteArray("a\rb.pdf") << QByteArray("a\nb.pdf");
    QTest::newRow("line separator") << QByteArray("a\xe2\x80\xa8"
                                                  "b.pdf")
                                    << QByteArray("a\nb.pdf");
    // Here 247 + 3 = 250 bytes, and adding ".rsx" gives 254, still under the usual 255-byte limit
    // for a file name.
    QTest::newRow("250 bytes") << QByteArray(247, 'n') + "pdf" << QByteArray(246, 'n') + "pdf";
}

void TestNames::throughTheProgram()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, neighbour);
    // This is the text the list is expected to show for these bytes; every later lookup in the
    // grid and dialogs compares against it.
    const QString listed = FileName::decode(name);
    // The neighbour and its record exist before the window starts, so the first load lists it. It
    // is compared after each save to show it was left untouched.
    const QByteArray neighbourRecord = recordContents("vecchia|Altro|Ufficio");
    QVERIFY(writeRaw(faxPath(neighbour), m_pdf));
    QVERIFY(QDir().mkpath(m_folder->database()));
    QVERIFY(writeRaw(recordPath(neighbour), neighbourRecord));
    m_form = m_folder->startMainWindow(Services {&m_messages, &m_opener});
    QVERIFY(m_form);

    // Arrival: the dialog names and shows this fax, and saves under it.
    QVERIFY(writeRaw(faxPath(name), m_pdf));
    // The timer tick sees the fax written just before it. The helper runs the lambda on each Form3
    // that appears and returns how many there were; exactly one means the already-recorded
    // neighbour raised no dialog.
    const int opened = TestSupport::withModalDialogs<Form3>([this] { m_form->Timer1_Timer(); },
        [&](Form3 *dialog) {
            QCOMPARE(dialog->fileName(), listed);
            // This is retried because the viewer may show the document only after further events
            // have been processed.
            QTRY_VERIFY(dialog->PdfViewer1()->isShowingDocument());
            dialog->Text2()->setText("Mittente");
            dialog->Text3()->setText("Destinatario");
            dialog->Text1()->setPlainText("nota");
            dialog->findChild<QToolButton *>("Command1")->click();
        });
    QCOMPARE(opened, 1);
    // The record keeps note|sender|recipient order, while the grid shows the note last.
    QCOMPARE(readRaw(recordPath(name)), recordContents("nota|Mittente|Destinatario"));
    QCOMPARE(readRaw(recordPath(neighbour)), neighbourRecord);
    const int row = rowOf(listed);
    QVERIFY(row > 0);
    QCOMPARE(cells(row), (QStringList {listed, "Mittente", "Destinatario", "nota"}));
    QVERIFY(m_messages.shown.isEmpty());

    // Preview and opening name the same bytes.
    m_form->List1()->setRow(row);
    m_form->List1()->setCol(0);
    // The first click on the name cell shows the preview. The second click on the same cell opens
    // the file through the recording opener.
    m_form->List1_Click();
    QTRY_VERIFY(m_form->PdfViewer1()->isShowingDocument());
    m_form->List1_Click();
    QCOMPARE(m_opener.opened.size(), 1);
    // Encoding the opened path back to bytes must give exactly the fax's bytes, not a re-encoded
    // spelling of them.
    QCOMPARE(FileName::encode(m_opener.opened.first()), faxPath(name));

    // The edit dialog on the same row.
    m_form->List1()->setCol(1);
    // Form2 edits the grid's current row. The callback reloads the list after saving, which is why
    // the row is looked up again below.
    Form2 edit(Services {&m_messages, &m_opener}, *m_form->List1(), [this] { m_form->LoadFiles(); });
    QCOMPARE(edit.EditFileName(), listed);
    QCOMPARE(edit.findChild<QLabel *>("Label1")->text(), FileName::display(listed));
    edit.Text2()->setText("Corretto");
    edit.findChild<QToolButton *>("Command2")->click();
    // Only the sender changes; the note and recipient entered on arrival survive the edit.
    QCOMPARE(readRaw(recordPath(name)), recordContents("nota|Corretto|Destinatario"));
    QCOMPARE(readRaw(recordPath(neighbour)), neighbourRecord);
    QCOMPARE(cells(rowOf(listed)), (QStringList {listed, "Corretto", "Destinatario", "nota"}));
    QVERIFY(m_messages.shown.isEmpty());
}

void TestNames::notesSavedUnchanged_data()
{
    QTest::addColumn<QString>("note");
    QTest::newRow("CR LF") << QStringLiteral("riga 1\r\nriga 2");
    QTest::newRow("CR alone") << QStringLiteral("riga 1\rriga 2");
    QTest::newRow("trailing CR LF") << QStringLiteral("riga\r\n");
    // This mixes LF, CR LF, a lone CR and U+2029, any of which a text widget could convert to
    // another line break.
    QTest::newRow("mixed breaks") << QStringLiteral("a\nb\r\nc\rd\u2029e");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b");
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b");
    QTest::newRow("tab") << QStringLiteral("a\tb");
}

void TestNames::notesSavedUnchanged()
{
    // "Salva" with nothing edited stores the note exactly as it was; an edit elsewhere leaves it too.
    QFETCH(QString, note);
    QVERIFY(m_folder->addFax("a.pdf", m_pdf));
    QVERIFY(QDir().mkpath(m_folder->database()));
    const QByteArray stored = recordContents(note + "|s|r");
    // The record is written raw, so `stored` is the exact byte reference for both saves.
    QVERIFY(writeRaw(recordPath("a.pdf"), stored));
    m_form = m_folder->startMainWindow(Services {&m_messages, &m_opener});
    QVERIFY(m_form);
    // Row 1 is the only fax, and column 3 is the note.
    m_form->List1()->setRow(1);
    m_form->List1()->setCol(3);
    {
        Form2 edit(Services {&m_messages, &m_opener}, *m_form->List1(), [this] { m_form->LoadFiles(); });
        // Saving without any edit must write back byte-identical contents. The block ends before
        // the check, so the dialog is gone when the file is read.
        edit.findChild<QToolButton *>("Command2")->click();
    }
    QCOMPARE(readRaw(recordPath("a.pdf")), stored);
    {
        Form2 edit(Services {&m_messages, &m_opener}, *m_form->List1(), [this] { m_form->LoadFiles(); });
        // The cursor moves to the end before "!" is typed, so the expected record is the original
        // note plus "!". This shows its line breaks and spaces survive a real edit.
        QTextCursor cursor = edit.Text1()->textCursor();
        cursor.movePosition(QTextCursor::End);
        edit.Text1()->setTextCursor(cursor);
        QTest::keyClicks(edit.Text1(), "!");
        edit.findChild<QToolButton *>("Command2")->click();
    }
    QCOMPARE(readRaw(recordPath("a.pdf")), recordContents(note + "!|s|r"));
}

// Because the tests use widgets, QTEST_MAIN creates a QApplication.
QTEST_MAIN(TestNames)
#include "tst_names.moc"
