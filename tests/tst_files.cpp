// The files layer: names as bytes, whole-file reads that take regular files only, and writes that
// never go through a link and keep what an administrator set up.
#include "files/FileFaults.h"
#include "files/FileName.h"
#include "files/MountTable.h"
#include "files/WholeFile.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

// Qt Test suite for the files layer. Each slot builds its own objects inside a QTemporaryDir and
// then checks what FileName, WholeFile and MountTable do with them. Slots ending in _data only
// fill in rows, and the slot of the same name runs once per row.
class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    void namesRoundTrip_data();
    void namesRoundTrip();
    void read_data();
    void read();
    void writeReplacesLinksNotTargets();
    void writeKeepsModeAndLeavesNoTemporary();
    void writeLongestName();
    void announceNeverReplaces();
    void updateKeepsOwnerAndLinks();
    void staleHandlesAreOpenedAgain_data();
    void staleHandlesAreOpenedAgain();
    void mountTable_data();
    void mountTable();
    void linksIntoAShare_data();
    void linksIntoAShare();

private:
    // Gives the bytes that FileName::encode makes for a path, so that raw POSIX calls such as
    // symlink, link, mkfifo and stat work on the same names that WholeFile sees.
    static QByteArray native(const QString &path) { return FileName::encode(path); }
};

namespace {

// An NFS client whose handle goes stale `times` times in a row at one step, as when another desktop's
// rename of the same name races the open or the read.
class StaleHandles final : public FileFaults::Injector
{
public:
    // m_left counts the faults still to come. With Read and 3, the first three reads get ESTALE
    // and every later call at any step gets 0.
    StaleHandles(FileFaults::Step step, int times) : m_step(step), m_left(times) { }
    // The byte argument is ignored, so every call at the chosen step fails alike until m_left
    // reaches zero. A return of 0 means no fault.
    int fail(FileFaults::Step step, const QByteArray &) override
    {
        if (step != m_step || m_left == 0)
            return 0;
        --m_left;
        return ESTALE;
    }

private:
    FileFaults::Step m_step;
    int m_left;
};

} // namespace

// Each row pairs a name's raw bytes with the text that display should show. Checked row by row,
// every byte of a malformed sequence here becomes one U+FFFD. The Latin-1 e8 gives one, the
// cut-short e6 9d gives two, the overlong c0 af gives two, the encoded surrogate gives three and
// f4 90 80 80 gives four.
void TestFiles::namesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("fax 1.pdf") << QStringLiteral("fax 1.pdf");
    QTest::newRow("utf-8") << QByteArray("caff\xc3\xa8 \xe6\x9d\xb1 \xf0\x9f\x98\x80.pdf")
                           << QStringLiteral("caffè 東 😀.pdf");
    QTest::newRow("latin-1") << QByteArray("caff\xe8.pdf") << QStringLiteral("caff\uFFFD.pdf");
    QTest::newRow("stray continuation") << QByteArray("a\x80\xbf.pdf") << QStringLiteral("a\uFFFD\uFFFD.pdf");
    QTest::newRow("cut short") << QByteArray("a\xe6\x9d.pdf") << QStringLiteral("a\uFFFD\uFFFD.pdf");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf.pdf") << QStringLiteral("a\uFFFD\uFFFD.pdf");
    QTest::newRow("encoded surrogate")
        << QByteArray("a\xed\xb2\x80.pdf") << QStringLiteral("a\uFFFD\uFFFD\uFFFD.pdf");
    QTest::newRow("beyond U+10FFFF") << QByteArray("a\xf4\x90\x80\x80")
                                     << QStringLiteral("a\uFFFD\uFFFD\uFFFD\uFFFD");
    // A U+FFFD that really is in the name shows as a single character. It must still come back to
    // its own three bytes, apart from names whose bad bytes only display as U+FFFD.
    QTest::newRow("a real U+FFFD") << QByteArray("a\xef\xbf\xbd.pdf") << QStringLiteral("a\uFFFD.pdf");
    QTest::newRow("no-break space, CR, U+2028") << QByteArray("a\xc2\xa0"
                                                              "b\rc\xe2\x80\xa8.pdf")
                                                << QStringLiteral("a\u00A0b\rc\u2028.pdf");
}

void TestFiles::namesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // decode has to keep enough to rebuild the exact bytes, even where the displayed text no
    // longer holds them.
    const QString name = FileName::decode(bytes);
    QCOMPARE(FileName::encode(name), bytes);
    // In the Latin-1 row, encoding the shown text gives ef bf bd where the name had e8. The check
    // after this line therefore requires the two decoded names to differ. The real U+FFFD row is
    // skipped, because its bytes already equal that encoding.
    QCOMPARE(FileName::display(name), shown);
    // Names that Qt's own decoding makes alike stay apart.
    if (shown.contains(QChar(0xFFFD)) && bytes != FileName::encode(shown))
        QVERIFY(name != FileName::decode(FileName::encode(shown)));
}

// Each row says what to place at x.rsx, whether CreateEmpty is passed, and the expected result and
// bytes. read() always uses a limit of 64, so 64 bytes are read and 65 give TooLarge.
void TestFiles::read_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("create");
    // The result is held as an int and compared against int(got).
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("contents");
    using R = WholeFile::ReadResult;
    QTest::newRow("file") << "file" << false << int(R::Read) << QByteArray("0123456789");
    QTest::newRow("at the limit") << "limit" << false << int(R::Read) << QByteArray(64, 'x');
    QTest::newRow("over the limit") << "large" << false << int(R::TooLarge) << QByteArray();
    QTest::newRow("missing") << "missing" << false << int(R::Missing) << QByteArray();
    // With CreateEmpty a missing file is made and read as empty. The dangling-link row below
    // passes CreateEmpty too, yet gets Failed, and nothing appears where the link points.
    QTest::newRow("missing, created") << "missing" << true << int(R::Read) << QByteArray();
    QTest::newRow("dangling link, not created") << "dangling" << true << int(R::Failed) << QByteArray();
    QTest::newRow("folder") << "folder" << false << int(R::NotRegular) << QByteArray();
    QTest::newRow("fifo") << "fifo" << true << int(R::NotRegular) << QByteArray();
    // A link to /dev/zero reports NotRegular rather than Failed. A dangling link reports Failed
    // rather than Missing.
    QTest::newRow("link to a device") << "device" << false << int(R::NotRegular) << QByteArray();
}

void TestFiles::read()
{
    QFETCH(QString, kind);
    QFETCH(bool, create);
    QFETCH(int, result);
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    // Every kind places its object at this one name. "missing" places nothing.
    const QString path = dir.filePath(QStringLiteral("x.rsx"));
    const QByteArray at = native(path);
    if (kind == "file")
        QVERIFY(TestSupport::writeFile(path, "0123456789"));
    else if (kind == "limit")
        QVERIFY(TestSupport::writeFile(path, QByteArray(64, 'x')));
    else if (kind == "large")
        QVERIFY(TestSupport::writeFile(path, QByteArray(65, 'x')));
    else if (kind == "dangling")
        QCOMPARE(::symlink(native(dir.filePath("outside")).constData(), at.constData()), 0);
    else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir("x.rsx"));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(at.constData(), 0644), 0);
    else if (kind == "device")
        QCOMPARE(::symlink("/dev/zero", at.constData()), 0);

    WholeFile::ReadResult got;
    const QByteArray read = WholeFile::read(
        path, create ? WholeFile::Missing::CreateEmpty : WholeFile::Missing::Fail, 64, &got);
    QCOMPARE(int(got), result);
    QCOMPARE(read, contents);
    // This holds for all rows, but only the dangling row has a link to this name.
    QVERIFY(!QFileInfo::exists(dir.filePath("outside")));
}

// Writing to a link replaces the link itself with a regular file, and the file it pointed to keeps
// its old bytes.
void TestFiles::writeReplacesLinksNotTargets()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("outside.txt"));
    QVERIFY(TestSupport::writeFile(target, "keep"));
    const QString link = dir.filePath(QStringLiteral("a.pdf.rsx"));
    QCOMPARE(::symlink(native(target).constData(), native(link).constData()), 0);
    QVERIFY(WholeFile::write(link, "new"));
    QCOMPARE(TestSupport::readFile(target), QByteArray("keep"));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(TestSupport::readFile(link), QByteArray("new"));

    // A link to nowhere: no file appears where it pointed.
    const QString dangling = dir.filePath(QStringLiteral("b.pdf.rsx"));
    // The link points at a name that does not exist, so any write that followed the link would
    // create that name.
    QCOMPARE(::symlink(native(dir.filePath("nowhere")).constData(), native(dangling).constData()), 0);
    QVERIFY(WholeFile::write(dangling, "x"));
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
}

// A replacing write keeps the old file's mode. A write that fails leaves the old bytes, and no
// stray entry in the folder.
void TestFiles::writeKeepsModeAndLeavesNoTemporary()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    QVERIFY(TestSupport::writeFile(path, "old"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(WholeFile::write(path, "new"));
    struct stat info
    {
    };
    QCOMPARE(::stat(native(path).constData(), &info), 0);
    // The mask 07777 keeps the setuid, setgid and sticky bits along with the permissions, so the
    // mode must be exactly 0600.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    {
        // The limit object lives only in this block, so the later read and listing are made
        // without it.
        TestSupport::FileSizeLimit limit(2);
        QVERIFY(!WholeFile::write(path, "longer than two bytes"));
    }
    QCOMPARE(TestSupport::readFile(path), QByteArray("new"));
    // Hidden names are listed too, so a dot-prefixed temporary left over from the failed write
    // would make this list longer than one entry.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"conf.ini"});
}

void TestFiles::announceNeverReplaces()
{
    // A new file appears whole; a file or a link already at the name stays as it is, the link's target
    // unwritten; nothing is left behind either way.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    QVERIFY(WholeFile::announce(fresh, "news"));
    QCOMPARE(TestSupport::readFile(fresh), QByteArray("news"));
    // The second announce at an existing name returns false, and the first contents stay.
    QVERIFY(!WholeFile::announce(fresh, "other"));
    QCOMPARE(TestSupport::readFile(fresh), QByteArray("news"));
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(TestSupport::writeFile(target, "kept"));
    QCOMPARE(::symlink(native(target).constData(), native(dir.filePath(QStringLiteral("link"))).constData()), 0);
    // The link is not followed. announce fails and the target keeps "kept".
    QVERIFY(!WholeFile::announce(dir.filePath(QStringLiteral("link")), "through"));
    QCOMPARE(TestSupport::readFile(target), QByteArray("kept"));
    // Sorted by name, the folder must hold exactly these three entries, so neither announce left a
    // temporary behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        QStringList({"fresh", "link", "target"}));
}

// The name is 251 characters plus ".rsx", 255 in all, the longest name many Linux filesystems
// allow. It is written twice, so that both creating and replacing a name of that length are
// checked.
void TestFiles::writeLongestName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(251, u'n') + ".rsx");
    for (const QByteArray &contents : {QByteArray("first"), QByteArray("second")}) {
        QVERIFY(WholeFile::write(path, contents));
        QCOMPARE(TestSupport::readFile(path), contents);
    }
    // Only the bare dot-prefixed .tmp form counts as temporary. A longer name that merely contains
    // it, as a user's file could, does not.
    QVERIFY(WholeFile::isTemporaryName(".ventrola-abcd1234.tmp"));
    QVERIFY(!WholeFile::isTemporaryName(".ventrola-abcd1234.tmp.rsx"));
}

// update rewrites a file in place. The inode, the owner, the mode and the hard links stay the
// same, even for a user who may write the file but not the folder.
void TestFiles::updateKeepsOwnerAndLinks()
{
    // Read-only for others: the folder of an installed program.
    QTemporaryDir dir;
    // The folder gets mode 0755, so only its owner may create or rename entries in it.
    QVERIFY(QFile::setPermissions(dir.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
            | QFile::ReadGroup | QFile::ExeGroup));
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    const QString other = dir.filePath(QStringLiteral("conf.ini.link"));
    QVERIFY(TestSupport::writeFile(path, "[Default]\r\n"));
    // The file gets mode 0666, so an unprivileged user may write it. Since that user cannot create
    // entries in the folder, replacing the file by renaming a new one into place would fail for
    // them.
    QVERIFY(QFile::setPermissions(path,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup
            | QFile::WriteGroup));
    // A second hard link to the same inode. The link count of 2 and the contents read through
    // conf.ini.link show that the file was never replaced.
    QCOMPARE(::link(native(path).constData(), native(other).constData()), 0);
    struct stat before
    {
    };
    QCOMPARE(::stat(native(path).constData(), &before), 0);

    // As another user where the folder is read-only to them, then as the owner of a hard-linked file.
    QCOMPARE(
        TestSupport::runUnprivileged([&] { return WholeFile::update(path, "[A]\r\nx=1\r\n") ? 0 : 1; }), 0);
    // The second update is made as the owner, on the hard-linked file.
    QVERIFY(WholeFile::update(path, "[A]\r\nx=2\r\n"));

    struct stat after
    {
    };
    QCOMPARE(::stat(native(path).constData(), &after), 0);
    // An unchanged inode number means that both updates wrote into the existing file.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_nlink, nlink_t(2));
    QCOMPARE(TestSupport::readFile(other), QByteArray("[A]\r\nx=2\r\n"));

    // A shorter text leaves nothing of the longer one.
    QVERIFY(WholeFile::update(path, "[B]\r\n"));
    QCOMPARE(TestSupport::readFile(path), QByteArray("[B]\r\n"));

    // Never through a link.
    const QString link = dir.filePath(QStringLiteral("linked.ini"));
    QCOMPARE(::symlink(native(path).constData(), native(link).constData()), 0);
    // A symbolic link is refused outright, and the file behind it keeps "[B]\r\n".
    QVERIFY(!WholeFile::update(link, "x"));
    QCOMPARE(TestSupport::readFile(path), QByteArray("[B]\r\n"));
}


// Each row makes ESTALE come back at one step a given number of times in a row. Once, or three
// reads in a row, still end in Read. 1000 at either step end in Failed with empty bytes.
void TestFiles::staleHandlesAreOpenedAgain_data()
{
    QTest::addColumn<FileFaults::Step>("step");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("read");
    QTest::newRow("open, once") << FileFaults::Step::Open << 1 << true;
    QTest::newRow("read, once") << FileFaults::Step::Read << 1 << true;
    QTest::newRow("read, three times") << FileFaults::Step::Read << 3 << true;
    QTest::newRow("open, for good") << FileFaults::Step::Open << 1000 << false;
    QTest::newRow("read, for good") << FileFaults::Step::Read << 1000 << false;
}

void TestFiles::staleHandlesAreOpenedAgain()
{
    QFETCH(FileFaults::Step, step);
    QFETCH(int, times);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath("record.rsx");
    QVERIFY(TestSupport::writeFile(path, "{\"keys\":\"n|s|r\"}"));
    StaleHandles faults(step, times);
    // The injector is global. It is removed before any comparison, because a failing QCOMPARE
    // returns early and would otherwise leave this stack object installed for later tests.
    FileFaults::install(&faults);
    WholeFile::ReadResult result;
    const QByteArray bytes = WholeFile::read(path, WholeFile::Missing::Fail, 1024, &result);
    FileFaults::install(nullptr);
    QCOMPARE(result, read ? WholeFile::ReadResult::Read : WholeFile::ReadResult::Failed);
    QCOMPARE(bytes, read ? QByteArray("{\"keys\":\"n|s|r\"}") : QByteArray());
}

// Each row looks a path up in the fixed table of mountTable(). It gives the type of the mount that
// holds the path, and whether that type counts as remote.
void TestFiles::mountTable_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("remote");
    QTest::newRow("the root's") << QByteArray("/home/clerk") << QByteArray("ext4") << false;
    QTest::newRow("a share's folder") << QByteArray("/srv/fax/in/") << QByteArray("fuse.sshfs") << true;
    QTest::newRow("the share's mount point") << QByteArray("/srv/fax") << QByteArray("fuse.sshfs") << true;
    // /srv/faxes only begins with the text of /srv/fax, so it must fall back to the root mount,
    // ext4.
    QTest::newRow("a name that only begins alike") << QByteArray("/srv/faxes/in") << QByteArray("ext4") << false;
    QTest::newRow("NFS") << QByteArray("/srv/nfs/db/") << QByteArray("nfs4") << true;
    // In mount tables a space in a mount point is written as the octal escape \040, which has to
    // be undone before the comparison.
    QTest::newRow("a mount point with a space") << QByteArray("/mnt/fax share/in") << QByteArray("cifs") << true;
    // Two mounts sit at /mnt/over. The later line, tmpfs, is stacked on the nfs one and decides
    // the result.
    QTest::newRow("mounted over, the later mount counts") << QByteArray("/mnt/over/x") << QByteArray("tmpfs") << false;
}

void TestFiles::mountTable()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, type);
    QFETCH(bool, remote);
    // The lines follow the mountinfo layout: id, parent id, device, root, mount point, options,
    // optional fields, then "-", the type, the source and the options. The sshfs line has an
    // optional field, shared:1, before the "-", so the type must be taken after the separator, not
    // at a fixed place.
    const QByteArray table = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                             "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                             "40 28 0:45 / /srv/fax rw,nosuid,nodev,relatime shared:1 - fuse.sshfs fax@server:/srv/fax rw\n"
                             "41 28 0:46 / /srv/nfs rw,relatime - nfs4 server:/export rw,vers=4.2\n"
                             "42 28 0:47 / /mnt/fax\\040share rw - cifs //server/fax rw\n"
                             "43 28 0:48 / /mnt/over rw - nfs server:/over rw\n"
                             "44 43 0:49 / /mnt/over rw - tmpfs tmpfs rw\n";
    QCOMPARE(MountTable::typeOf(path, table), type);
    // Of the types here, fuse.sshfs, nfs4 and cifs give true, while ext4 and tmpfs give false.
    QCOMPARE(MountTable::isRemoteTypeName(MountTable::typeOf(path, table)), remote);
}

void TestFiles::linksIntoAShare_data()
{
    // A path under a temporary folder whose "share" is a sshfs mount by the table; what it becomes with
    // its local links followed, and whether it is on the share.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("followed");
    QTest::addColumn<bool>("remote");
    QTest::newRow("no link") << QByteArray("local/db") << QByteArray("local/db") << false;
    QTest::newRow("a link into the share") << QByteArray("to-share/x") << QByteArray("share/db/x") << true;
    // "relative" is the relative link "local", resolved against its own folder. The trailing slash
    // is dropped from the result.
    QTest::newRow("a relative link") << QByteArray("relative/db/") << QByteArray("local/db") << false;
    // "twice" leads to "to-share", which leads on to share/db, so two links are followed in turn.
    QTest::newRow("a link to a link") << QByteArray("twice") << QByteArray("share/db") << true;
    // Inside the share nothing is looked up: its link to "/" is taken as a name.
    QTest::newRow("a link inside the share")
        << QByteArray("share/inside/db") << QByteArray("share/inside/db") << true;
    // The ".." removes "local" from the text, without looking it up. What is left is "to-share",
    // which is then followed.
    QTest::newRow("dot-dot by the text") << QByteArray("local/../to-share") << QByteArray("share/db") << true;
    // "loop" points at itself, so the path comes back as it was given.
    QTest::newRow("links in a loop") << QByteArray("loop/db") << QByteArray("loop/db") << false;
    // The table marks "auto" as an autofs mount. It is not followed, although the link behind it
    // leads to "local", and autofs does not count as remote.
    QTest::newRow("an automount point") << QByteArray("auto/db") << QByteArray("auto/db") << false;
}

void TestFiles::linksIntoAShare()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, followed);
    QFETCH(bool, remote);
    QTemporaryDir dir;
    // The root is canonical, so it holds no links of its own, such as a temporary folder reached
    // through one. Expected results can then be built by joining strings.
    const QByteArray root = QFile::encodeName(QDir(dir.path()).canonicalPath());
    QVERIFY(QDir().mkpath(QFile::decodeName(root + "/share/db")));
    QVERIFY(QDir().mkpath(QFile::decodeName(root + "/local/db")));
    // An absolute link into the share.
    QCOMPARE(::symlink(root + "/share/db", root + "/to-share"), 0);
    QCOMPARE(::symlink("local", root + "/relative"), 0);
    QCOMPARE(::symlink("to-share", root + "/twice"), 0);
    QCOMPARE(::symlink("/", root + "/share/inside"), 0);
    QCOMPARE(::symlink("loop", root + "/loop"), 0);
    // Stands for an automount point: followed, it would lead to the local folder.
    QCOMPARE(::symlink("local", root + "/auto"), 0);
    // The table is built at run time, because the mount points must lie under this test's own
    // temporary folder.
    const QByteArray table = "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        + ("40 28 0:45 / " + root + "/share rw,nosuid shared:1 - fuse.sshfs fax@server:/srv rw\n")
        + ("41 28 0:46 / " + root + "/auto rw - autofs /etc/auto.misc rw\n");
    const QByteArray result = MountTable::followLocalLinks(root + '/' + path, table);
    QCOMPARE(result, root + '/' + followed);
    // Whether the path is remote is decided on the followed path, not on the path as given.
    QCOMPARE(MountTable::isRemoteTypeName(MountTable::typeOf(result, table)), remote);
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
