// The PDF viewer: documents from memory, a short line when a file cannot be shown, and a file that
// becomes readable later appearing by itself.
#include "demo/SamplePdf.h"
#include "support/TestSupport.h"
#include "widgets/PdfViewer.h"

#include <QTemporaryDir>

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

private:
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
    QTRY_VERIFY(viewer.isShowingDocument());
    QCOMPARE(viewer.pageCount(), 3);
    viewer.LoadFile(one);
    QTRY_VERIFY(viewer.isShowingDocument());
    QCOMPARE(viewer.pageCount(), 1);
    QCOMPARE(viewer.message(), QString());
    // The file is not held open: it can be replaced and removed while shown.
    QVERIFY(QFile::remove(one));
}

void TestViewer::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("half written") << SamplePdf::make(2).left(300) << true;
    QTest::newRow("not a PDF") << QByteArray("hello") << true;
}

void TestViewer::unreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    const QString path = m_dir.filePath(QStringLiteral("bad-%1.pdf").arg(QTest::currentDataTag()));
    if (exists)
        QVERIFY(TestSupport::writeFile(path, content));
    PdfViewer viewer;
    viewer.show();
    viewer.LoadFile(path);
    QTRY_VERIFY(!viewer.message().isEmpty());
    QVERIFY(!viewer.isShowingDocument());
}

void TestViewer::fileCompletedLaterIsShown()
{
    const QString path = m_dir.filePath("slow.pdf");
    const QByteArray pdf = SamplePdf::make(2);
    QVERIFY(TestSupport::writeFile(path, pdf.left(pdf.size() / 2)));
    PdfViewer viewer;
    viewer.show();
    viewer.LoadFile(path);
    QTRY_VERIFY(!viewer.message().isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(pdf.mid(pdf.size() / 2));
    file.close();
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
    QVERIFY(
        ::rename(QFile::encodeName(dir.filePath("fax.tmp")).constData(), QFile::encodeName(path).constData())
        == 0);
    QTRY_COMPARE_WITH_TIMEOUT(viewer.pageCount(), 2, 5000);
    QVERIFY(viewer.isShowingDocument());
}

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
