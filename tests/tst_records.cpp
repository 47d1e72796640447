// Record files: round trips, refused names, failed writes and the purge, on real folders.
#include "records/Folders.h"
#include "records/RecordFiles.h"
#include "records/RecordReaders.h"
#include "records/Repository.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <thread>

using namespace Module1;

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void foreignContentReadsEmpty_data();
    void foreignContentReadsEmpty();
    void missingRecordIsLeftBehindEmpty();
    void saveReplacesWholeRecord();
    void refusedNames_data();
    void refusedNames();
    void failedWriteKeepsPreviousRecord();
    void purge();
    void purgeKeepsEverythingWhenRepositoryUnreadable_data();
    void purgeKeepsEverythingWhenRepositoryUnreadable();
    void saveForFaxThatLeft();
    void shareThatDropsOut_data();
    void shareThatDropsOut();
    void twoPurgesAtOnce();
    void purgeRemovesOldTemporaryFiles();
    void longestNameSavesEveryTime();
    void readAllKeepsTheOrder_data();
    void readAllKeepsTheOrder();

private:
    QString db(const QString &name) const { return m_db->filePath(name); }
    void touch(const QString &path) { QVERIFY(TestSupport::writeFile(path, "x")); }
    // For names that are not UTF-8, which QFile cannot spell.
    static void touchBytes(const QString &folder, const QByteArray &name)
    {
        const int fd = ::open((QFile::encodeName(folder) + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    static bool existsBytes(const QString &folder, const QByteArray &name)
    {
        return ::access((QFile::encodeName(folder) + '/' + name).constData(), F_OK) == 0;
    }

    std::unique_ptr<QTemporaryDir> m_db;
    std::unique_ptr<QTemporaryDir> m_repo;
};

void TestRecords::init()
{
    RepositoryLoaded.reset();
    m_db = std::make_unique<QTemporaryDir>();
    m_repo = std::make_unique<QTemporaryDir>();
    DatabasePath = m_db->path() + u'/';
    RepositoryPath = m_repo->path() + u'/';
}

void TestRecords::roundTrip_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("three fields") << QStringLiteral("nota|Comune|Ufficio")
                                  << QStringList {"nota", "Comune", "Ufficio"};
    QTest::newRow("all empty") << QStringLiteral("||") << QStringList {"", "", ""};
    QTest::newRow("empty key string") << QString() << QStringList {};
    QTest::newRow("line breaks") << QStringLiteral("riga 1\r\nriga 2\nriga 3\r|a|b")
                                 << QStringList {"riga 1\r\nriga 2\nriga 3\r", "a", "b"};
    QTest::newRow("any text") << QStringLiteral("Però — 東京 😀\t\"{}\\|Ünïcode|\u0001")
                              << QStringList {"Però — 東京 😀\t\"{}\\", "Ünïcode", "\u0001"};
    QTest::newRow("four fields") << QStringLiteral("a|b|c|d") << QStringList {"a", "b", "c", "d"};
    QTest::newRow("two fields") << QStringLiteral("a|b") << QStringList {"a", "b"};
}

void TestRecords::roundTrip()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, fields);
    touch(m_repo->filePath("A.pdf"));
    QVERIFY(SaveRecord("A.pdf", keys));
    QVERIFY(QFileInfo::exists(db("A.pdf.rsx")));
    QCOMPARE(LoadRecord("A.pdf"), fields);
}

void TestRecords::foreignContentReadsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("hello|world|!");
    QTest::newRow("binary") << QByteArray("\0\xff\xfe{\"keys\"", 11);
    QTest::newRow("other JSON") << QByteArray("{\"other\": \"a|b|c\"}");
    QTest::newRow("keys not a string") << QByteArray("{\"keys\": 5}");
    QTest::newRow("JSON array") << QByteArray("[\"a|b|c\"]");
    QTest::newRow("truncated") << QByteArray("{\"keys\": \"a|b");
}

void TestRecords::foreignContentReadsEmpty()
{
    QFETCH(QByteArray, content);
    touch(m_repo->filePath("A.pdf"));
    QVERIFY(TestSupport::writeFile(db("A.pdf.rsx"), content));
    QCOMPARE(LoadRecord("A.pdf"), QStringList());
    QCOMPARE(TestSupport::readFile(db("A.pdf.rsx")), content);
    QVERIFY(SaveRecord("A.pdf", "n|s|r"));
    QCOMPARE(LoadRecord("A.pdf"), (QStringList {"n", "s", "r"}));
}

void TestRecords::missingRecordIsLeftBehindEmpty()
{
    QCOMPARE(LoadRecord("X.PDF"), QStringList());
    QVERIFY(QFileInfo(db("X.PDF.rsx")).isFile());
    QCOMPARE(QFileInfo(db("X.PDF.rsx")).size(), 0);
    QCOMPARE(LoadRecord("X.PDF"), QStringList());
}

void TestRecords::saveReplacesWholeRecord()
{
    touch(m_repo->filePath("A.pdf"));
    QVERIFY(SaveRecord("A.pdf", QString(5000, u'x') + "|long|record"));
    QVERIFY(SaveRecord("A.pdf", "n|s|r"));
    QCOMPARE(LoadRecord("A.pdf"), (QStringList {"n", "s", "r"}));
    QVERIFY(QFileInfo(db("A.pdf.rsx")).size() < 100);
}

void TestRecords::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("folder") << QStringLiteral("../escape.pdf");
    QTest::newRow("slash") << QStringLiteral("sub/a.pdf");
}

void TestRecords::refusedNames()
{
    QFETCH(QString, name);
    QVERIFY(!SaveRecord(name, "n|s|r"));
    QCOMPARE(LoadRecord(name), QStringList());
    QCOMPARE(
        QDir(m_db->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(m_db->path() + "/../escape.pdf.rsx"));
}

void TestRecords::failedWriteKeepsPreviousRecord()
{
    touch(m_repo->filePath("A.pdf"));
    QVERIFY(SaveRecord("A.pdf", "old|details|here"));
    {
        TestSupport::FileSizeLimit limit(1024);
        QVERIFY(!SaveRecord("A.pdf", QString(4000, u'n') + "|s|r"));
    }
    QCOMPARE(LoadRecord("A.pdf"), (QStringList {"old", "details", "here"}));

    DatabasePath = m_db->filePath("gone/");
    QVERIFY(!SaveRecord("A.pdf", "n|s|r"));
}

void TestRecords::purge()
{
    // Each database entry, and whether the purge keeps it. Names are bytes: "\xe8" is no UTF-8.
    const QList<QByteArray> repository = {"A.pdf", "X.PDF", "a.rsx.pdf", "notes.txt.rsx.src", "\xe8.pdf"};
    for (const QByteArray &name : repository)
        touchBytes(m_repo->path(), name);
    QVERIFY(QDir(m_repo->path()).mkdir("folder.pdf"));
    QVERIFY(QFile::link("A.pdf", m_repo->filePath("linked.pdf")));
    QVERIFY(QFile::link("nowhere.pdf", m_repo->filePath("dangling.pdf")));
    const QList<QPair<QByteArray, bool>> entries = {
        {"A.pdf.rsx", true},
        {"X.PDF.rsx", true},
        {"x.pdf.rsx", false},
        {"gone.pdf.rsx", false},
        {"a.rsx.pdf.rsx", true},
        {"a.pdf.rsx", false},
        {"folder.pdf.rsx", true},
        {"linked.pdf.rsx", true},
        {"dangling.pdf.rsx", false},
        {"\xe8.pdf.rsx", true},
        {"\xe9.pdf.rsx", false},
        {"notes.txt", true},
        {"b.pdf.RSX", true},
        {"c.rsx.bak", true},
        {".hidden.pdf.rsx", true},
    };
    for (const auto &entry : entries)
        touchBytes(m_db->path(), entry.first);
    QVERIFY(QDir(m_db->path()).mkdir("sub.pdf.rsx"));

    QVERIFY(PurgeRecords());
    for (const auto &entry : entries)
        QVERIFY2(existsBytes(m_db->path(), entry.first) == entry.second, entry.first.constData());
    QVERIFY(QFileInfo(db("sub.pdf.rsx")).isDir());
    for (const QByteArray &name : repository)
        QVERIFY(existsBytes(m_repo->path(), name));
}

void TestRecords::purgeKeepsEverythingWhenRepositoryUnreadable_data()
{
    QTest::addColumn<QString>("repository");
    QTest::newRow("missing") << QStringLiteral("missing/");
    QTest::newRow("a file") << QStringLiteral("file/");
}

void TestRecords::purgeKeepsEverythingWhenRepositoryUnreadable()
{
    QFETCH(QString, repository);
    QTemporaryDir elsewhere;
    touch(elsewhere.filePath("file"));
    RepositoryPath = elsewhere.filePath(repository);
    touch(db("A.pdf.rsx"));
    touch(db("B.pdf.rsx"));
    QVERIFY(SaveRecord("C.pdf", "n|s|r"));
    QCOMPARE(
        QDir(m_db->path()).entryList(QDir::Files), (QStringList {"A.pdf.rsx", "B.pdf.rsx", "C.pdf.rsx"}));
}

void TestRecords::saveForFaxThatLeft()
{
    // The record is written, then the purge of the same save removes it: still a success.
    touch(m_repo->filePath("other.pdf"));
    QVERIFY(SaveRecord("left.pdf", "n|s|r"));
    QVERIFY(!QFileInfo::exists(db("left.pdf.rsx")));
    // With no fax left at all the folder may be a share's empty mount point: nothing is deleted.
    QVERIFY(QFile::remove(m_repo->filePath("other.pdf")));
    QVERIFY(SaveRecord("left.pdf", "n|s|r"));
    QVERIFY(QFileInfo::exists(db("left.pdf.rsx")));
}

void TestRecords::shareThatDropsOut_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("emptied") << QStringLiteral("emptied");
    QTest::newRow("another folder in its place") << QStringLiteral("swapped");
    QTest::newRow("share unmounted") << QStringLiteral("unmounted");
}

void TestRecords::shareThatDropsOut()
{
    // The list was loaded from a folder of faxes; then the folder at that path is another one, or empty.
    QFETCH(QString, how);
    QTemporaryDir place;
    const QString repository = place.filePath("in");
    QVERIFY(QDir().mkdir(repository));
    RepositoryPath = repository + u'/';
    const QByteArray mountPoint = QFile::encodeName(repository);
    if (how == "unmounted" && ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("mounting a tmpfs is not allowed here; the swapped folder shows the same case");
    for (int i = 0; i < 20; ++i) {
        touch(RepositoryPath + QStringLiteral("fax-%1.pdf").arg(i));
        touch(db(QStringLiteral("fax-%1.pdf.rsx").arg(i)));
    }
    RepositoryLoaded = Repository::identify(RepositoryPath);

    if (how == "emptied") {
        for (int i = 0; i < 20; ++i)
            QVERIFY(QFile::remove(RepositoryPath + QStringLiteral("fax-%1.pdf").arg(i)));
    } else if (how == "swapped") {
        QVERIFY(QDir().rename(repository, place.filePath("away")));
        QVERIFY(QDir().mkdir(repository));
        touch(RepositoryPath + "stranger.pdf");
    } else {
        QCOMPARE(::umount2(mountPoint.constData(), MNT_DETACH), 0);
        touch(RepositoryPath + "stranger.pdf");
    }
    QVERIFY(SaveRecord("fax-1.pdf", "n|s|r"));
    QCOMPARE(QDir(m_db->path()).entryList(QDir::Files).size(), 20);

    // Once the list is loaded from the folder now there, purging works again.
    RepositoryLoaded = Repository::identify(RepositoryPath);
    if (how != "emptied") {
        QVERIFY(SaveRecord("stranger.pdf", "n|s|r"));
        QCOMPARE(QDir(m_db->path()).entryList(QDir::Files), QStringList {"stranger.pdf.rsx"});
    }
}

void TestRecords::twoPurgesAtOnce()
{
    // Two desktops saving at the same moment over one database: each purge finds records that the
    // other has just removed, and neither is a failure.
    touch(m_repo->filePath("kept.pdf"));
    for (int i = 0; i < 3000; ++i)
        touch(db(QStringLiteral("stale-%1.pdf.rsx").arg(i)));
    std::atomic<int> ready = 0;
    std::array<bool, 2> results {};
    auto purge = [&](bool *result) {
        ++ready;
        while (ready < 2) { }
        *result = PurgeRecords();
    };
    std::thread first(purge, &results[0]);
    std::thread second(purge, &results[1]);
    first.join();
    second.join();
    QVERIFY(results[0]);
    QVERIFY(results[1]);
    QCOMPARE(QDir(m_db->path()).entryList(QDir::Files), QStringList());
}

void TestRecords::purgeRemovesOldTemporaryFiles()
{
    // What a killed program leaves of a save: a hidden temporary file that no record can be named.
    touch(m_repo->filePath("kept.pdf"));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
    for (const char *name : {".ventrola-abcd1234.tmp", ".ventrola-wxyz9876.tmp", ".other.pdf.rsx"}) {
        touch(db(name));
        QFile file(db(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (QByteArray(name) != ".ventrola-wxyz9876.tmp")
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QVERIFY(PurgeRecords());
    QVERIFY(!QFileInfo::exists(db(".ventrola-abcd1234.tmp")));
    // One being written now, and a hidden file of someone else's, stay.
    QVERIFY(QFileInfo::exists(db(".ventrola-wxyz9876.tmp")));
    QVERIFY(QFileInfo::exists(db(".other.pdf.rsx")));
}

void TestRecords::longestNameSavesEveryTime()
{
    // 251 bytes leave room for ".rsx" within the file system's 255.
    const QString name = QString(120, u'\u00E8') + QStringLiteral("x.pdf") + QString(3, u'a');
    QCOMPARE(name.toUtf8().size(), 248);
    for (const QString &fax : {name, name + "bbb"}) {
        touch(m_repo->filePath(fax));
        QVERIFY(SaveRecord(fax, "n|s|r"));
        QVERIFY(SaveRecord(fax, "n2|s|r"));
        QCOMPARE(LoadRecord(fax), (QStringList {"n2", "s", "r"}));
    }
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"

void TestRecords::readAllKeepsTheOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("a few, read in line") << 10;
    QTest::newRow("more than the readers' window") << 10000;
}

void TestRecords::readAllKeepsTheOrder()
{
    // Every fourth record is missing and every seventh is no record of ours; the visitor sees each
    // name once, in order, with what LoadRecord gives for it.
    QFETCH(int, count);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names.append(QStringLiteral("fax-%1.pdf").arg(i));
        if (i % 4 == 3)
            continue;
        QVERIFY(TestSupport::writeFile(db(names.last() + ".rsx"),
            i % 7 == 6 ? QByteArray("[1,2]") : recordContents(QStringLiteral("n%1|s|r").arg(i))));
    }
    qsizetype expected = 0;
    RecordReaders::readAll(names, [&](qsizetype index, const QStringList &fields) {
        QCOMPARE(index, expected);
        const QStringList wanted = index % 4 == 3 || index % 7 == 6
            ? QStringList()
            : QStringList {QStringLiteral("n%1").arg(index), "s", "r"};
        QCOMPARE(fields, wanted);
        ++expected;
    });
    QCOMPARE(expected, qsizetype(count));
    QVERIFY(QFileInfo::exists(db("fax-3.pdf.rsx")));
}
