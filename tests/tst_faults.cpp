// Faults that must cost nothing the user typed: failed writes, an unreachable repository, odd record
// files, a fax written slowly, a burst of arrivals.
#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "mainwindow/Form1.h"
#include "records/RecordFiles.h"
#include "support/GuiSupport.h"
#include "support/HostilePdf.h"
#include "support/StalledShare.h"
#include "support/TestSupport.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Module1;

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_form.reset(); }
    void unwritableDatabaseKeepsThePreviousRecord();
    void unreachableRepositoryDuringASaveDeletesNothing();
    void oddRecordFiles_data();
    void oddRecordFiles();
    void faxWrittenSlowlyIsShownOnceComplete();
    void burstOfArrivals();
    void specialFiles_data();
    void specialFiles();
    void shareUnmountedDuringADialog();
    void hostileArrivals_data();
    void hostileArrivals();
    void shareThatStopsAnsweringLeavesTheWindowWorking();
    void databaseThatStopsAnswering();
    void startShowsTheKeptRowsUntilTheRecordsAreRead();

private:
    void addFax(const QString &name) { QVERIFY(m_folder->addFax(name, m_pdf)); }
    QString db(const QString &name) const { return m_folder->database() + u'/' + name; }

    QByteArray m_pdf = SamplePdf::make();
    std::unique_ptr<TestSupport::ProgramFolder> m_folder;
    TestSupport::RecordingMessages m_messages;
    TestSupport::RecordingOpener m_opener;
    std::unique_ptr<Form1> m_form;
};

void TestFaults::init()
{
    m_messages.shown.clear();
    m_folder = std::make_unique<TestSupport::ProgramFolder>();
    addFax("a.pdf");
    addFax("b.pdf");
    m_form = m_folder->startMainWindow(Services {&m_messages, &m_opener});
    QVERIFY(m_form);
    QVERIFY(SaveRecord("a.pdf", "vecchia nota|Mittente|Destinatario"));
    m_form->LoadFiles();
}

void TestFaults::unwritableDatabaseKeepsThePreviousRecord()
{
    // Root ignores permissions; a file-size limit makes the write fail as a full disk would.
    GridControl *grid = m_form->List1();
    int row = 1;
    while (grid->TextMatrix(row, 0) != "a.pdf")
        ++row;
    grid->setRow(row);
    grid->setCol(1);
    {
        TestSupport::FileSizeLimit limit(16);
        const int editors = TestSupport::withModalDialogs<Form2>([&] { m_form->List1_DblClick(); },
            [](Form2 *dialog) {
                dialog->Text1()->setPlainText(QString(200, u'n'));
                dialog->findChild<QToolButton *>("Command2")->click();
            });
        QCOMPARE(editors, 1);
    }
    QCOMPARE(m_messages.shown, QStringList {"Errore Grave!|Errore in scrittura sul Db!"});
    QCOMPARE(LoadRecord("a.pdf"), (QStringList {"vecchia nota", "Mittente", "Destinatario"}));
    QVERIFY(grid->TextMatrix(row, 3) == "vecchia nota");
    const QStringList leftovers = QDir(m_folder->database()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers, (QStringList {"a.pdf.rsx", "b.pdf.rsx"}));
}

void TestFaults::unreachableRepositoryDuringASaveDeletesNothing()
{
    const QString repository = m_folder->repository.path();
    const QString moved = repository + ".away";
    QVERIFY(QFile::rename(repository, moved));
    QVERIFY(SaveRecord("b.pdf", "n|s|r"));
    QVERIFY(QFile::rename(moved, repository));
    QCOMPARE(LoadRecord("a.pdf"), (QStringList {"vecchia nota", "Mittente", "Destinatario"}));
    QCOMPARE(LoadRecord("b.pdf"), (QStringList {"n", "s", "r"}));
}

void TestFaults::oddRecordFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("foreign") << QByteArray("[Default]\r\nkeys=a|b|c\r\n");
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 131) ^ 0x5A);
    QTest::newRow("binary") << binary;
    QTest::newRow("50 MB") << QByteArray(50 * 1024 * 1024, 'x');
}

void TestFaults::oddRecordFiles()
{
    QFETCH(QByteArray, content);
    QVERIFY(TestSupport::writeFile(db("b.pdf.rsx"), content));
    m_form->LoadFiles();
    GridControl *grid = m_form->List1();
    QCOMPARE(grid->Rows(), 3);
    for (int row = 1; row < 3; ++row) {
        if (grid->TextMatrix(row, 0) == "b.pdf") {
            QCOMPARE(grid->TextMatrix(row, 1), QString());
            QCOMPARE(grid->TextMatrix(row, 2), QString());
            QCOMPARE(grid->TextMatrix(row, 3), QString());
        }
    }
    QVERIFY(FileKeys.contains("||"));
    QVERIFY(SaveRecord("b.pdf", "nuova|s|r"));
    QCOMPARE(LoadRecord("b.pdf"), (QStringList {"nuova", "s", "r"}));
    QVERIFY(QFileInfo(db("b.pdf.rsx")).size() < 100);
}

void TestFaults::faxWrittenSlowlyIsShownOnceComplete()
{
    // The fax server writes the file in pieces over about three seconds while its dialog is open.
    const QByteArray pdf = SamplePdf::make(3);
    const QString path = m_folder->fax("slow.pdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pdf.left(64));
    file.flush();
    qsizetype written = 64;
    QTimer writer;
    writer.setInterval(300);
    connect(&writer, &QTimer::timeout, this, [&] {
        const qsizetype piece = std::max<qsizetype>(pdf.size() / 10, 1);
        file.write(pdf.mid(written, piece));
        file.flush();
        written += piece;
        if (written >= pdf.size()) {
            writer.stop();
            file.close();
        }
    });
    writer.start();
    bool shown = false;
    const int dialogs = TestSupport::withModalDialogs<Form3>([&] { m_form->Timer1_Timer(); },
        [&](Form3 *dialog) {
            QVERIFY(!dialog->PdfViewer1()->isShowingDocument());
            QTRY_VERIFY_WITH_TIMEOUT(!writer.isActive(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(dialog->PdfViewer1()->isShowingDocument(), 5000);
            shown = dialog->PdfViewer1()->pageCount() == 3;
            dialog->findChild<QToolButton *>("Command1")->click();
        });
    QCOMPARE(dialogs, 1);
    QVERIFY(shown);
}

void TestFaults::burstOfArrivals()
{
    for (int i = 0; i < 1000; ++i)
        addFax(QStringLiteral("burst-%1.pdf").arg(i, 4, 10, QLatin1Char('0')));
    QCOMPARE(TestSupport::withModalDialogs<Form3>([&] { m_form->Timer1_Timer(); }), 1);
    QCOMPARE(FileCount, 1002);
    QCOMPARE(m_form->List1()->Rows(), 1003);
    QCOMPARE(TestSupport::withModalDialogs<Form3>([&] { m_form->Timer1_Timer(); }), 0);
    QCOMPARE(LoadRecord("a.pdf"), (QStringList {"vecchia nota", "Mittente", "Destinatario"}));
}

void TestFaults::specialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("asRecord");
    for (const char *kind :
        {"fifo", "device link", "dangling link", "outside link", "folder", "3 GB sparse"}) {
        QTest::addRow("record: %s", kind) << QString::fromLatin1(kind) << true;
        QTest::addRow("fax: %s", kind) << QString::fromLatin1(kind) << false;
    }
}

void TestFaults::specialFiles()
{
    // Files named like a record or a fax that are no plain file, or one far too large: never a hang,
    // never a read into memory, never a write outside the database folder.
    QFETCH(QString, kind);
    QFETCH(bool, asRecord);
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath("private.txt");
    QVERIFY(TestSupport::writeFile(outsideFile, "not yours"));
    const QString path = asRecord ? db("b.pdf.rsx") : m_folder->fax("c.pdf");
    QFile::remove(path);
    const QByteArray at = QFile::encodeName(path);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(at.constData(), 0644), 0);
    } else if (kind == "device link") {
        QCOMPARE(::symlink("/dev/zero", at.constData()), 0);
    } else if (kind == "dangling link") {
        QCOMPARE(::symlink(QFile::encodeName(outside.filePath("created")).constData(), at.constData()), 0);
    } else if (kind == "outside link") {
        QCOMPARE(::symlink(QFile::encodeName(outsideFile).constData(), at.constData()), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(3LL * 1024 * 1024 * 1024));
    }

    // Start-up, as the program starts.
    m_form = m_folder->startMainWindow(Services {&m_messages, &m_opener});
    QVERIFY(m_form);
    GridControl *grid = m_form->List1();
    QStringList listed;
    for (int row = 1; row < grid->Rows(); ++row)
        listed.append(grid->TextMatrix(row, 0));
    const bool faxListed = kind == "outside link" || kind == "3 GB sparse";
    QCOMPARE(listed.contains("c.pdf"), !asRecord && faxListed);
    if (asRecord)
        QCOMPARE(FileKeys.at(FileNames.indexOf("b.pdf")), QStringLiteral("||"));

    // A click on every row previews what can be shown and says so for the rest.
    for (int row = 1; row < grid->Rows(); ++row) {
        grid->setRow(row);
        grid->setCol(1);
        Module1::SelectedRow = -1;
        m_form->List1_Click();
        if (grid->TextMatrix(row, 0) == "c.pdf" && kind == "3 GB sparse")
            QTRY_COMPARE(m_form->PdfViewer1()->message(), QStringLiteral("Impossibile visualizzare il fax."));
    }

    // A save over a record that is no plain file replaces the entry itself, not what it points to.
    if (asRecord) {
        const bool saved = SaveRecord("b.pdf", "nuova|s|r");
        QCOMPARE(saved, kind != "folder");
        if (saved) {
            QVERIFY(!QFileInfo(path).isSymLink());
            QCOMPARE(LoadRecord("b.pdf"), (QStringList {"nuova", "s", "r"}));
        }
    }
    m_form->LoadFiles();
    QCOMPARE(TestSupport::readFile(outsideFile), QByteArray("not yours"));
    QVERIFY(!QFileInfo::exists(outside.filePath("created")));
    QCOMPARE(LoadRecord("a.pdf"), (QStringList {"vecchia nota", "Mittente", "Destinatario"}));
}

void TestFaults::shareUnmountedDuringADialog()
{
    // The repository is a share; it drops out while the edit dialog is open, leaving its empty mount
    // point. "Salva" must not take that for every fax having left.
    const QByteArray mountPoint = QFile::encodeName(m_folder->repository.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m") != 0)
        QSKIP("mounting a tmpfs is not allowed here; records' own tests cover a folder swapped in place");
    addFax("a.pdf");
    addFax("b.pdf");
    m_form->LoadFiles();
    QCOMPARE(FileCount, 2);
    GridControl *grid = m_form->List1();
    grid->setRow(1);
    grid->setCol(1);
    const int editors = TestSupport::withModalDialogs<Form2>([&] { m_form->List1_DblClick(); },
        [&](Form2 *dialog) {
            QCOMPARE(::umount2(mountPoint.constData(), MNT_DETACH), 0);
            dialog->Text2()->setText("nuovo");
            dialog->findChild<QToolButton *>("Command2")->click();
        });
    QCOMPARE(editors, 1);
    QCOMPARE(QDir(m_folder->database()).entryList(QDir::Files), (QStringList {"a.pdf.rsx", "b.pdf.rsx"}));
    QVERIFY(m_messages.shown.isEmpty());
}

void TestFaults::hostileArrivals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("page tree containing itself") << HostilePdf::selfContainingPageTree();
    QTest::newRow("page 1 x 14400") << HostilePdf::onePage("[0 0 1 14400]");
    QTest::newRow("stream inflating 1000-fold") << HostilePdf::inflatingStream(64 * 1024 * 1024);
    QTest::newRow("encrypted") << HostilePdf::encrypted();
    QTest::newRow("3 GB sparse") << QByteArray();
}

void TestFaults::hostileArrivals()
{
    // A hostile fax arrives: the dialog still opens at the tick, and the window keeps answering
    // while the fax is (or is not) drawn.
    QFETCH(QByteArray, content);
    const QString path = m_folder->fax("hostile.pdf");
    if (content.isEmpty()) {
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(3LL * 1024 * 1024 * 1024));
    } else {
        QVERIFY(TestSupport::writeFile(path, content));
    }
    bool answered = false;
    const int dialogs = TestSupport::withModalDialogs<Form3>([&] { m_form->Timer1_Timer(); },
        [&](Form3 *dialog) {
            QCOMPARE(dialog->fileName(), QStringLiteral("hostile.pdf"));
            // A timer of the window fires while the fax is being drawn.
            QTimer::singleShot(20, dialog, [&] { answered = true; });
            QTRY_VERIFY(answered);
            dialog->findChild<QToolButton *>("Command1")->click();
        });
    QCOMPARE(dialogs, 1);
    QCOMPARE(LoadRecord("hostile.pdf"), (QStringList {"", "", ""}));
    QCOMPARE(FileCount, 3);
}

void TestFaults::shareThatStopsAnsweringLeavesTheWindowWorking()
{
    // The share stops answering while the preview reads a fax, and again while the new-fax dialog reads
    // the new fax's record: the clicks return, the window's timers keep firing, the preview names the
    // folder, and the dialog opens and can be closed.
    TestSupport::EventLoopTurns loop;
    GridControl *grid = m_form->List1();
    int row = 1;
    while (grid->TextMatrix(row, 0) != "a.pdf")
        ++row;
    {
        TestSupport::StalledShare share(FileFaults::Step::Open, "/a.pdf");
        grid->setRow(row);
        grid->setCol(1);
        m_form->List1_Click();
        QTRY_COMPARE_WITH_TIMEOUT(share.waiting(), 1, 10000);
        QVERIFY(loop.keepTurning());
        QTRY_VERIFY_WITH_TIMEOUT(
            m_form->PdfViewer1()->message().startsWith("La cartella dei fax " + RepositoryPath + " non risponde"),
            10000);
    }
    QTRY_VERIFY(m_form->PdfViewer1()->isShowingDocument());

    addFax("c.pdf");
    QVERIFY(TestSupport::writeFile(db("c.pdf.rsx"), recordContents("nota|Comune|Ufficio")));
    TestSupport::StalledShare share(FileFaults::Step::Open, "/c.pdf.rsx");
    bool closed = false;
    const int dialogs = TestSupport::withModalDialogs<Form3>([&] { m_form->Timer1_Timer(); },
        [&](Form3 *dialog) {
            // The list is loaded again once the dialog closes, which reads the record on this thread.
            const auto releaseAtEnd = qScopeGuard([&] { share.release(); });
            QTRY_COMPARE_WITH_TIMEOUT(share.waiting(), 1, 10000);
            QVERIFY(!dialog->hasReadRecord());
            QVERIFY(loop.keepTurning());
            QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QLabel *>("busy_notice")->isVisible(), 10000);
            share.release();
            dialog->findChild<QToolButton *>("Command2")->click();
            closed = !dialog->isVisible();
        });
    QCOMPARE(dialogs, 1);
    QVERIFY(closed);
    QCOMPARE(LoadRecord("c.pdf"), (QStringList {"nota", "Comune", "Ufficio"}));
}

void TestFaults::databaseThatStopsAnswering()
{
    // The search is reset while the database's server does not answer: the window goes on with the
    // filtered rows, counts what it has read, and names the folder that does not answer; once it
    // answers, the full list is in and the notice is gone.
    GridControl *grid = m_form->List1();
    m_form->text_search()->setText(QStringLiteral("vecchia"));
    m_form->Command1()->click();
    QCOMPARE(grid->Rows(), 2);
    {
        // A server that stops answering: every open of a record waits until the test lets it go on.
        TestSupport::StalledShare stalled(FileFaults::Step::Open, ".rsx");
        m_form->Command2()->click();
        QTRY_VERIFY(stalled.stalled() > 0);
        bool ticked = false;
        QTimer::singleShot(50, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->loadProgress()->isHidden(), 10000);
        QCOMPARE(m_form->loadProgress()->text(), QStringLiteral("0 di 2"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->setupNotice()->isHidden(), 10000);
        QCOMPARE(m_form->setupNotice()->accessibleDescription(),
            QStringLiteral("Cartella del database %1 non risponde: il programma riprende appena risponde di nuovo.")
                .arg(DatabasePath));
        QCOMPARE(grid->Rows(), 2);
        QCOMPARE(grid->TextMatrix(1, 0), QStringLiteral("a.pdf"));
        // The ticks go on meanwhile, and find nothing new in the folder.
        QCOMPARE(TestSupport::withModalDialogs<Form3>([this] {
            m_form->timerTick();
            QTRY_VERIFY(!m_form->isWalking());
        }),
            0);
        QVERIFY(m_form->isLoading());
    }
    QTRY_VERIFY(!m_form->isLoading());
    QCOMPARE(grid->Rows(), 3);
    QCOMPARE(QSet<QString>({grid->TextMatrix(1, 0), grid->TextMatrix(2, 0)}), QSet<QString>({"a.pdf", "b.pdf"}));
    QVERIFY(m_form->setupNotice()->isHidden());
    QVERIFY(m_form->loadProgress()->isHidden());
}

void TestFaults::startShowsTheKeptRowsUntilTheRecordsAreRead()
{
    // The rows of the last start show at once, dimmed, while the records are read again; a record that
    // another desktop changed meanwhile shows as it is once read.
    m_form.reset();
    const auto start = [this] {
        auto form = std::make_unique<Form1>(Services {&m_messages, &m_opener}, m_folder->program.path());
        return form->Load(Form1::Loading::InBackground) ? std::move(form) : nullptr;
    };
    m_form = start();
    QVERIFY(m_form);
    QTRY_VERIFY(!m_form->isLoading());
    QVERIFY(!m_form->List1()->isDimmed());
    m_form.reset();
    QVERIFY(SaveRecord("a.pdf", "nuova nota|Altro mittente|Destinatario"));

    const auto noteOf = [this](const QString &name) {
        for (int row = 1; row < m_form->List1()->Rows(); ++row) {
            if (m_form->List1()->TextMatrix(row, 0) == name)
                return m_form->List1()->TextMatrix(row, 3);
        }
        return QStringLiteral("no row");
    };
    {
        TestSupport::StalledShare stalled(FileFaults::Step::Open, ".rsx");
        m_form = start();
        QVERIFY(m_form);
        QTRY_COMPARE(noteOf("a.pdf"), QStringLiteral("vecchia nota"));
        QCOMPARE(m_form->List1()->Rows(), 3);
        QVERIFY(m_form->List1()->isDimmed());
        QVERIFY(!RowsConfirmed);
        QVERIFY(m_form->isLoading());

        // An edit on a row not read yet reads its record first, and shows it.
        GridControl *grid = m_form->List1();
        for (int row = 1; row < grid->Rows(); ++row) {
            if (grid->TextMatrix(row, 0) == "a.pdf")
                grid->setRow(row);
        }
        grid->setCol(1);
        QCOMPARE(TestSupport::withModalDialogs<Form2>([this] { m_form->List1_DblClick(); },
                     [&](Form2 *dialog) {
                         QCOMPARE(dialog->Text1()->toPlainText(), QStringLiteral("vecchia nota"));
                         stalled.release();
                         QTRY_COMPARE(dialog->Text1()->toPlainText(), QStringLiteral("nuova nota"));
                         QCOMPARE(dialog->Text2()->Text(), QStringLiteral("Altro mittente"));
                         dialog->Text3()->setText(QStringLiteral("Ufficio"));
                         dialog->findChild<QToolButton *>("Command2")->click();
                     }),
            1);
    }
    QTRY_VERIFY(!m_form->isLoading());
    QCOMPARE(noteOf("a.pdf"), QStringLiteral("nuova nota"));
    QVERIFY(!m_form->List1()->isDimmed());
    QVERIFY(RowsConfirmed);
    QCOMPARE(keysFromContents(TestSupport::readFile(db("a.pdf.rsx"))),
        QStringLiteral("nuova nota|Altro mittente|Ufficio"));
    QVERIFY(m_messages.shown.isEmpty());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
