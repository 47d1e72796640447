// The arrival watcher: a tick at a time, on real folders, with the new-fax dialog driven as a user would.
#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/Form3.h"
#include "mainwindow/Form1.h"
#include "records/ChangeNotices.h"
#include "records/RecordFiles.h"
#include "support/GuiSupport.h"
#include "support/StalledShare.h"
#include "support/TestSupport.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <optional>
#include <QTextEdit>
#include <QToolButton>

#include <csignal>

using namespace Module1;

// Every case runs twice: through the tick as called directly, which walks the folder in place, and
// through the timer's tick, which walks it on a thread of its own and acts when the walk is done.
class TestWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TestWatcher(bool timerPath) : m_timerPath(timerPath) { }

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_form.reset(); }
    void oneNewFax();
    void severalAtOnce();
    void cancelledDialog();
    void removedFax();
    void addedAndRemovedBetweenTicks();
    void ticksWhileTheDialogIsOpen();
    void nothingBeforeTheFirstLoad();
    void faxCompletedAfterItsDialogOpened();
    void timerSkipsAnUnchangedFolder();
    void burstOfArrivals();
    void repositoryGoneAndBack();
    void walkOvertakenByALoad();
    void linkWhoseFaxArrivesLater();
    void arrivalOfferedOnceWhileItsLoadRuns();
    void otherDesktopsSaveInAnUnchangedFolder();

private:
    void addFax(const QString &name, const QByteArray &bytes = {})
    {
        QVERIFY(m_folder->addFax(name, bytes.isEmpty() ? m_pdf : bytes));
    }
    int tick(const std::function<void(Form3 *)> &drive = {})
    {
        return TestSupport::withModalDialogs<Form3>(
            [this] {
                if (!m_timerPath) {
                    m_form->Timer1_Timer();
                    return;
                }
                m_form->timerTick();
                QTRY_VERIFY(!m_form->isWalking() && !m_form->isLoading());
            },
            drive);
    }
    QString firstInFolderOrder(const QStringList &except) const
    {
        QStringList order = QDir(m_folder->repository.path()).entryList(QDir::Files, QDir::Unsorted);
        for (const QString &name : except)
            order.removeAll(name);
        return order.value(0);
    }
    static void save(Form3 *dialog) { dialog->findChild<QToolButton *>("Command1")->click(); }
    // The name the one dialog of a tick offered, the dialog then cancelled.
    QString offeredByOneTick()
    {
        QString offered;
        const int dialogs = tick([&](Form3 *dialog) {
            offered = NewFileName;
            dialog->reject();
        });
        return dialogs == 1 ? offered : QStringLiteral("%1 dialogs").arg(dialogs);
    }
    QStringList listed() const
    {
        QStringList names;
        for (int row = 1; row < m_form->List1()->Rows(); ++row)
            names.append(m_form->List1()->TextMatrix(row, 0));
        names.sort();
        return names;
    }

    const bool m_timerPath;
    QByteArray m_pdf = SamplePdf::make();
    std::unique_ptr<TestSupport::ProgramFolder> m_folder;
    TestSupport::RecordingMessages m_messages;
    TestSupport::RecordingOpener m_opener;
    std::unique_ptr<Form1> m_form;
};

void TestWatcher::initTestCase()
{
    // Qt ignores SIGPIPE at its first write to a helper process, once per process, as the program
    // relies on; each run of the tests puts its own crash handler on SIGPIPE first, so the second run
    // would take a write to a helper that has just gone for a crash. Ignored again here, after it.
    std::signal(SIGPIPE, SIG_IGN);
}

void TestWatcher::init()
{
    m_folder = std::make_unique<TestSupport::ProgramFolder>();
    addFax("old.pdf");
    m_form = m_folder->startMainWindow(Services {&m_messages, &m_opener});
    QVERIFY(m_form);
    QCOMPARE(FileCount, 1);
}

void TestWatcher::oneNewFax()
{
    QVERIFY(SaveRecord("old.pdf", "nota|Comune di Bologna|Ufficio"));
    m_form->LoadFiles();
    addFax("new.pdf");
    QString nameInDialog;
    const int dialogs = tick([&](Form3 *dialog) {
        nameInDialog = dialog->txt_name()->toPlainText();
        QCOMPARE(NewFileName, QStringLiteral("new.pdf"));
        QCOMPARE(dialog->Text2()->items(), QStringList {"Comune di Bologna"});
        dialog->Text2()->setFocus();
        QTest::keyClicks(dialog->Text2(), "com");
        dialog->Text3()->setText("Protocollo");
        dialog->Text1()->setPlainText("urgente");
        save(dialog);
    });
    QCOMPARE(dialogs, 1);
    QCOMPARE(nameInDialog, QStringLiteral("new.pdf"));
    QCOMPARE(NewFileName, QString());
    QCOMPARE(LoadRecord("new.pdf"), (QStringList {"urgente", "Comune di Bologna", "Protocollo"}));
    QCOMPARE(FileCount, 2);
    QCOMPARE(listed(), (QStringList {"new.pdf", "old.pdf"}));
    QVERIFY(FileKeys.contains("urgente|Comune di Bologna|Protocollo"));
    QCOMPARE(tick(), 0);
}

void TestWatcher::severalAtOnce()
{
    for (const char *name : {"a.pdf", "b.pdf", "c.pdf"})
        addFax(name);
    QStringList expectedFirst = QDir(m_folder->repository.path()).entryList(QDir::Files, QDir::Unsorted);
    expectedFirst.removeAll("old.pdf");
    QString offered;
    QCOMPARE(tick([&](Form3 *dialog) {
        offered = dialog->txt_name()->toPlainText();
        addFax("during.pdf");
        save(dialog);
    }),
        1);
    QCOMPARE(offered, expectedFirst.first());
    QCOMPARE(listed(), (QStringList {"a.pdf", "b.pdf", "c.pdf", "during.pdf", "old.pdf"}));
    QCOMPARE(tick(), 0);
}

void TestWatcher::cancelledDialog()
{
    addFax("new.pdf");
    QCOMPARE(tick(), 1);
    QCOMPARE(listed(), (QStringList {"new.pdf", "old.pdf"}));
    QCOMPARE(LoadRecord("new.pdf"), QStringList());
    QCOMPARE(tick(), 0);
}

void TestWatcher::removedFax()
{
    QVERIFY(QFile::remove(m_folder->fax("old.pdf")));
    QCOMPARE(tick(), 0);
    QCOMPARE(FileCount, 0);
    QCOMPARE(listed(), QStringList {""});
}

void TestWatcher::addedAndRemovedBetweenTicks()
{
    addFax("b.pdf");
    QVERIFY(QFile::remove(m_folder->fax("old.pdf")));
    QCOMPARE(tick(), 0);
    QCOMPARE(listed(), QStringList {"old.pdf"});
    // When the count next grows, the first fax the last load did not list is offered.
    addFax("c.pdf");
    QStringList order = QDir(m_folder->repository.path()).entryList(QDir::Files, QDir::Unsorted);
    QString offered;
    QCOMPARE(tick([&](Form3 *dialog) {
        offered = dialog->txt_name()->toPlainText();
        dialog->reject();
    }),
        1);
    QCOMPARE(offered, order.first());
    QCOMPARE(listed(), (QStringList {"b.pdf", "c.pdf"}));
}

void TestWatcher::ticksWhileTheDialogIsOpen()
{
    addFax("new.pdf");
    int nested = -1;
    QCOMPARE(tick([&](Form3 *dialog) {
        addFax("second.pdf");
        QVERIFY(QFile::remove(m_folder->fax("old.pdf")));
        nested = tick();
        QCOMPARE(NewFileName, QStringLiteral("new.pdf"));
        QCOMPARE(listed(), QStringList {"old.pdf"});
        save(dialog);
    }),
        1);
    QCOMPARE(nested, 0);
    QCOMPARE(listed(), (QStringList {"new.pdf", "second.pdf"}));
    QCOMPARE(tick(), 0);
}

void TestWatcher::nothingBeforeTheFirstLoad()
{
    TestSupport::resetSharedState();
    RepositoryPath = m_folder->repository.path() + u'/';
    Form1 form(Services {&m_messages, &m_opener}, m_folder->program.path());
    addFax("new.pdf");
    QCOMPARE(TestSupport::withModalDialogs<Form3>([&] { form.Timer1_Timer(); }), 0);
    QCOMPARE(FileCount, 0);
}

void TestWatcher::faxCompletedAfterItsDialogOpened()
{
    const QByteArray pdf = SamplePdf::make(2);
    addFax("slow.pdf", pdf.left(pdf.size() / 3));
    bool shownWhenComplete = false;
    QCOMPARE(tick([&](Form3 *dialog) {
        QTRY_VERIFY(!dialog->PdfViewer1()->message().isEmpty());
        QFile file(m_folder->fax("slow.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->PdfViewer1()->isShowingDocument(), 5000);
        shownWhenComplete = dialog->PdfViewer1()->pageCount() == 2;
        dialog->reject();
    }),
        1);
    QVERIFY(shownWhenComplete);
}

void TestWatcher::timerSkipsAnUnchangedFolder()
{
    // The timer's tick does not walk a local folder that has not changed since the last walk; a tick
    // called directly always does, and any change to the folder makes the timer walk again.
    addFax("a.pdf");
    addFax("b.pdf");
    // A stamp is trusted once it is older than the file system's clock tick.
    QTest::qWait(1100);
    m_form->LoadFiles();
    const int listed = FileCount;
    // As if the last load had counted one fewer: only a walk would notice.
    FileCount = listed - 1;
    const auto timerTick = [this] {
        return TestSupport::withModalDialogs<Form3>([this] {
            m_form->timerTick();
            QTRY_VERIFY(!m_form->isWalking() && !m_form->isLoading());
        });
    };
    QCOMPARE(timerTick(), 0);
    addFax("c.pdf");
    QCOMPARE(timerTick(), 1);
    QCOMPARE(FileCount, listed + 1);
    FileCount = listed;
    QCOMPARE(tick(), 1);
}

void TestWatcher::burstOfArrivals()
{
    for (int i = 0; i < 1000; ++i)
        QVERIFY(m_folder->addFax(QStringLiteral("burst-%1.pdf").arg(i), "%PDF-1.4\n"));
    const QString first = firstInFolderOrder({"old.pdf"});
    QCOMPARE(offeredByOneTick(), first);
    QCOMPARE(FileCount, 1001);
    QCOMPARE(tick(), 0);
}

void TestWatcher::repositoryGoneAndBack()
{
    // A share that drops out lists nothing for a while; when it is back, its first fax is offered
    // again, and nothing else of the list was lost meanwhile.
    QVERIFY(SaveRecord("old.pdf", "nota|Mittente|Destinatario"));
    addFax("second.pdf");
    QCOMPARE(tick(), 1);
    const QString path = m_folder->repository.path();
    QVERIFY(QDir().rename(path, path + ".away"));
    QCOMPARE(tick(), 0);
    QCOMPARE(FileCount, 0);
    QVERIFY(QDir().rename(path + ".away", path));
    const QString first = firstInFolderOrder({});
    // Offered again, but never blank: a fax that has details shows them.
    const QString expected = first == "old.pdf" ? QStringLiteral("Mittente") : QString();
    QString sender;
    const int dialogs = tick([&](Form3 *dialog) {
        QCOMPARE(NewFileName, first);
        // The record is read on a thread of its own and fills the fields when it is in.
        QTRY_COMPARE(dialog->Text2()->Text(), expected);
        sender = dialog->Text2()->Text();
        dialog->reject();
    });
    QCOMPARE(dialogs, 1);
    QCOMPARE(sender, expected);
    QCOMPARE(listed(), (QStringList {"old.pdf", "second.pdf"}));
    QCOMPARE(LoadRecord("old.pdf"), (QStringList {"nota", "Mittente", "Destinatario"}));
}

void TestWatcher::linkWhoseFaxArrivesLater()
{
    // A fax server that links its faxes into the folder: the link is there first, its target arrives
    // by a rename in another folder, and the repository folder itself does not change.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("0001.pdf");
    QVERIFY(QFile::link(target, m_folder->fax("0001.pdf")));
    // A stamp is trusted once it is older than the file system's clock tick.
    QTest::qWait(1100);
    m_form->LoadFiles();
    QCOMPARE(FileCount, 1);
    QCOMPARE(tick(), 0);
    QVERIFY(TestSupport::writeFile(target + ".part", m_pdf));
    QVERIFY(QFile::rename(target + ".part", target));
    QCOMPARE(offeredByOneTick(), QStringLiteral("0001.pdf"));
    QCOMPARE(FileCount, 2);
}

void TestWatcher::walkOvertakenByALoad()
{
    // The timer's walk sees a new fax, which is gone again before its outcome is acted on, and a load
    // in between has listed the folder afresh: the outcome is out of date and must not offer it.
    addFax("new.pdf");
    QCOMPARE(TestSupport::withModalDialogs<Form3>([this] {
        m_form->timerTick();
        m_form->currentWalk().waitForFinished();
        QVERIFY(QFile::remove(m_folder->fax("new.pdf")));
        m_form->LoadFiles();
        QTRY_VERIFY(!m_form->isWalking() && !m_form->isLoading());
    }),
        0);
    QCOMPARE(listed(), QStringList {"old.pdf"});
    QCOMPARE(tick(), 0);
}

void TestWatcher::arrivalOfferedOnceWhileItsLoadRuns()
{
    // After a new fax's dialog the list is read again in the background while the ticks go on: they
    // offer the fax again neither while that load runs (the records do not answer) nor once it is in.
    if (!m_timerPath)
        QSKIP("a tick called directly reads the list again on the window's thread");
    addFax("new.pdf");
    std::optional<TestSupport::StalledShare> stalled;
    QCOMPARE(TestSupport::withModalDialogs<Form3>(
                 [this] {
                     m_form->timerTick();
                     QTRY_VERIFY(!m_form->isWalking());
                 },
                 [&](Form3 *dialog) {
                     save(dialog);
                     stalled.emplace(FileFaults::Step::Open, ".rsx");
                 }),
        1);
    QVERIFY(m_form->isLoading());
    const auto walk = [this] {
        return TestSupport::withModalDialogs<Form3>([this] {
            m_form->timerTick();
            QTRY_VERIFY(!m_form->isWalking());
        });
    };
    QCOMPARE(walk(), 0);
    QVERIFY(m_form->isLoading());
    stalled.reset();
    QTRY_VERIFY(!m_form->isLoading());
    QCOMPARE(walk(), 0);
    QCOMPARE(listed(), QStringList({"new.pdf", "old.pdf"}));
}

void TestWatcher::otherDesktopsSaveInAnUnchangedFolder()
{
    // The timer's tick skips a repository folder that has not changed, but not a notices folder that has:
    // another desktop's save shows in the row at that tick; this window's own saves leave it alone.
    if (!m_timerPath)
        QSKIP("only the timer's tick looks at other desktops' saves");
    QVERIFY(SaveRecord("old.pdf", "nota|Mittente|Ufficio"));
    // A stamp is trusted once it is older than the file system's clock tick.
    QTest::qWait(1100);
    m_form->LoadFiles();
    m_form->timerTick();
    QVERIFY(!m_form->isWalking());

    const QByteArray own = DesktopId;
    DesktopId = ChangeNotices::newDesktopId();
    QVERIFY(SaveRecord("old.pdf", "nota d'altri|Altro mittente|Ufficio"));
    DesktopId = own;
    m_form->timerTick();
    QVERIFY(m_form->isWalking());
    QTRY_VERIFY(!m_form->isWalking());
    QCOMPARE(m_form->List1()->TextMatrix(1, 1), QStringLiteral("Altro mittente"));
    QCOMPARE(m_form->List1()->TextMatrix(1, 3), QStringLiteral("nota d'altri"));

    // A save of this program's own, which its own reload shows, is not read again.
    QVERIFY(SaveRecord("old.pdf", "mia|Mittente|Ufficio"));
    m_form->timerTick();
    QTRY_VERIFY(!m_form->isWalking());
    QCOMPARE(m_form->List1()->TextMatrix(1, 3), QStringLiteral("nota d'altri"));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestWatcher direct(false);
    TestWatcher timer(true);
    return QTest::qExec(&direct, argc, argv) | QTest::qExec(&timer, argc, argv);
}
#include "tst_watcher.moc"
