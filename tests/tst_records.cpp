// Record files: round trips, refused names, failed writes and the purge, on real folders.
#include "files/FileFaults.h"
#include "records/ChangeNotices.h"
#include "records/Folders.h"
#include "records/RecordFiles.h"
#include "records/RecordMerge.h"
#include "records/RecordReaders.h"
#include "records/Repository.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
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
    void purgeRemovesOldTemporaryFiles_data();
    void purgeRemovesOldTemporaryFiles();
    void mergeRule_data();
    void mergeRule();
    void mergedSaveStoresOrAsks_data();
    void mergedSaveStoresOrAsks();
    void mergedSaveOverOddEntries_data();
    void mergedSaveOverOddEntries();
    void mergedSaveRacingAnotherDesktop_data();
    void mergedSaveRacingAnotherDesktop();
    void cachedOldTextIsReadAgain_data();
    void cachedOldTextIsReadAgain();
    void longestNameSavesEveryTime();
    void readAllKeepsTheOrder_data();
    void readAllKeepsTheOrder();
    void noticesOfOtherDesktops();
    void noticesPrunedByTheFolderClock_data();
    void noticesPrunedByTheFolderClock();
    void hostileNoticesFolder_data();
    void hostileNoticesFolder();
    void noticesMissedAfterAGap_data();
    void noticesMissedAfterAGap();
    void noticesWaitATickWhereReadsMayBeStale();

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

void TestRecords::purgeRemovesOldTemporaryFiles_data()
{
    // Times in seconds from this desktop's clock: the database folder's (the share's latest change,
    // stamped by the share's own clock) and the temporary file's.
    QTest::addColumn<int>("folderTime");
    QTest::addColumn<int>("temporaryTime");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left two minutes ago") << 0 << -120 << true;
    QTest::newRow("being written") << 0 << 0 << false;
    QTest::newRow("being written, share's clock ten minutes behind ours") << -600 << -600 << false;
    QTest::newRow("left behind, share's clock ten minutes behind ours") << -600 << -720 << true;
    QTest::newRow("being written, share's clock ten minutes ahead") << 600 << 600 << false;
    QTest::newRow("left behind, share's clock ten minutes ahead") << 600 << 480 << true;
}

void TestRecords::purgeRemovesOldTemporaryFiles()
{
    // What a killed program leaves of a save: a hidden temporary file that no record can be named.
    QFETCH(int, folderTime);
    QFETCH(int, temporaryTime);
    QFETCH(bool, removed);
    touch(m_repo->filePath("kept.pdf"));
    const QString temporary = db(".ventrola-abcd1234.tmp");
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto &[path, time] : {std::pair {temporary, temporaryTime}, std::pair {db(".other.pdf.rsx"), -3600}}) {
        touch(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(now.addSecs(time), QFileDevice::FileModificationTime));
    }
    // Last, as every file made in the folder moves its time.
    const timespec folder {now.addSecs(folderTime).toSecsSinceEpoch(), 0};
    const timespec times[2] = {folder, folder};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_db->path()).constData(), times, 0), 0);
    QVERIFY(PurgeRecords());
    QCOMPARE(!QFileInfo::exists(temporary), removed);
    // A hidden file of someone else's stays, however old.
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

void TestRecords::mergeRule_data()
{
    // Fields in key-string order: note, sender, recipient.
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QStringList>("theirs");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QList<int>>("conflicts");
    const QStringList start {"nota", "Comune", "Ufficio"};
    QTest::newRow("nobody changed anything") << start << start << start << start << QList<int> {};
    QTest::newRow("only I changed the sender")
        << start << QStringList {"nota", "Banca", "Ufficio"} << start << QStringList {"nota", "Banca", "Ufficio"}
        << QList<int> {};
    QTest::newRow("only the other desktop changed the note")
        << start << start << QStringList {"nota nuova", "Comune", "Ufficio"}
        << QStringList {"nota nuova", "Comune", "Ufficio"} << QList<int> {};
    QTest::newRow("a stale row: I changed the sender, the other the note")
        << start << QStringList {"nota", "Banca", "Ufficio"} << QStringList {"nota nuova", "Comune", "Ufficio"}
        << QStringList {"nota nuova", "Banca", "Ufficio"} << QList<int> {};
    QTest::newRow("both changed the sender alike")
        << start << QStringList {"nota", "Banca", "Ufficio"} << QStringList {"nota", "Banca", "Ufficio"}
        << QStringList {"nota", "Banca", "Ufficio"} << QList<int> {};
    QTest::newRow("both changed the sender differently")
        << start << QStringList {"nota", "Banca", "Ufficio"} << QStringList {"nota", "Posta", "Ufficio"}
        << QStringList {"nota", "Banca", "Ufficio"} << QList<int> {1};
    QTest::newRow("both changed every field differently")
        << start << QStringList {"a", "b", "c"} << QStringList {"x", "y", "z"} << QStringList {"a", "b", "c"}
        << QList<int> {0, 1, 2};
    QTest::newRow("I emptied a field the other left")
        << start << QStringList {"", "Comune", "Ufficio"} << start << QStringList {"", "Comune", "Ufficio"}
        << QList<int> {};
    QTest::newRow("the other emptied a field I left")
        << start << start << QStringList {"nota", "", "Ufficio"} << QStringList {"nota", "", "Ufficio"}
        << QList<int> {};
    QTest::newRow("I emptied a field the other changed")
        << start << QStringList {"nota", "", "Ufficio"} << QStringList {"nota", "Posta", "Ufficio"}
        << QStringList {"nota", "", "Ufficio"} << QList<int> {1};
    QTest::newRow("a new fax, each desktop filled other fields")
        << QStringList {"", "", ""} << QStringList {"", "Comune", ""} << QStringList {"urgente", "", "Ufficio"}
        << QStringList {"urgente", "Comune", "Ufficio"} << QList<int> {};
    QTest::newRow("a short record of an older program")
        << QStringList {} << QStringList {"", "Comune", ""} << QStringList {"nota"}
        << QStringList {"nota", "Comune", ""} << QList<int> {};
}

void TestRecords::mergeRule()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, mine);
    QFETCH(QStringList, theirs);
    QFETCH(QStringList, stored);
    QFETCH(QList<int>, conflicts);
    const RecordMerge::Result result = RecordMerge::merge(base, mine, theirs);
    QCOMPARE(result.merged, stored);
    QCOMPARE(result.conflicts, conflicts);
}

void TestRecords::mergedSaveStoresOrAsks_data()
{
    // The record on disk at the moment of saving (null: none), and what the save leaves there.
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QString>("expectedKeys");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("no record yet") << QByteArray() << "nota|Banca|Ufficio" << false;
    QTest::newRow("as the dialog began") << recordContents("nota|Comune|Ufficio") << "nota|Banca|Ufficio" << false;
    QTest::newRow("another desktop changed the note")
        << recordContents("nota nuova|Comune|Ufficio") << "nota nuova|Banca|Ufficio" << false;
    QTest::newRow("another desktop changed the sender")
        << recordContents("nota|Posta|Ufficio") << "nota|Posta|Ufficio" << true;
    QTest::newRow("a foreign file") << QByteArray("not a record") << "||" << false;
}

void TestRecords::mergedSaveStoresOrAsks()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, expectedKeys);
    QFETCH(bool, conflict);
    touch(m_repo->filePath("a.pdf"));
    if (!onDisk.isNull())
        QVERIFY(TestSupport::writeFile(db("a.pdf.rsx"), onDisk));
    const MergedSave save
        = SaveRecordMerged("a.pdf", {"nota", "Comune", "Ufficio"}, {"nota", "Banca", "Ufficio"});
    QCOMPARE(save.outcome, conflict ? MergedSave::Conflict : MergedSave::Saved);
    if (conflict) {
        // Nothing is written over what the user has not seen.
        QCOMPARE(TestSupport::readFile(db("a.pdf.rsx")), onDisk);
        QCOMPARE(save.merge.conflicts, QList<int> {1});
        QCOMPARE(save.theirs, (QStringList {"nota", "Posta", "Ufficio"}));
    } else {
        // A foreign file says nothing about the fax: what the user has, stands.
        const QString keys = onDisk == "not a record" ? QStringLiteral("nota|Banca|Ufficio") : expectedKeys;
        QCOMPARE(keysFromContents(TestSupport::readFile(db("a.pdf.rsx"))), keys);
    }
    QCOMPARE(QDir(m_db->path()).entryList(QDir::Files | QDir::Hidden), QStringList {"a.pdf.rsx"});
}

namespace {

// Another desktop saves the same record at one moment of this desktop's save: when the save opens
// the record for the `open`-th time, either before that open or while it reads.
class AnotherDesktop final : public FileFaults::Injector
{
public:
    AnotherDesktop(QByteArray record, int open, bool whileReading, QByteArray contents)
        : m_record(std::move(record)), m_open(open), m_whileReading(whileReading), m_contents(std::move(contents))
    {
    }
    int fail(FileFaults::Step step, const QByteArray &path) override
    {
        if (path != m_record || m_done)
            return 0;
        if (step == FileFaults::Step::Open)
            ++m_opens;
        if (m_opens == m_open && (step == FileFaults::Step::Read) == m_whileReading) {
            m_done = true;
            const QByteArray beside = m_record + ".other";
            if (!TestSupport::writeFile(QFile::decodeName(beside), m_contents)
                || std::rename(beside.constData(), m_record.constData()) != 0)
                qFatal("the other desktop could not save");
        }
        return 0;
    }
    bool done() const { return m_done; }

private:
    QByteArray m_record;
    int m_open;
    bool m_whileReading;
    QByteArray m_contents;
    int m_opens = 0;
    bool m_done = false;
};

} // namespace

void TestRecords::mergedSaveRacingAnotherDesktop_data()
{
    // The first open is the save's look at the record; the second its last look just before the rename.
    QTest::addColumn<int>("open");
    QTest::addColumn<bool>("whileReading");
    QTest::newRow("before the first look") << 1 << false;
    QTest::newRow("before the last look") << 2 << false;
    // The last look still reads the old file; the rename then swaps in ours over theirs.
    QTest::newRow("during the last look") << 2 << true;
}

void TestRecords::mergedSaveRacingAnotherDesktop()
{
    QFETCH(int, open);
    QFETCH(bool, whileReading);
    touch(m_repo->filePath("a.pdf"));
    QVERIFY(TestSupport::writeFile(db("a.pdf.rsx"), recordContents("nota|Comune|Ufficio")));
    AnotherDesktop other(QFile::encodeName(db("a.pdf.rsx")), open, whileReading,
        recordContents("nota dell'altra postazione|Comune|Ufficio"));
    FileFaults::install(&other);
    const MergedSave save
        = SaveRecordMerged("a.pdf", {"nota", "Comune", "Ufficio"}, {"nota", "Banca", "Ufficio"});
    FileFaults::install(nullptr);
    QVERIFY(other.done());
    QCOMPARE(save.outcome, MergedSave::Saved);
    QCOMPARE(keysFromContents(TestSupport::readFile(db("a.pdf.rsx"))),
        QStringLiteral("nota dell'altra postazione|Banca|Ufficio"));
    QCOMPARE(QDir(m_db->path()).entryList(QDir::Files | QDir::Hidden), QStringList {"a.pdf.rsx"});
}

namespace {

// An SMB client: the first read of one record hands back the text it had before another desktop's
// rename, as the client's cache does for a moment after it.
class CachingClient final : public FileFaults::Injector
{
public:
    CachingClient(QByteArray record, QByteArray oldText) : m_record(std::move(record)), m_oldText(std::move(oldText)) { }
    int fail(FileFaults::Step, const QByteArray &) override { return 0; }
    std::optional<QByteArray> cachedText(const QByteArray &path) override
    {
        if (path != m_record)
            return std::nullopt;
        return m_reads++ == 0 ? std::optional<QByteArray>(m_oldText) : std::nullopt;
    }
    int staleWindowMs() override { return 300; }
    int reads() const { return m_reads; }

private:
    QByteArray m_record;
    QByteArray m_oldText;
    std::atomic<int> m_reads = 0;
};

} // namespace

void TestRecords::cachedOldTextIsReadAgain_data()
{
    // How many faxes the list has (a few are read one after another, many by several readers), and
    // how long ago the record was rewritten.
    QTest::addColumn<int>("faxes");
    QTest::addColumn<int>("rewrittenSecondsAgo");
    QTest::addColumn<bool>("readAgain");
    QTest::newRow("a few faxes, rewritten just now") << 3 << 0 << true;
    QTest::newRow("many faxes, rewritten just now") << 600 << 0 << true;
    QTest::newRow("rewritten an hour ago") << 3 << 3600 << false;
}

void TestRecords::cachedOldTextIsReadAgain()
{
    QFETCH(int, faxes);
    QFETCH(int, rewrittenSecondsAgo);
    QFETCH(bool, readAgain);
    QStringList names;
    for (int i = 0; i < faxes; ++i) {
        names.append(QStringLiteral("fax-%1.pdf").arg(i));
        QVERIFY(TestSupport::writeFile(db(names.last() + ".rsx"), recordContents(QStringLiteral("n%1|s|r").arg(i))));
    }
    const QString changed = names.at(faxes / 2);
    QVERIFY(TestSupport::writeFile(db(changed + ".rsx"), recordContents("nota nuova|s|r")));
    {
        QFile file(db(changed + ".rsx"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTime().addSecs(-rewrittenSecondsAgo), QFileDevice::FileModificationTime));
    }
    CachingClient client(QFile::encodeName(db(changed + ".rsx")), recordContents("nota vecchia|s|r"));
    FileFaults::install(&client);
    QStringList shown;
    RecordReaders::readAll(names, [&](qsizetype index, const QStringList &fields) {
        if (names.at(index) == changed)
            shown = fields;
    });
    FileFaults::install(nullptr);
    QCOMPARE(shown.value(0), readAgain ? QStringLiteral("nota nuova") : QStringLiteral("nota vecchia"));
    QCOMPARE(client.reads(), readAgain ? 2 : 1);
}

void TestRecords::mergedSaveOverOddEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("saved");
    QTest::newRow("a link that leads nowhere") << "dangling link" << true;
    QTest::newRow("a link to a file outside") << "outside link" << true;
    QTest::newRow("a FIFO") << "fifo" << true;
    QTest::newRow("a folder") << "folder" << false;
}

void TestRecords::mergedSaveOverOddEntries()
{
    // What stands where the record should be is replaced itself, never written through, and a folder is
    // left alone; no temporary file stays behind either way.
    QFETCH(QString, kind);
    QFETCH(bool, saved);
    touch(m_repo->filePath("a.pdf"));
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath("private.txt");
    QVERIFY(TestSupport::writeFile(outsideFile, "not yours"));
    const QByteArray at = QFile::encodeName(db("a.pdf.rsx"));
    if (kind == "dangling link")
        QCOMPARE(::symlink(QFile::encodeName(outside.filePath("created")).constData(), at.constData()), 0);
    else if (kind == "outside link")
        QCOMPARE(::symlink(QFile::encodeName(outsideFile).constData(), at.constData()), 0);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(at.constData(), 0644), 0);
    else
        QVERIFY(QDir().mkdir(db("a.pdf.rsx")));
    const MergedSave save = SaveRecordMerged("a.pdf", {"", "", ""}, {"nota", "Banca", "Ufficio"});
    QCOMPARE(save.outcome, saved ? MergedSave::Saved : MergedSave::Failed);
    QCOMPARE(QFileInfo(db("a.pdf.rsx")).isDir(), !saved);
    if (saved)
        QCOMPARE(LoadRecord("a.pdf"), (QStringList {"nota", "Banca", "Ufficio"}));
    QCOMPARE(TestSupport::readFile(outsideFile), QByteArray("not yours"));
    QVERIFY(!QFileInfo::exists(outside.filePath("created")));
    // The notices folder holds the save's notice, where there was a save.
    QCOMPARE(QDir(m_db->path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
        saved ? QStringList({".changes", "a.pdf.rsx"}) : QStringList {"a.pdf.rsx"});
}

namespace {

const QByteArray kDesktopA = QByteArray(32, 'a');
const QByteArray kDesktopB = QByteArray(32, 'b');

// Desktop `desktop` looks at the notices as a tick does, wanting every fax.
ChangeNotices::Look lookAs(
    const QByteArray &desktop, const ChangeNotices::State &before = {}, qint64 now = ChangeNotices::clockNs())
{
    return ChangeNotices::look(DatabasePath, desktop, before, now, [](const QString &) { return true; });
}

QStringList updatedNames(const ChangeNotices::Look &look)
{
    QStringList names;
    for (const ChangeNotices::Update &update : look.updates)
        names.append(update.name);
    names.sort();
    return names;
}

void setModified(const QString &path, qint64 secondsSinceEpoch, int flags = 0)
{
    const timespec time {secondsSinceEpoch, 0};
    const timespec times[2] = {time, time};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, flags), 0);
}

} // namespace

void TestRecords::noticesOfOtherDesktops()
{
    // A saves two faxes (one of them twice, once through the merged save); B is told of each fax once,
    // with its record as it now is, and not again at its next look; A ignores its own notices.
    for (const char *fax : {"uno.pdf", "due.pdf", "tre.pdf"})
        touch(m_repo->filePath(fax));
    DesktopId = kDesktopA;
    QVERIFY(SaveRecord("uno.pdf", "nota|Mittente|Destinatario"));
    QVERIFY(SaveRecord("due.pdf", "prima||"));
    QCOMPARE(
        SaveRecordMerged("due.pdf", {"prima", "", ""}, {"seconda", "Comune", ""}).outcome, MergedSave::Saved);
    // Another desktop's saves never name the same notice file, whatever its clock.
    QCOMPARE(QDir(db(".changes")).entryList(QDir::Files).size(), 3);

    const ChangeNotices::Look seenByB = lookAs(kDesktopB);
    QCOMPARE(seenByB.error, 0);
    QVERIFY(seenByB.complete);
    QVERIFY(!seenByB.missed);
    QCOMPARE(updatedNames(seenByB), (QStringList {"due.pdf", "uno.pdf"}));
    for (const ChangeNotices::Update &update : seenByB.updates)
        QCOMPARE(update.fields, LoadRecord(update.name));
    QCOMPARE(lookAs(kDesktopB, seenByB.state).updates.size(), 0);
    QCOMPARE(lookAs(kDesktopA).updates.size(), 0);

    // Only faxes the tick wants have their records read; a later save is a new notice.
    QVERIFY(SaveRecord("tre.pdf", "t||"));
    const ChangeNotices::Look onlyUno = ChangeNotices::look(DatabasePath, kDesktopB, seenByB.state,
        ChangeNotices::clockNs(), [](const QString &name) { return name == u"uno.pdf"; });
    QCOMPARE(onlyUno.updates.size(), 0);
    QVERIFY(SaveRecord("uno.pdf", "nuova|Mittente|Destinatario"));
    const ChangeNotices::Look again = lookAs(kDesktopB, onlyUno.state);
    QCOMPARE(updatedNames(again), QStringList {"uno.pdf"});
    QCOMPARE(again.updates.first().fields, (QStringList {"nuova", "Mittente", "Destinatario"}));
}

void TestRecords::noticesPrunedByTheFolderClock_data()
{
    // Times in seconds from now: the folder's own time, which the share stamps, and the file's. The
    // desktop's clock plays no part.
    QTest::addColumn<int>("folderTime");
    QTest::addColumn<int>("fileTime");
    QTest::addColumn<bool>("removed");
    QTest::newRow("a minute old") << 0 << -60 << false;
    QTest::newRow("ten minutes old") << 0 << -600 << true;
    QTest::newRow("old by this desktop's clock, fresh by the folder's") << -3600 << -3660 << false;
    QTest::newRow("fresh by this desktop's clock, old by the folder's") << 3600 << 0 << true;
}

void TestRecords::noticesPrunedByTheFolderClock()
{
    QFETCH(int, folderTime);
    QFETCH(int, fileTime);
    QFETCH(bool, removed);
    touch(m_repo->filePath("a.pdf"));
    DesktopId = kDesktopA;
    QVERIFY(SaveRecord("a.pdf", "n|s|r"));
    const QString notice = QDir(db(".changes")).entryInfoList(QDir::Files).value(0).filePath();
    QVERIFY(!notice.isEmpty());
    // A notice half written by a program that was killed goes the same way.
    const QString temporary = db(".changes/.ventrola-abcd1234.tmp");
    touch(temporary);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    setModified(notice, now + fileTime);
    setModified(temporary, now + fileTime);
    setModified(db(".changes"), now + folderTime);

    const ChangeNotices::Look look = lookAs(kDesktopB);
    QCOMPARE(!QFileInfo::exists(notice), removed);
    QCOMPARE(!QFileInfo::exists(temporary), removed);
    QVERIFY(!look.state.seen.contains(QFileInfo(notice).fileName().toLatin1()) || !removed);
    // Another desktop that deleted it first makes no difference.
    const ChangeNotices::Look later = lookAs(kDesktopA);
    QCOMPARE(later.error, 0);
}

void TestRecords::hostileNoticesFolder_data()
{
    // What stands in the notices folder's place or in it; the save of a.pdf always succeeds, and what B
    // then learns of it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("learned");
    QTest::newRow("a link instead of the folder") << "link" << QStringList {};
    QTest::newRow("a file instead of the folder") << "file" << QStringList {};
    QTest::newRow("a huge notice") << "huge" << QStringList {"a.pdf"};
    QTest::newRow("a FIFO, a folder and links named like notices") << "odd entries" << QStringList {"a.pdf"};
    QTest::newRow("notices holding garbage") << "garbage" << QStringList {"a.pdf"};
    QTest::newRow("more entries than a look lists") << "crowded" << QStringList {"a.pdf"};
}

void TestRecords::hostileNoticesFolder()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, learned);
    touch(m_repo->filePath("a.pdf"));
    touch(m_repo->filePath("b.pdf"));
    QTemporaryDir elsewhere;
    const QString folder = db(".changes");
    const QString notice = folder + u'/' + QString::fromLatin1(kDesktopA) + QStringLiteral("-");
    // A notice of b.pdf that A could have written, to be led to through a link.
    QVERIFY(
        TestSupport::writeFile(elsewhere.filePath("note"), ChangeNotices::noticeText(kDesktopA, "b.pdf")));
    if (kind == "link") {
        QVERIFY(QFile::link(elsewhere.path(), folder));
    } else if (kind == "file") {
        touch(folder);
    } else {
        QVERIFY(QDir().mkdir(folder));
    }
    if (kind == "huge") {
        QFile huge(notice + "900");
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(3LL * 1024 * 1024 * 1024));
    } else if (kind == "odd entries") {
        QCOMPARE(::mkfifo(QFile::encodeName(notice + "901").constData(), 0644), 0);
        QVERIFY(QDir().mkdir(notice + "902"));
        QVERIFY(QFile::link(elsewhere.filePath("note"), notice + "903"));
        QVERIFY(QFile::link(elsewhere.filePath("missing"), notice + "904"));
    } else if (kind == "garbage") {
        const QByteArray garbage[] = {"", "\n\n\n", QByteArray(600, 'x'), kDesktopB + "\nb.pdf",
            kDesktopA + "\n../b.pdf", kDesktopA + "\n", kDesktopA.toUpper() + "\nb.pdf",
            QByteArray("\0\xff\xfe", 3), kDesktopA + QByteArray("\nb.pdf\0x", 8)};
        int count = 900;
        for (const QByteArray &text : garbage)
            QVERIFY(TestSupport::writeFile(notice + QString::number(count++), text));
    } else if (kind == "crowded") {
        for (int i = 0; i < 50'001; ++i)
            touchBytes(folder, "x" + QByteArray::number(i));
    }

    DesktopId = kDesktopA;
    QVERIFY(SaveRecord("a.pdf", "n|s|r"));
    QCOMPARE(LoadRecord("a.pdf"), (QStringList {"n", "s", "r"}));
    const ChangeNotices::Look look = lookAs(kDesktopB);
    QCOMPARE(look.error, 0);
    // Where a look stops at its bound, whether it met the notice depends on the folder's order.
    if (kind != "crowded" || !look.updates.isEmpty())
        QCOMPARE(updatedNames(look), learned);
    QCOMPARE(look.complete, kind != "crowded");
    // Nothing was written through the link, and what the link leads to was not read as a notice.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList {"note"});
    // Nothing odd is taken for an old notice and deleted.
    if (kind == "odd entries") {
        for (const char *suffix : {"901", "902", "903", "904"})
            QVERIFY(QFileInfo(notice + suffix).exists() || QFileInfo(notice + suffix).isSymLink());
    }
}

void TestRecords::noticesMissedAfterAGap_data()
{
    // When the desktop last knew of every save, in seconds before this look (none: never), and whether
    // the database folder answers.
    QTest::addColumn<int>("lookedAgo");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("missed");
    QTest::newRow("looked at a tick ago") << 2 << true << false;
    QTest::newRow("looked at a minute ago") << 60 << true << false;
    QTest::newRow("away for three minutes") << 180 << true << true;
    QTest::newRow("away for an hour") << 3600 << true << true;
    QTest::newRow("never looked") << -1 << true << false;
    QTest::newRow("away for an hour, and still away") << 3600 << false << false;
}

void TestRecords::noticesMissedAfterAGap()
{
    QFETCH(int, lookedAgo);
    QFETCH(bool, reachable);
    QFETCH(bool, missed);
    touch(m_repo->filePath("a.pdf"));
    DesktopId = kDesktopA;
    QVERIFY(SaveRecord("a.pdf", "n|s|r"));
    if (!reachable)
        DatabasePath = m_db->filePath("gone/");
    const qint64 now = ChangeNotices::clockNs();
    ChangeNotices::State before;
    before.lookedAtNs = lookedAgo < 0 ? 0 : now - qint64(lookedAgo) * 1'000'000'000;
    const ChangeNotices::Look look = lookAs(kDesktopB, before, now);
    QCOMPARE(look.missed, missed);
    QCOMPARE(look.error != 0, !reachable);
    // A look that could not list the folder knows no more than before.
    QCOMPARE(look.state.lookedAtNs, reachable ? now : before.lookedAtNs);
    QCOMPARE(look.updates.size(), reachable ? 1 : 0);
}

void TestRecords::noticesWaitATickWhereReadsMayBeStale()
{
    // On SMB a record read just after another desktop replaced it may still be the old one: a notice is
    // read at the look after the one that first lists it.
    struct SmbClient final : FileFaults::Injector
    {
        int fail(FileFaults::Step, const QByteArray &) override { return 0; }
        int staleWindowMs() override { return 1500; }
    } client;
    touch(m_repo->filePath("a.pdf"));
    DesktopId = kDesktopA;
    QVERIFY(SaveRecord("a.pdf", "n|s|r"));
    FileFaults::install(&client);
    const ChangeNotices::Look first = lookAs(kDesktopB);
    const ChangeNotices::Look second = lookAs(kDesktopB, first.state);
    FileFaults::install(nullptr);
    QCOMPARE(first.updates.size(), 0);
    QCOMPARE(updatedNames(second), QStringList {"a.pdf"});
    QCOMPARE(second.state.waiting.size(), 0);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
