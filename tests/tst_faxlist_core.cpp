// The fax list without a window: what one load publishes, what it hands to the rows, and the watcher's
// decision for one tick.
#include "faxlist/FaxFiles.h"
#include "faxlist/FaxList.h"
#include "faxlist/FolderStamp.h"
#include "faxlist/SharedState.h"
#include "faxlist/Snapshot.h"
#include "files/FileName.h"
#include "faxlist/TickWalk.h"
#include "records/RecordFiles.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Module1;
using FaxList::TickAction;

// This registers TickAction with the meta-type system so that it can be a data column in
// tick_data.
Q_DECLARE_METATYPE(TickAction)

class TestFaxListCore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void invariants_data();
    void invariants();
    void rowsSeeTheFieldsAsRead();
    void tick_data();
    void tick();
    void folderStamp_data();
    void folderStamp();
    void folderStampOfARealFolder();
    void withoutThreads();
    void keptRows_data();
    void keptRows();

private:
    std::unique_ptr<QTemporaryDir> m_repo;
    std::unique_ptr<QTemporaryDir> m_db;
};

void TestFaxListCore::init()
{
    // These are the empty shared lists a load starts from: one empty name, one empty key and a
    // count of 0. No window is built in these tests.
    FileNames = QStringList {QString()};
    FileKeys = QStringList {QString()};
    FileCount = 0;
    m_repo = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<QTemporaryDir>();
    RepositoryPath = m_repo->path() + u'/';
    DatabasePath = m_db->path() + u'/';
}

// Expected pairs are compared after sorting. "=" is the placeholder pair: an empty name with an
// empty key.
void TestFaxListCore::invariants_data()
{
    // Files of the repository; records as "name=key string", a name alone for a fax without a record.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty folder") << QStringList() << QStringList() << QStringList {"="};
    QTest::newRow("other files only")
        << QStringList {"A.PDF", "A.Pdf", ".h.pdf", "n.txt"} << QStringList() << QStringList {"="};
    QTest::newRow("no record") << QStringList {"a.pdf"} << QStringList() << QStringList {"a.pdf=||"};
    QTest::newRow("three fields") << QStringList {"a.pdf"} << QStringList {"a.pdf=n|s|r"}
                                  << QStringList {"a.pdf=n|s|r"};
    QTest::newRow("two fields") << QStringList {"a.pdf"} << QStringList {"a.pdf=n|s"}
                                << QStringList {"a.pdf=n|s|"};
    QTest::newRow("four fields") << QStringList {"a.pdf"} << QStringList {"a.pdf=n|s|r|x"}
                                 << QStringList {"a.pdf=n|s|r"};
    QTest::newRow("empty key string")
        << QStringList {"a.pdf"} << QStringList {"a.pdf="} << QStringList {"a.pdf=||"};
    // "b.PDF" is left out and "xpdf" is kept. Sorted, "xpdf" comes after "c.pdf".
    QTest::newRow("mixed") << QStringList {"a.pdf", "xpdf", "b.PDF", "c.pdf"} << QStringList {"c.pdf=n||r"}
                           << QStringList {"a.pdf=||", "c.pdf=n||r", "xpdf=||"};
}

void TestFaxListCore::invariants()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, records);
    QFETCH(QStringList, expected);
    for (const QString &name : files)
        QVERIFY(TestSupport::writeFile(m_repo->filePath(name), "%PDF-1.4"));
    for (const QString &record : records) {
        const QString name = record.section(u'=', 0, 0);
        QVERIFY(
            TestSupport::writeFile(DatabasePath + name + ".rsx", recordContents(record.section(u'=', 1))));
    }
    // A stale list must not survive a load.
    FileNames = {"old.pdf"};
    FileKeys = {"o|l|d"};
    FileCount = 1;

    QStringList visited;
    // load calls the lambda once for each fax it lists, and publish then writes the lists it
    // returns into the shared FileNames, FileKeys and FileCount.
    FaxList::publish(
        FaxList::load([&visited](const QString &name, const QStringList &) { visited.append(name); }));

    QCOMPARE(FileNames.size(), FileKeys.size());
    QCOMPARE(FileCount, visited.size());
    // The published names must be the visited names in the same order. If nothing was listed, they
    // are the one-element placeholder.
    QCOMPARE(FileNames, visited.isEmpty() ? QStringList {QString()} : visited);
    QStringList pairs;
    for (qsizetype i = 0; i < FileNames.size(); ++i) {
        // Each real key has exactly two bars, so three fields, while the placeholder key has none.
        QCOMPARE(FileKeys.at(i).count(u'|'), FileNames.at(i).isEmpty() ? 0 : 2);
        pairs.append(FileNames.at(i) + u'=' + FileKeys.at(i));
    }
    pairs.sort();
    QCOMPARE(pairs, expected);
    // Every listed fax has a record file afterwards.
    for (const QString &name : std::as_const(visited))
        QVERIFY(QFileInfo::exists(DatabasePath + name + ".rsx"));

    // A tick's one walk counts what the load listed, and finds as new the first of them when the last
    // load listed nothing.
    const FaxFiles::Scan afterLoad = FaxFiles::scan(RepositoryPath, FileNames, FileCount);
    // With the lists just published, the scan counts the same files and reports no new name.
    QCOMPARE(afterLoad.count, FileCount);
    QCOMPARE(afterLoad.firstNew, QString());
    // Scanned against the placeholder and a count of 0, the first listed fax is reported as new.
    // For an empty folder, visited.value(0) is an empty string, so no new name is expected.
    const FaxFiles::Scan afterEmpty = FaxFiles::scan(RepositoryPath, {QString()}, 0);
    QCOMPARE(afterEmpty.count, FileCount);
    QCOMPARE(afterEmpty.firstNew, visited.value(0));
}

void TestFaxListCore::rowsSeeTheFieldsAsRead()
{
    QVERIFY(TestSupport::writeFile(m_repo->filePath("a.pdf"), "%PDF-1.4"));
    QVERIFY(TestSupport::writeFile(DatabasePath + "a.pdf.rsx", recordContents("n|s|r|x")));
    QList<QStringList> fields;
    // The callback gets the fields exactly as read, all four here, even though the stored key
    // keeps only three.
    FaxList::load([&fields](const QString &, const QStringList &read) { fields.append(read); });
    QCOMPARE(fields, (QList<QStringList> {{"n", "s", "r", "x"}}));
}

void TestFaxListCore::tick_data()
{
    // Expected actions: with a load done and no dialog open, a higher count than FileCount means
    // Arrival, a lower one, including 0, means Reload, and an equal one means Nothing. An open
    // dialog, or no load yet, always gives Nothing.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<bool>("dialogOpen");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<TickAction>("action");
    QTest::newRow("unchanged") << 5 << 5 << false << true << TickAction::Nothing;
    QTest::newRow("one more") << 6 << 5 << false << true << TickAction::Arrival;
    QTest::newRow("first fax") << 1 << 0 << false << true << TickAction::Arrival;
    QTest::newRow("one fewer") << 4 << 5 << false << true << TickAction::Reload;
    QTest::newRow("folder gone") << 0 << 5 << false << true << TickAction::Reload;
    QTest::newRow("dialog open") << 6 << 5 << true << true << TickAction::Nothing;
    QTest::newRow("dialog open, fewer") << 4 << 5 << true << true << TickAction::Nothing;
    QTest::newRow("before the first load") << 6 << 0 << false << false << TickAction::Nothing;
}

void TestFaxListCore::tick()
{
    QFETCH(int, count);
    QFETCH(int, fileCount);
    QFETCH(bool, dialogOpen);
    QFETCH(bool, loaded);
    QFETCH(TickAction, action);
    QCOMPARE(FaxList::tickAction(count, fileCount, dialogOpen, loaded), action);
}

void TestFaxListCore::folderStamp_data()
{
    // A walk started at 100 s on a folder last changed at 90 s, and the folder's stamp now.
    QTest::addColumn<bool>("walked");
    // All times are nanoseconds, with s equal to 10^9. unchangedSince is expected to be true only
    // in the first row: walked, still present, local, no fax-named link met, and both times still
    // 90 s.
    QTest::addColumn<long long>("modified");
    QTest::addColumn<long long>("changed");
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("links");
    QTest::addColumn<bool>("unchanged");
    const long long s = 1'000'000'000;
    QTest::newRow("unchanged") << true << 90 * s << 90 * s << true << true << false << true;
    QTest::newRow("a name added") << true << 101 * s << 101 * s << true << true << false << false;
    QTest::newRow("only the change time") << true << 90 * s << 102 * s << true << true << false << false;
    QTest::newRow("network, FUSE or coarse times") << true << 90 * s << 90 * s << false << true << false << false;
    QTest::newRow("folder gone") << true << 90 * s << 90 * s << true << false << false << false;
    QTest::newRow("never walked") << false << 90 * s << 90 * s << true << true << false << false;
    QTest::newRow("the walk met a fax-named link") << true << 90 * s << 90 * s << true << true << true << false;
}

void TestFaxListCore::folderStamp()
{
    QFETCH(bool, walked);
    QFETCH(long long, modified);
    QFETCH(long long, changed);
    QFETCH(bool, local);
    QFETCH(bool, present);
    QFETCH(bool, links);
    QFETCH(bool, unchanged);
    const long long s = 1'000'000'000;
    // This is the stamp taken when the walk started, with both times at 90 s.
    const FolderStamp::Stamp before {7, 42, 90 * s, 90 * s, local};
    std::optional<FolderStamp::Walk> walk;
    if (walked)
        walk = FolderStamp::Walk {before, 100 * s, links};
    std::optional<FolderStamp::Stamp> now;
    if (present)
        now = FolderStamp::Stamp {7, 42, modified, changed, local};
    QCOMPARE(FolderStamp::unchangedSince(walk, now), unchanged);

    // A change within the file system's clock tick before the walk leaves the stamp untrusted.
    const std::optional<FolderStamp::Walk> racy = FolderStamp::Walk {before, 90 * s + s / 2};
    // Here the walk began at 90.5 s, only half a second after the change at 90 s. So even an
    // identical stamp must not count as unchanged.
    QVERIFY(!FolderStamp::unchangedSince(racy, before));
}

void TestFaxListCore::folderStampOfARealFolder()
{
    // Writing a file into the folder must change its stamp, and a missing path must give no stamp
    // at all.
    const std::optional<FolderStamp::Stamp> before = FolderStamp::of(m_repo->path());
    QVERIFY(before);
    QVERIFY(TestSupport::writeFile(m_repo->filePath("a.pdf"), "%PDF"));
    const std::optional<FolderStamp::Stamp> after = FolderStamp::of(m_repo->path());
    QVERIFY(after);
    QVERIFY(!(*before == *after));
    QVERIFY(!FolderStamp::of(m_repo->filePath("missing")));
}

void TestFaxListCore::keptRows_data()
{
    // What a start may show before the records are read comes back only as it was written, for the
    // same folders and only naming faxes; a file cut short, changed or not the program's is not shown.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("kept");
    QTest::newRow("as written") << "" << true;
    QTest::newRow("other repository") << "other repository" << false;
    QTest::newRow("cut short") << "cut" << false;
    QTest::newRow("one byte changed") << "flip" << false;
    QTest::newRow("bytes after the rows") << "append" << false;
    QTest::newRow("another program's file") << "foreign" << false;
    QTest::newRow("a name with a folder in it") << "slash" << false;
    QTest::newRow("a hidden name") << "hidden" << false;
    QTest::newRow("a count beyond the rows") << "count" << false;
    QTest::newRow("a FIFO in its place") << "fifo" << false;
}

void TestFaxListCore::keptRows()
{
    QFETCH(QString, damage);
    QFETCH(bool, kept);
    const QString repository = m_repo->path() + u'/';
    const QString database = m_db->path() + u'/';
    FaxList::Lists lists;
    // A raw byte in a name and a note beyond Latin-1 come back as they were.
    lists.names = {FileName::decode("fattura\xE8.pdf"), QStringLiteral("b.pdf")};
    lists.keys = {QStringLiteral("nota €|Mittente|Destinatario"), QStringLiteral("||")};
    // The snapshot's file name is derived from the cache folder together with both folder paths.
    // It is saved once, and each row of the test data damages or misreads that one file.
    const QString path = Snapshot::filePath(m_db->path() + QStringLiteral("/cache"), repository, database);
    QVERIFY(Snapshot::save(path, repository, database, lists));

    // Rewritten with a valid checksum, so that the rows themselves are judged.
    const auto rewritten = [&](const QStringList &names) {
        FaxList::Lists odd = lists;
        odd.names = names;
        return Snapshot::encode(repository, database, odd);
    };
    // The count of rows says a million million: nothing may be sized from it.
    const auto hugeCount = [&] {
        QByteArray bytes = Snapshot::encode(repository, database, lists);
        // Each field starts with four bytes holding the length of the digits that follow, 1 and 13
        // here. Replacing them swaps the row count "2" for "1000000000000" and grows the field
        // from 5 bytes to 17.
        const QByteArray count("\0\0\0\x01" "2", 5);
        const QByteArray huge("\0\0\0\x0D" "1000000000000", 17);
        // The search starts after the encoded database path, so that a matching run of bytes
        // earlier in the header is not the one replaced.
        const qsizetype at = bytes.indexOf(count, bytes.indexOf(FileName::encode(database)));
        bytes.replace(at, count.size(), huge);
        // The header runs through the first newline and is followed by a 32-byte SHA-256 digest of
        // the rest. The digest is recomputed, so only the count is wrong.
        const qsizetype head = bytes.indexOf('\n') + 1;
        const QByteArray body = bytes.mid(head + 32);
        return bytes.left(head) + QCryptographicHash::hash(body, QCryptographicHash::Sha256) + body;
    };
    QByteArray bytes = TestSupport::readFile(path);
    std::optional<FaxList::Lists> read;
    if (damage == "other repository") {
        // Loading the same file for a different repository path must give nothing.
        read = Snapshot::load(path, repository + QStringLiteral("x/"), database);
    } else if (damage == "fifo") {
        QVERIFY(QFile::remove(path));
        // A FIFO in the snapshot's place must make load return empty instead of blocking on the
        // open or the read.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        read = Snapshot::load(path, repository, database);
    } else {
        if (damage == "cut")
            bytes.chop(3);
        else if (damage == "flip")
            bytes[bytes.size() - 2] = char(bytes.at(bytes.size() - 2) ^ 1);
        else if (damage == "append")
            bytes.append('x');
        else if (damage == "foreign")
            bytes = "{\"keys\": \"a|b|c\"}";
        else if (damage == "slash")
            bytes = rewritten({QStringLiteral("../a.pdf"), QStringLiteral("b.pdf")});
        else if (damage == "hidden")
            bytes = rewritten({QStringLiteral(".a.pdf"), QStringLiteral("b.pdf")});
        else if (damage == "count")
            bytes = hugeCount();
        // In the flip case, only the low bit of the second-to-last byte changes, so the length
        // stays the same and only the checksum can catch it.
        QVERIFY(TestSupport::writeFile(path, bytes));
        read = Snapshot::load(path, repository, database);
    }
    QCOMPARE(read.has_value(), kept);
    if (kept) {
        QCOMPARE(read->names, lists.names);
        QCOMPARE(read->keys, lists.keys);
    }
}

// This defines main for a run with no GUI. The test functions defined below it still belong to the
// class and run like the others.
QTEST_GUILESS_MAIN(TestFaxListCore)
void TestFaxListCore::withoutThreads()
{
    // Under a process limit that allows no new thread, a load and a tick's walk are done in place:
    // the same lists, no hang and no crash.
    QStringList names;
    // The test makes 1000 faxes. Even-numbered ones get the record "n<i>|s|r", and odd-numbered
    // ones get none, so their key should come back as "||".
    for (int i = 0; i < 1000; ++i) {
        names.append(QStringLiteral("fax-%1.pdf").arg(i));
        QVERIFY(TestSupport::writeFile(m_repo->filePath(names.last()), "%PDF"));
        if (i % 2 == 0)
            QVERIFY(TestSupport::writeFile(
                m_db->filePath(names.last() + ".rsx"), recordContents(QStringLiteral("n%1|s|r").arg(i))));
    }
    // 0x7777 sets every read, write and execute flag for all four permission classes. This lets
    // the body below use both folders after it drops its privileges.
    for (const QString &folder : {m_repo->path(), m_db->path()})
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    // The status returned names the step that failed: 10 means the limit could not be set, 11 a
    // wrong number of names, 12 a wrong key, and 13 a walk without exactly one result of 1000.
    const int status = TestSupport::runUnprivileged([] {
        // Soft and hard limits of 1 on RLIMIT_NPROC leave no room for a new thread, so load and
        // the walk have to work without one.
        const rlimit none {1, 1};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            return 10;
        const FaxList::Lists lists = FaxList::load([](const QString &, const QStringList &) {});
        if (lists.names.size() != 1000)
            return 11;
        for (qsizetype i = 0; i < lists.names.size(); ++i) {
            // mid(4) drops "fax-" and chopped(4) drops ".pdf". For example, "fax-37.pdf" gives 37,
            // which is odd, so "||" is expected.
            const int number = lists.names.at(i).mid(4).chopped(4).toInt();
            const QString expected
                = number % 2 == 0 ? QStringLiteral("n%1|s|r").arg(number) : QStringLiteral("||");
            if (lists.keys.at(i) != expected)
                return 12;
        }
        // Even with an empty list and a count of 0, the future must finish and hold one result
        // that counts all 1000 faxes.
        QFuture<TickWalk::Result> walk = TickWalk::start(RepositoryPath, {}, 0);
        walk.waitForFinished();
        return walk.resultCount() == 1 && walk.result().scan.count == 1000 ? 0 : 13;
    });
    QCOMPARE(status, 0);
}

#include "tst_faxlist_core.moc"
