// The PDF viewer: documents from memory, a short line when a file cannot be shown, and a file that
// becomes readable later appearing by itself.
#include "demo/SamplePdf.h"
#include "support/HostilePdf.h"
#include "support/StalledShare.h"
#include "support/TestSupport.h"
#include "widgets/PdfViewer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <string>

#include <cstdio>

class TestViewer : public QObject
{
    Q_OBJECT

private slots:
    void showsDocumentsOneAfterAnother();
    void unreadableFiles_data();
    void unreadableFiles();
    void fileCompletedLaterIsShown();
    void fileArrivingLaterIsShown();
    void fileReplacedWhileShownIsReloaded();
    void hostileFiles_data();
    void hostileFiles();
    void drawnPagesAreKept();
    void keysScrollTheDocument();
    void drawnAgainAtANewWidth();
    void stalledReadKeepsTheWindowWorking();

private:
    // One temporary folder shared by all test functions; each names its files differently.
    QTemporaryDir m_dir;
};

void TestViewer::showsDocumentsOneAfterAnother()
{
    PdfViewer viewer;
    viewer.resize(400, 500);
    viewer.show();
    const QString three = m_dir.filePath("three.pdf");
    const QString one = m_dir.filePath("one.pdf");
    QVERIFY(TestSupport::writeFile(three, SamplePdf::make(3)));
    QVERIFY(TestSupport::writeFile(one, SamplePdf::make(1)));
    viewer.LoadFile(three);
    // Loading does not finish within LoadFile, so the check polls until a document shows.
    QTRY_VERIFY(viewer.isShowingDocument());
    QCOMPARE(viewer.pageCount(), 3);
    viewer.LoadFile(one);
    QTRY_VERIFY(viewer.isShowingDocument());
    QCOMPARE(viewer.pageCount(), 1);
    // Showing a document leaves no message line.
    QCOMPARE(viewer.message(), QString());
    // The file is not held open: it can be replaced and removed while shown.
    QVERIFY(QFile::remove(one));
}

void TestViewer::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    // "empty" writes a zero-length file. "half written" keeps the first 300 bytes of a two-page
    // sample.
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("half written") << SamplePdf::make(2).left(300) << true;
    QTest::newRow("not a PDF") << QByteArray("hello") << true;
}

void TestViewer::unreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    // The row tag keeps each row in its own file.
    const QString path = m_dir.filePath(QStringLiteral("bad-%1.pdf").arg(QTest::currentDataTag()));
    if (exists)
        QVERIFY(TestSupport::writeFile(path, content));
    PdfViewer viewer;
    viewer.show();
    viewer.LoadFile(path);
    // Each row ends with a line and no document, and nothing is shown in between.
    QTRY_VERIFY(!viewer.message().isEmpty());
    QVERIFY(!viewer.isShowingDocument());
}

void TestViewer::fileCompletedLaterIsShown()
{
    const QString path = m_dir.filePath("slow.pdf");
    const QByteArray pdf = SamplePdf::make(2);
    // The first half alone gives a message. The rest is appended later without another LoadFile
    // call.
    QVERIFY(TestSupport::writeFile(path, pdf.left(pdf.size() / 2)));
    PdfViewer viewer;
    viewer.show();
    viewer.LoadFile(path);
    QTRY_VERIFY(!viewer.message().isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(pdf.mid(pdf.size() / 2));
    file.close();
    // Within 5 s the viewer shows the completed file by itself.
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isShowingDocument(), 5000);
    QCOMPARE(viewer.pageCount(), 2);
}

void TestViewer::fileArrivingLaterIsShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("later.pdf");
    PdfViewer viewer;
    viewer.show();
    viewer.LoadFile(path);
    QTRY_VERIFY(!viewer.message().isEmpty());
    // Written beside and renamed into place, as fax servers do.
    QVERIFY(TestSupport::writeFile(dir.filePath("later.tmp"), SamplePdf::make(1)));
    QVERIFY(QFile::rename(dir.filePath("later.tmp"), path));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isShowingDocument(), 5000);
}

void TestViewer::fileReplacedWhileShownIsReloaded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fax.pdf");
    QVERIFY(TestSupport::writeFile(path, SamplePdf::make(1)));
    PdfViewer viewer;
    viewer.show();
    viewer.LoadFile(path);
    QTRY_VERIFY(viewer.isShowingDocument());
    QVERIFY(TestSupport::writeFile(dir.filePath("fax.tmp"), SamplePdf::make(2)));
    // rename() puts a two-page file in place of the one-page file being shown.
    QVERIFY(
        ::rename(QFile::encodeName(dir.filePath("fax.tmp")).constData(), QFile::encodeName(path).constData())
        == 0);
    // The viewer reloads by itself within 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(viewer.pageCount(), 2, 5000);
    QVERIFY(viewer.isShowingDocument());
}

namespace {

// Reads VmHWM, the process's peak resident memory in kB, from /proc. stol skips the spaces after
// the label and stops before "kB". Returns -1 when no such line is found.
long peakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

} // namespace

void TestViewer::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("page"); // 1 the page is shown, 0 a line, -1 either
    QTest::addColumn<QString>("line");
    // `unshowable` and `damaged` are the two lines the rows expect. An empty `line` accepts any
    // line.
    const QString unshowable = QStringLiteral("Impossibile visualizzare il fax.");
    const QString damaged = QStringLiteral("Fax incompleto o danneggiato: verrà mostrato appena leggibile.");
    QTest::newRow("page tree containing itself") << HostilePdf::selfContainingPageTree() << 0 << unshowable;
    QTest::newRow("page 1 x 14400") << HostilePdf::onePage("[0 0 1 14400]") << 1 << QString();
    QTest::newRow("page 14400 x 1") << HostilePdf::onePage("[0 0 14400 1]") << 1 << QString();
    QTest::newRow("page of no size") << HostilePdf::onePage("[0 0 0 0]") << 1 << QString();
    QTest::newRow("page of negative size") << HostilePdf::onePage("[0 0 -612 -792]") << 1 << QString();
    QTest::newRow("page of a huge size") << HostilePdf::onePage("[0 0 1e30 1e30]") << 1 << QString();
    // 64 MiB from a small stream. Either outcome passes as long as the loop and memory checks
    // hold.
    QTest::newRow("stream inflating 1000-fold")
        << HostilePdf::inflatingStream(64 * 1024 * 1024) << -1 << QString();
    QTest::newRow("truncated") << SamplePdf::make(3).left(900) << 0 << damaged;
    // Must not be shown; any line is accepted.
    QTest::newRow("encrypted") << HostilePdf::encrypted() << 0 << QString();
    QTest::newRow("not a PDF") << QByteArray("%!PS-Adobe-3.0\n") << 0 << damaged;
    QTest::newRow("no bytes") << QByteArray() << 0 << damaged;
}

void TestViewer::hostileFiles()
{
    // Whatever the file does to the PDF engine, the window's event loop keeps turning, its memory
    // stays bounded, and the viewer shows either the page or one short line.
    QFETCH(QByteArray, content);
    QFETCH(int, page);
    QFETCH(QString, line);
    const QString path = m_dir.filePath(QStringLiteral("hostile.pdf"));
    QVERIFY(TestSupport::writeFile(path, content));
    PdfViewer viewer;
    viewer.resize(400, 500);
    viewer.show();

    // A 10 ms timer records the longest gap between its ticks. A gap of a second or more means the
    // event loop was blocked.
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticks;
    ticks.setInterval(10);
    connect(&ticks, &QTimer::timeout, this, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticks.start();
    viewer.LoadFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(
        viewer.isShowingDocument() || !viewer.message().isEmpty(), (PdfRenderJob::kSeconds + 5) * 1000);
    if (page >= 0)
        QCOMPARE(viewer.isShowingDocument(), page == 1);
    if (!line.isEmpty())
        QCOMPARE(viewer.message(), line);
    QVERIFY2(
        longestGap < 1000, qPrintable(QStringLiteral("the event loop stood still %1 ms").arg(longestGap)));
    // The peak since the process started must stay under 1 GiB (1024 × 1024 kB).
    QVERIFY(peakMemoryKb() < 1024 * 1024);
}

void TestViewer::drawnPagesAreKept()
{
    // Clicking back to a fax already shown draws nothing again; a changed file is drawn anew.
    const QString a = m_dir.filePath("a.pdf");
    const QString b = m_dir.filePath("b.pdf");
    QVERIFY(TestSupport::writeFile(a, SamplePdf::make(2, "A")));
    QVERIFY(TestSupport::writeFile(b, SamplePdf::make(1, "B")));
    PdfViewer viewer;
    viewer.resize(400, 500);
    viewer.show();
    // a, b, a, b: only the first two loads draw. The last one leaves b's single page on screen.
    for (const QString &path : {a, b, a, b}) {
        viewer.LoadFile(path);
        QTRY_VERIFY(viewer.isShowingDocument() && !viewer.isDrawing());
    }
    QCOMPARE(viewer.renderCount(), 2);
    QCOMPARE(viewer.pageCount(), 1);
    // Rewriting a with three pages makes the next load of a draw again: count 3.
    QVERIFY(TestSupport::writeFile(a, SamplePdf::make(3, "A")));
    viewer.LoadFile(a);
    QTRY_COMPARE(viewer.pageCount(), 3);
    QCOMPARE(viewer.renderCount(), 3);
}

void TestViewer::keysScrollTheDocument()
{
    const QString path = m_dir.filePath("long.pdf");
    QVERIFY(TestSupport::writeFile(path, SamplePdf::make(3)));
    PdfViewer viewer;
    viewer.resize(300, 300);
    viewer.show();
    // The window must be active for the key clicks to reach the focused widget.
    QVERIFY(QTest::qWaitForWindowActive(&viewer));
    viewer.LoadFile(path);
    QTRY_VERIFY(viewer.isShowingDocument() && !viewer.isDrawing());
    viewer.setFocus();
    QTRY_VERIFY(viewer.hasFocus() && QApplication::focusWidget());
    QScrollBar *bar = viewer.findChild<QScrollArea *>()->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // PageDown leaves the top and Down goes further. End reaches the scroll bar's maximum, and
    // Home returns to 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    QVERIFY(bar->value() > 0);
    const int paged = bar->value();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QVERIFY(bar->value() > paged);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
}

void TestViewer::drawnAgainAtANewWidth()
{
    // Pages are drawn at the viewer's width: a wider viewer gets wider pages, a few pixels do not count.
    const QString path = m_dir.filePath("wide.pdf");
    QVERIFY(TestSupport::writeFile(path, SamplePdf::make(1)));
    PdfViewer viewer;
    viewer.resize(300, 400);
    viewer.show();
    viewer.LoadFile(path);
    QTRY_VERIFY(viewer.isShowingDocument() && !viewer.isDrawing());
    const auto pageWidth
        = [&] { return viewer.findChild<QScrollArea *>()->widget()->findChild<QLabel *>()->width(); };
    const int narrow = pageWidth();
    QVERIFY(narrow < 300);
    // A 4-pixel change, given 300 ms, causes no new drawing.
    viewer.resize(304, 400);
    QTest::qWait(300);
    QCOMPARE(viewer.renderCount(), 1);
    // Doubling the width draws again, and the page grows by more than 250 pixels.
    viewer.resize(600, 400);
    QTRY_COMPARE(viewer.renderCount(), 2);
    QTRY_VERIFY(viewer.isShowingDocument() && !viewer.isDrawing());
    QVERIFY(pageWidth() > narrow + 250);
}

void TestViewer::stalledReadKeepsTheWindowWorking()
{
    // The fax's folder stops answering as the viewer reads the fax: the window's event loop keeps
    // turning, a line names the folder, and a fax asked for meanwhile is the one shown in the end.
    const QString stalled = m_dir.filePath("stalled.pdf");
    const QString other = m_dir.filePath("other.pdf");
    QVERIFY(TestSupport::writeFile(stalled, SamplePdf::make(3)));
    QVERIFY(TestSupport::writeFile(other, SamplePdf::make(1)));
    PdfViewer viewer;
    viewer.resize(400, 500);
    viewer.show();
    // Records whether the event loop keeps turning from here on.
    TestSupport::EventLoopTurns loop;
    {
        // While `share` lives, opening any path ending in "/stalled.pdf" blocks.
        TestSupport::StalledShare share(FileFaults::Step::Open, "/stalled.pdf");
        viewer.LoadFile(stalled);
        // One read is held at the open.
        QTRY_COMPARE_WITH_TIMEOUT(share.waiting(), 1, 10000);
        QVERIFY(loop.keepTurning());
        QVERIFY(viewer.isDrawing());
        // The line names the fax's folder with a trailing separator and says the fax will appear
        // once the folder answers.
        QTRY_COMPARE_WITH_TIMEOUT(viewer.message(),
            "La cartella dei fax " + m_dir.path() + "/ non risponde: il fax sarà mostrato appena risponde.",
            10000);
        // The fax asked for during the stall does not show while the stall lasts.
        viewer.LoadFile(other);
        QVERIFY(!viewer.isShowingDocument());
    }
    // When `share` goes out of scope the stall ends. The viewer ends on the later fax, other.pdf,
    // with its line cleared.
    QTRY_VERIFY(viewer.isShowingDocument() && !viewer.isDrawing());
    QCOMPARE(viewer.path(), other);
    QCOMPARE(viewer.pageCount(), 1);
    QCOMPARE(viewer.message(), QString());
}

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
