// The settings file, byte for byte, on real files, and what stands in the way of the setup it names.
#include "files/FileName.h"
#include "files/FolderCheck.h"
#include "settings/IniFile.h"
#include "settings/ProgramPaths.h"
#include "settings/SetupCheck.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

using TestSupport::crlf;
using namespace Module1;

// Qt Test runs each private slot as a test, and a slot ending in _data feeds its rows to the slot
// of the same name. Rows store enum values as int because the columns are declared as int.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void reader_data();
    void reader();
    void readerCreatesMissingFileAndClearsReadOnly();
    void writer_data();
    void writer();
    void writerCreatesMissingFile();
    void writerKeepsOldFileWhenWriteFails();
    void writerHandlesLargeAndBinaryFiles();
    void widthSaveOrderAndRoundTrip();
    void widthSaveInAnInstalledProgramFolder_data();
    void widthSaveInAnInstalledProgramFolder();
    void settingsFileCheck_data();
    void settingsFileCheck();
    void folderChecks_data();
    void folderChecks();
    void userSettingsFile_data();
    void userSettingsFile();

private:
    // One temporary folder for the whole object, shared by tests that reuse fixed names such as
    // reader.ini. Each row writes its file again first, so what an earlier row left there does not
    // matter. Tests that need their own permissions or a clean folder make a separate
    // QTemporaryDir.
    QTemporaryDir m_dir;
};

// Each row gives the file bytes, a section, a key and the expected value. An empty expected value
// stands both for a key that is not found and for an empty value, because the reader returns the
// same thing for both.
void TestIniFile::reader_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("empty file") << QByteArray() << QByteArray("Default") << QByteArray("path_database")
                                << QByteArray();
    QTest::newRow("plain") << crlf("[Default]|path_database=D:\\Fax\\Db\\|") << QByteArray("Default")
                           << QByteArray("path_database") << QByteArray("D:\\Fax\\Db\\");
    QTest::newRow("names ignore case, value keeps it")
        << crlf("[DEFAULT]|PATH_DATABASE=D:\\Fax|") << QByteArray("Default") << QByteArray("path_database")
        << QByteArray("D:\\Fax");
    // A key matches only when '=' follows it directly, so "path_database = D:\Fax" is no entry for
    // path_database and the result is empty.
    QTest::newRow("blank before =") << crlf("[Default]|path_database = D:\\Fax|") << QByteArray("Default")
                                    << QByteArray("path_database") << QByteArray();
    // A key must start at the first byte of its line; a leading blank hides it.
    QTest::newRow("blank before key") << crlf("[Default]| path_database=D:\\Fax|") << QByteArray("Default")
                                      << QByteArray("path_database") << QByteArray();
    QTest::newRow("blanks in value kept")
        << crlf("[Default]|x= a |") << QByteArray("Default") << QByteArray("x") << QByteArray(" a ");
    // A header must be exactly "[Default]" on its line; a trailing blank makes it no header, so
    // x=1 belongs to no Default section.
    QTest::newRow("header with blank")
        << crlf("[Default] |x=1|") << QByteArray("Default") << QByteArray("x") << QByteArray();
    // "[Default]x" is not a Default header, yet it still closes the section opened on the line
    // before, so the x=1 after it is not found.
    QTest::newRow("header with tail closes section")
        << crlf("[Default]|[Default]x|x=1|") << QByteArray("Default") << QByteArray("x") << QByteArray();
    // The key is compared up to the '=', so Col10=5 does not answer a search for Col1 and the
    // later Col1=7 does.
    QTest::newRow("Col1 is not Col10") << crlf("[ListWidth]|Col10=5|Col1=7|") << QByteArray("ListWidth")
                                       << QByteArray("Col1") << QByteArray("7");
    QTest::newRow("value holds =") << crlf("[S]|x=a=b|") << QByteArray("S") << QByteArray("x")
                                   << QByteArray("a=b");
    // A '[' anywhere in a line, even inside a value, ends the section. y=2 is therefore outside
    // the first [S], and the second [S] header supplies 3.
    QTest::newRow("[ in value ends the section")
        << crlf("[S]|x=a[b|y=2|[S]|y=3|") << QByteArray("S") << QByteArray("y") << QByteArray("3");
    // The line that holds the '[' is not read as an entry either, so x itself is not found.
    QTest::newRow("[ in value: itself not found")
        << crlf("[S]|x=a[b|") << QByteArray("S") << QByteArray("x") << QByteArray();
    // b is not in the first [S], so the search goes on past [T] to the next [S] and stops at its
    // first b, which gives 3 and never 4.
    QTest::newRow("section twice, first match wins")
        << crlf("[S]|a=1|[T]|b=2|[S]|b=3|b=4|") << QByteArray("S") << QByteArray("b") << QByteArray("3");
    QTest::newRow("key twice in section")
        << crlf("[S]|b=1|b=2|") << QByteArray("S") << QByteArray("b") << QByteArray("1");
    // Entries before any header belong to no section.
    QTest::newRow("entry before first header")
        << crlf("b=1|[S]|") << QByteArray("S") << QByteArray("b") << QByteArray();
    QTest::newRow("entry under another section")
        << crlf("[T]|b=1|") << QByteArray("S") << QByteArray("b") << QByteArray();
    QTest::newRow("empty value") << crlf("[S]|Col1=|") << QByteArray("S") << QByteArray("Col1")
                                 << QByteArray();
    // The three bytes before '[' keep the first line from being a clean header, so the b=1 under
    // it is not found.
    QTest::newRow("byte-order mark hides first header") << QByteArray("\xEF\xBB\xBF") + crlf("[S]|b=1|")
                                                        << QByteArray("S") << QByteArray("b") << QByteArray();
    // Only the first line is spoiled, so the second [S] header is read normally and gives 2.
    QTest::newRow("byte-order mark, second header") << QByteArray("\xEF\xBB\xBF") + crlf("[S]|b=1|[S]|b=2|")
                                                    << QByteArray("S") << QByteArray("b") << QByteArray("2");
    // With no LF at all, a lone CR ends each line.
    QTest::newRow("CR-only line ends")
        << QByteArray("[S]\rb=1\r") << QByteArray("S") << QByteArray("b") << QByteArray("1");
    // A file without a single CR, as a heredoc or printf writes it, has its lines ended by LF.
    QTest::newRow("LF-only line ends")
        << QByteArray("[S]\nb=1\n") << QByteArray("S") << QByteArray("b") << QByteArray("1");
    // The last line counts even without a line end, and the empty line between sections is
    // skipped.
    QTest::newRow("LF-only, last line without line end")
        << QByteArray("[T]\nb=0\n\n[S]\nb=2") << QByteArray("S") << QByteArray("b") << QByteArray("2");
    // The '[' rule holds for LF files too: y=2 comes after "x=a[b" and is not in [S].
    QTest::newRow("LF-only, [ in a value ends the section")
        << QByteArray("[S]\nx=a[b\ny=2\n") << QByteArray("S") << QByteArray("y") << QByteArray();
    // The LF case also needs '=' directly after the key.
    QTest::newRow("LF-only, blank before = is no entry")
        << QByteArray("[S]\nb = 1\n") << QByteArray("S") << QByteArray("b") << QByteArray();
    // The same bytes in front of the header hide it in an LF file as well.
    QTest::newRow("LF-only, byte-order mark hides first header")
        << QByteArray("\xEF\xBB\xBF[S]\nb=1\n") << QByteArray("S") << QByteArray("b") << QByteArray();
    // With any CR in the file, the CR rules hold byte for byte.
    QTest::newRow("lone LF in a CR LF file stays a character")
        << crlf("[S]|") + "a=1\nb=2\r\n"
        << QByteArray("S") << QByteArray("a") << QByteArray("1\nb=2");
    // Here LF alone is not a line end, so "a=1\nb=2" is one line. That gives a the value "1\nb=2",
    // and b starts no line of its own.
    QTest::newRow("lone LF in a CR LF file: the next key is not a line") << crlf("[S]|")
            + "a=1\nb=2\r\n" << QByteArray("S") << QByteArray("b") << QByteArray();
    // The single CR at the end makes the whole file follow CR rules. "[S]\nb=1\n" is then one
    // line, which is no clean [S] header, so b is not found.
    QTest::newRow("one CR makes every LF ordinary")
        << QByteArray("[S]\nb=1\n\r") << QByteArray("S") << QByteArray("b") << QByteArray();
    // In a CR LF file the final line is read even without a line end.
    QTest::newRow("last line without line end")
        << QByteArray("[S]\r\nb=1") << QByteArray("S") << QByteArray("b") << QByteArray("1");
    // Values are bytes: multibyte UTF-8 comes back unchanged.
    QTest::newRow("UTF-8 path kept byte for byte")
        << crlf("[Default]|path_repository=/srv/fax/entrata-più/|") << QByteArray("Default")
        << QByteArray("path_repository") << QByteArray("/srv/fax/entrata-più/");
    // The lowercase section name still matches because only A to Z fold. The accented upper and
    // lower letters are different bytes, so the key does not match.
    QTest::newRow("only A-Z fold") << crlf("[Sezione]|CHIAVEÀ=1|") << QByteArray("sezione")
                                   << QByteArray("chiaveà") << QByteArray();
    // The length is given explicitly so the embedded zero bytes stay part of the data. The header
    // line carries a zero byte after "]", so it is no clean header. Nothing is found, but the call
    // must still report success.
    QTest::newRow("binary content") << QByteArray("\0\r\n[S]\0\r\nb=\0x\r\n", 14) << QByteArray("S")
                                    << QByteArray("b") << QByteArray();
}

// The ok flag must be true even when the key is absent, so it tells success apart from absence.
// The final compare shows that reading leaves the file's bytes untouched.
void TestIniFile::reader()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    const QString path = m_dir.filePath(QStringLiteral("reader.ini"));
    QVERIFY(TestSupport::writeFile(path, file));
    bool ok = false;
    QCOMPARE(ReadIniValue(path, section, key, &ok), value);
    QVERIFY(ok);
    QCOMPARE(TestSupport::readFile(path), file);
}

// Reading a file that does not exist leaves an empty file behind. Reading a file that only its
// owner may read leaves it writable by the owner.
void TestIniFile::readerCreatesMissingFileAndClearsReadOnly()
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.ini"));
    QCOMPARE(ReadIniValue(missing, "Default", "path_database"), QByteArray());
    QVERIFY(QFileInfo(missing).isFile());
    QCOMPARE(QFileInfo(missing).size(), 0);

    const QString readOnly = m_dir.filePath(QStringLiteral("readonly.ini"));
    QVERIFY(TestSupport::writeFile(readOnly, crlf("[S]|a=1|")));
    // The return value is not checked; the later permission test shows the outcome.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    QCOMPARE(ReadIniValue(readOnly, "S", "a"), QByteArray("1"));
    QVERIFY(QFile::permissions(readOnly) & QFileDevice::WriteOwner);
}

// Each row gives the file before the write, the section, key and value to write, and the exact
// bytes expected afterwards.
void TestIniFile::writer_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    const QByteArray lw = "ListWidth";
    const QByteArray c1 = "Col1";
    const QByteArray v = "1500";
    // The worked examples.
    QTest::newRow("empty file") << QByteArray() << lw << c1 << v << crlf("[ListWidth]|Col1=1500|");
    // A missing section is appended at the end, with one empty line between it and the earlier
    // text.
    QTest::newRow("section missing after Default")
        << crlf("[Default]|path_database=D:\\Fax\\Db\\|path_repository=D:\\Fax\\In\\|") << lw << c1 << v
        << crlf(
               "[Default]|path_database=D:\\Fax\\Db\\|path_repository=D:\\Fax\\In\\||[ListWidth]|Col1=1500|");
    // A missing key is inserted right after its section's header, ahead of the keys already there.
    QTest::newRow("key missing") << crlf("[ListWidth]|Col2=800|") << lw << c1 << v
                                 << crlf("[ListWidth]|Col1=1500|Col2=800|");
    // A key that is already present is replaced on its own line, so the other entries keep their
    // order.
    QTest::newRow("key present") << crlf("[ListWidth]|Col1=1200|Col2=800|") << lw << c1 << v
                                 << crlf("[ListWidth]|Col1=1500|Col2=800|");
    // The header keeps its old letters, but the replaced line is written with the caller's
    // spelling, Col1.
    QTest::newRow("key present, other case")
        << crlf("[LISTWIDTH]|COL1=1200|") << lw << c1 << v << crlf("[LISTWIDTH]|Col1=1500|");
    // The replaced line gets a line end even though the old last line had none.
    QTest::newRow("key line without line end")
        << QByteArray("[ListWidth]\r\nCol1=1200") << lw << c1 << v << crlf("[ListWidth]|Col1=1500|");
    // An unterminated lone "[ListWidth]" is not used as the section: the writer ends that line,
    // adds an empty line and appends a second [ListWidth] with the entry.
    QTest::newRow("header without line end")
        << QByteArray("[ListWidth]") << lw << c1 << v << crlf("[ListWidth]||[ListWidth]|Col1=1500|");
    // col1 under [Default] is left alone, and the new key goes under [ListWidth].
    QTest::newRow("key only in another section")
        << crlf("[Default]|col1=5|[ListWidth]|Col2=7|") << lw << c1 << v
        << crlf("[Default]|col1=5|[ListWidth]|Col1=1500|Col2=7|");
    // "col1 = 9" is not an entry for Col1, so Col1=1500 is inserted ahead of it and the old line
    // stays.
    QTest::newRow("blanks around =") << crlf("[ListWidth]|col1 = 9|") << lw << c1 << v
                                     << crlf("[ListWidth]|Col1=1500|col1 = 9|");
    // For the reader, the '[' in Col2's value ends the section, so the writer inserts Col1 after
    // the header. The later Col1=9 stays, and reading returns 1500 because it comes first.
    QTest::newRow("[ in an earlier value") << crlf("[ListWidth]|Col2=a[b|Col1=9|") << lw << c1 << v
                                           << crlf("[ListWidth]|Col1=1500|Col2=a[b|Col1=9|");
    // The three leading empty lines are dropped, the run of three after the header shrinks to one,
    // and the two trailing empty lines disappear.
    QTest::newRow("runs of empty lines")
        << crlf("|||[ListWidth]||||Col2=5|||") << lw << c1 << v << crlf("[ListWidth]|Col1=1500||Col2=5|");
    // Further cases.
    QTest::newRow("section twice: first one changed")
        << crlf("[S]|a=1|[T]|x=0|[S]|b=2|") << QByteArray("S") << QByteArray("b") << QByteArray("9")
        << crlf("[S]|b=9|a=1|[T]|x=0|[S]|b=2|");
    // Col1 under [Other] is not touched; [ListWidth] is empty, so the entry goes straight after
    // its header.
    QTest::newRow("key in a later section") << crlf("[ListWidth]|[Other]|Col1=3|") << lw << c1 << v
                                            << crlf("[ListWidth]|Col1=1500|[Other]|Col1=3|");
    // A line holding one blank is kept as text. Only the two truly empty lines that follow are
    // collapsed into one.
    QTest::newRow("line of blanks is not empty") << crlf("[S]| |||a=1|") << QByteArray("S") << QByteArray("a")
                                                 << QByteArray("2") << crlf("[S]| ||a=2|");
    // The value is written exactly as given, including its outer blanks.
    QTest::newRow("value with outer blanks")
        << crlf("[S]|a=1|") << QByteArray("S") << QByteArray("a") << QByteArray(" x ") << crlf("[S]|a= x |");
    // The tab at the end of a=1 and the control byte left on the final line are both gone from the
    // result.
    QTest::newRow("trailing controls dropped") << QByteArray("[S]\r\na=1\t\r\n\x01") << QByteArray("S")
                                               << QByteArray("b") << QByteArray("2") << crlf("[S]|b=2|a=1|");
    // A new section and key are written in the caller's letters, not folded.
    QTest::newRow("caller's letters written")
        << crlf("[Default]|") << QByteArray("listwidth") << QByteArray("COL1") << QByteArray("5")
        << crlf("[Default]||[listwidth]|COL1=5|");
    // Multibyte path bytes in other sections pass through unchanged.
    QTest::newRow("UTF-8 kept") << crlf("[Default]|path_repository=/srv/fax/più/|") << lw << c1 << v
                                << crlf("[Default]|path_repository=/srv/fax/più/||[ListWidth]|Col1=1500|");
    // A file written with LF alone keeps LF; any CR keeps the CR LF rules, and an empty file or one
    // without any line end gets CR LF.
    QTest::newRow("LF-only: section missing")
        << QByteArray("[Default]\npath_database=/db/\n") << lw << c1 << v
        << QByteArray("[Default]\npath_database=/db/\n\n[ListWidth]\nCol1=1500\n");
    // The LF-only file keeps LF for the new line inserted after the header.
    QTest::newRow("LF-only: key missing") << QByteArray("[ListWidth]\nCol2=800\n") << lw << c1 << v
                                          << QByteArray("[ListWidth]\nCol1=1500\nCol2=800\n");
    // The replaced key takes the caller's spelling, while the LF line ends stay.
    QTest::newRow("LF-only: key present") << QByteArray("[LISTWIDTH]\nCOL1=1200\nCol2=800\n") << lw << c1 << v
                                          << QByteArray("[LISTWIDTH]\nCol1=1500\nCol2=800\n");
    // The unterminated last line gets an LF, matching the rest of the file.
    QTest::newRow("LF-only: key line without line end")
        << QByteArray("[ListWidth]\nCol1=1200") << lw << c1 << v << QByteArray("[ListWidth]\nCol1=1500\n");
    // The '[' rule applies to LF files too, so Col1=1500 lands after the header.
    QTest::newRow("LF-only: [ in an earlier value")
        << QByteArray("[ListWidth]\nCol2=a[b\nCol1=9\n") << lw << c1 << v
        << QByteArray("[ListWidth]\nCol1=1500\nCol2=a[b\nCol1=9\n");
    // Empty-line trimming and collapsing work the same way with LF.
    QTest::newRow("LF-only: runs of empty lines")
        << QByteArray("\n\n\n[ListWidth]\n\n\n\nCol2=5\n\n\n") << lw << c1 << v
        << QByteArray("[ListWidth]\nCol1=1500\n\nCol2=5\n");
    // "[ListWidth]\nCol1=1200" is a single line under the CR rules, so it is no header. A new
    // section is appended with CR LF after an empty CR LF line.
    QTest::newRow("a CR keeps CR LF")
        << QByteArray("[ListWidth]\nCol1=1200\r\n") << lw << c1 << v
        << QByteArray("[ListWidth]\nCol1=1200\r\n\r\n[ListWidth]\r\nCol1=1500\r\n");
}

// Each row checks both the bytes on disk and that the reader returns the written value, so reader
// and writer agree on every case.
void TestIniFile::writer()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath(QStringLiteral("writer.ini"));
    QVERIFY(TestSupport::writeFile(path, before));
    QVERIFY(WriteIniValue(path, section, key, value));
    QCOMPARE(TestSupport::readFile(path), after);
    QCOMPARE(ReadIniValue(path, section, key), value);
}

// Writing to a path that does not exist creates the file with CR LF line ends.
void TestIniFile::writerCreatesMissingFile()
{
    const QString path = m_dir.filePath(QStringLiteral("new.ini"));
    QVERIFY(WriteIniValue(path, "ListWidth", "Col1", "1500"));
    QCOMPARE(TestSupport::readFile(path), crlf("[ListWidth]|Col1=1500|"));
}

void TestIniFile::writerKeepsOldFileWhenWriteFails()
{
    // A folder standing where the temporary file would go cannot be replaced by a file; a read-only
    // folder would not stop root.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    const QByteArray before = crlf("[Default]|path_database=/db/|");
    QVERIFY(TestSupport::writeFile(path, before));
    // conf.ini.d is created first so the rename can move the old file inside it, leaving the name
    // free for a folder.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("conf.ini.d")));
    QVERIFY(QFile::rename(path, dir.filePath(QStringLiteral("conf.ini.d/x"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("conf.ini")));
    // The write must report failure and leave the folder where it was.
    QVERIFY(!WriteIniValue(path, "ListWidth", "Col1", "1"));
    QVERIFY(QFileInfo(path).isDir());

    // A write that fails halfway, under a file-size limit: the previous file stays whole.
    const QString real = dir.filePath(QStringLiteral("real.ini"));
    QVERIFY(TestSupport::writeFile(real, before));
    {
        // The limit holds only inside this block. The 10000-byte value is far above 4096, so the
        // write fails partway, and the limit is gone again before the file is read back.
        TestSupport::FileSizeLimit limit(4096);
        QVERIFY(!WriteIniValue(real, "S", "k", QByteArray(10000, 'v')));
    }
    QCOMPARE(TestSupport::readFile(real), before);
}

// The first part writes 200000 entries of about 30 bytes each under [Other]. It then checks that
// the new section is readable and that the very last old key survived the rewrite.
void TestIniFile::writerHandlesLargeAndBinaryFiles()
{
    const QString path = m_dir.filePath(QStringLiteral("large.ini"));
    QByteArray big = crlf("[Other]|");
    for (int i = 0; i < 200000; ++i)
        big += "key" + QByteArray::number(i) + "=" + QByteArray(20, 'x') + "\r\n";
    QVERIFY(TestSupport::writeFile(path, big));
    QVERIFY(WriteIniValue(path, "ListWidth", "Col1", "1500"));
    QCOMPARE(ReadIniValue(path, "ListWidth", "Col1"), QByteArray("1500"));
    QCOMPARE(ReadIniValue(path, "Other", "key199999"), QByteArray(20, 'x'));

    QByteArray binary;
    // These 100000 bytes cycle through byte values with no line structure. The writer must still
    // succeed, and the reader must find the appended entry.
    for (int i = 0; i < 100000; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    QVERIFY(TestSupport::writeFile(path, binary));
    QVERIFY(WriteIniValue(path, "ListWidth", "Col1", "7"));
    QCOMPARE(ReadIniValue(path, "ListWidth", "Col1"), QByteArray("7"));
}

// Each new key goes straight after the header, so the first round of writes for Col1 to Col4
// leaves them in reverse order. The second round only replaces them in place, which is why the
// order stays Col4 to Col1.
void TestIniFile::widthSaveOrderAndRoundTrip()
{
    // Four saves on a file without the section leave Col4..Col1; later saves replace in place.
    const QString path = m_dir.filePath(QStringLiteral("widths.ini"));
    QVERIFY(TestSupport::writeFile(path, crlf("[Default]|path_database=/db/|path_repository=/in/|")));
    for (int round = 0; round < 2; ++round) {
        for (int c = 1; c <= 4; ++c)
            QVERIFY(
                WriteIniValue(path, "ListWidth", "Col" + QByteArray::number(c), QByteArray::number(c * 100)));
    }
    QCOMPARE(TestSupport::readFile(path),
        crlf("[Default]|path_database=/db/|path_repository=/in/"
             "||[ListWidth]|Col4=400|Col3=300|Col2=200|Col1=100|"));
}

// One row saves as an unprivileged user into a file that others may write. The other row saves
// through a path that has a second hard link.
void TestIniFile::widthSaveInAnInstalledProgramFolder_data()
{
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("user, read-only folder") << true << false;
    QTest::newRow("hard-linked") << false << true;
}

void TestIniFile::widthSaveInAnInstalledProgramFolder()
{
    // The program in a folder the user cannot write, conf.ini handed to the user (or linked from the
    // administrator's copy): the widths are saved, and the file keeps its owner and its links.
    QFETCH(bool, otherUser);
    QFETCH(bool, hardLinked);
    QTemporaryDir program;
    // The folder lets others enter and read but not write, so no new file can be created beside
    // conf.ini by another user.
    QVERIFY(QFile::setPermissions(program.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QString path = program.filePath(QStringLiteral("conf.ini"));
    const QByteArray before = crlf("[Default]|path_database=/db/|");
    QVERIFY(TestSupport::writeFile(path, before));
    // The file itself is writable by others, so only writing into the existing file can succeed.
    QVERIFY(QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    const QString link = program.filePath(QStringLiteral("admin.ini"));
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
    const QFileInfo owner(path);

    // The lambda turns success into 0, so the direct call and the unprivileged run are both
    // compared against 0.
    const auto save = [&] { return WriteIniValue(path, "ListWidth", "Col1", "1500") ? 0 : 1; };
    QCOMPARE(otherUser ? TestSupport::runUnprivileged(save) : save(), 0);
    const QByteArray after = crlf("[Default]|path_database=/db/||[ListWidth]|Col1=1500|");
    QCOMPARE(TestSupport::readFile(path), after);
    // The owner must stay the same. The hard link must also show the new contents, which only
    // happens when the same file is rewritten rather than replaced by a new one under the old
    // name.
    QCOMPARE(QFileInfo(path).ownerId(), owner.ownerId());
    if (hardLinked)
        QCOMPARE(TestSupport::readFile(link), after);
}

namespace {

// What stands at a path in the tables below.
enum class Entry {
    Nothing,
    File,
    EmptyFile,
    Folder,
    Fifo,
    LinkToFile,
    LinkToFolder,
    // The link points at a ".target" name that is never created.
    LinkToNothing,
    // The link points at its own name.
    LinkLoop
};

// Links point at the path with ".target" added, created beside it when needed. A failing QVERIFY
// inside this function only returns from make, so the caller goes on and checks what is there.
void make(const QString &path, Entry entry)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray target = native + ".target";
    switch (entry) {
    case Entry::Nothing: break;
    case Entry::File: QVERIFY(TestSupport::writeFile(path, crlf("[Default]|path_database=/db/|"))); break;
    case Entry::EmptyFile: QVERIFY(TestSupport::writeFile(path, {})); break;
    case Entry::Folder: QVERIFY(QDir().mkdir(path)); break;
    // The FIFO is created with mode 0644.
    case Entry::Fifo: QCOMPARE(::mkfifo(native.constData(), 0644), 0); break;
    case Entry::LinkToFile:
        QVERIFY(TestSupport::writeFile(QFile::decodeName(target), crlf("[Default]|path_database=/db/|")));
        QCOMPARE(::symlink(target.constData(), native.constData()), 0);
        break;
    case Entry::LinkToFolder:
        QVERIFY(QDir().mkdir(QFile::decodeName(target)));
        QCOMPARE(::symlink(target.constData(), native.constData()), 0);
        break;
    case Entry::LinkToNothing: QCOMPARE(::symlink(target.constData(), native.constData()), 0); break;
    case Entry::LinkLoop: QCOMPARE(::symlink(native.constData(), native.constData()), 0); break;
    }
}

} // namespace

// The expected result and error are checked only for Unreadable rows, and the link flag only for
// rows that are not Missing.
void TestIniFile::settingsFileCheck_data()
{
    using State = SetupCheck::SettingsFile::State;
    using Result = WholeFile::ReadResult;
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("link");
    const auto row = [](const char *tag, const char *name, Entry entry, State state, Result result,
                         int error = 0, bool link = false) {
        QTest::newRow(tag) << QString::fromLatin1(name) << static_cast<int>(entry) << static_cast<int>(state)
                           << static_cast<int>(result) << error << link;
    };
    row("plain", "conf.ini", Entry::File, State::Readable, Result::Read);
    row("empty", "conf.ini", Entry::EmptyFile, State::Readable, Result::Read);
    row("none", "conf.ini", Entry::Nothing, State::Missing, Result::Read);
    // A file named in other letters does not count as conf.ini.
    row("another letter case", "CONF.INI", Entry::File, State::Missing, Result::Read);
    // A folder, or a link to a folder, counts as no settings file at all.
    row("a folder", "conf.ini", Entry::Folder, State::Missing, Result::Read);
    row("a link to a folder", "conf.ini", Entry::LinkToFolder, State::Missing, Result::Read, 0, true);
    row("a link to the administrator's file", "conf.ini", Entry::LinkToFile, State::Readable, Result::Read, 0,
        true);
    // A FIFO is reported as unreadable because it is not a regular file.
    row("a FIFO", "conf.ini", Entry::Fifo, State::Unreadable, Result::NotRegular);
    row("a link to nothing", "conf.ini", Entry::LinkToNothing, State::Unreadable, Result::Missing, ENOENT,
        true);
    // A link that points at itself fails with ELOOP.
    row("a link to itself", "conf.ini", Entry::LinkLoop, State::Unreadable, Result::Failed, ELOOP, true);
}

void TestIniFile::settingsFileCheck()
{
    QFETCH(QString, name);
    QFETCH(int, entry);
    QFETCH(int, state);
    QFETCH(int, result);
    QFETCH(int, error);
    QFETCH(bool, link);
    QTemporaryDir program;
    make(program.filePath(name), static_cast<Entry>(entry));
    const SetupCheck::SettingsFile found = SetupCheck::checkSettingsFile(program.path());
    QCOMPARE(static_cast<int>(found.state), state);
    if (found.state == SetupCheck::SettingsFile::State::Unreadable) {
        QCOMPARE(static_cast<int>(found.result), result);
        QCOMPARE(found.error, error);
    }
    // linkTarget is non-empty exactly when conf.ini is a link.
    if (found.state != SetupCheck::SettingsFile::State::Missing)
        QCOMPARE(!found.linkTarget.isEmpty(), link);
    // Looking never creates or changes anything.
    QCOMPARE(QFileInfo::exists(program.filePath("conf.ini"))
            || QFileInfo(program.filePath("conf.ini")).isSymLink(),
        static_cast<Entry>(entry) != Entry::Nothing && name == "conf.ini");
}

// forReading and forWriting return an errno value, or 0 when the folder can be used. step names
// where prepareDatabaseFolder stopped, and createdOne asks for a follow-up writability check.
void TestIniFile::folderChecks_data()
{
    using Step = SetupCheck::DatabaseFolder::Step;
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("forReading");
    QTest::addColumn<int>("forWriting");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("prepareError");
    QTest::addColumn<bool>("createdOne");
    const auto row = [](const char *tag, const char *path, Entry entry, int reading, int writing, Step step,
                         int prepareError, bool created = false) {
        QTest::newRow(tag) << QString::fromLatin1(path) << static_cast<int>(entry) << reading << writing
                           << static_cast<int>(step) << prepareError << created;
    };
    row("a folder", "db/", Entry::Folder, 0, 0, Step::Ready, 0);
    row("a link to a folder", "db/", Entry::LinkToFolder, 0, 0, Step::Ready, 0);
    // With db absent but its parent present, preparing creates db, so a later forWriting returns
    // 0.
    row("missing, its parent there", "db/", Entry::Nothing, ENOENT, ENOENT, Step::Ready, 0, true);
    // The parents srv and fax are missing, so preparing stops at Create with ENOENT instead of
    // making them.
    row("missing with its parent", "srv/fax/db/", Entry::Nothing, ENOENT, ENOENT, Step::Create, ENOENT);
    row("a file", "db/", Entry::File, ENOTDIR, ENOTDIR, Step::Write, ENOTDIR);
    row("a FIFO", "db/", Entry::Fifo, ENOTDIR, ENOTDIR, Step::Write, ENOTDIR);
    // A dangling link stops at Write; nothing is created at its target.
    row("a link to nothing", "db/", Entry::LinkToNothing, ENOENT, ENOENT, Step::Write, ENOENT);
    // A path that goes through a file fails with ENOTDIR at the Create step.
    row("under a file", "db/inner/", Entry::File, ENOTDIR, ENOTDIR, Step::Create, ENOTDIR);
}

void TestIniFile::folderChecks()
{
    QFETCH(QString, path);
    QFETCH(int, entry);
    QFETCH(int, forReading);
    QFETCH(int, forWriting);
    QFETCH(int, step);
    QFETCH(int, prepareError);
    QFETCH(bool, createdOne);
    QTemporaryDir root;
    // The entry is always made at root/db, while the checked path may end in a slash or go one
    // level deeper.
    make(root.filePath("db"), static_cast<Entry>(entry));
    const QString folder = root.filePath(path);
    QCOMPARE(FolderCheck::forReading(folder), forReading);
    QCOMPARE(FolderCheck::forWriting(folder), forWriting);
    const SetupCheck::DatabaseFolder prepared = SetupCheck::prepareDatabaseFolder(folder);
    QCOMPARE(static_cast<int>(prepared.step), step);
    QCOMPARE(prepared.error, prepareError);
    if (createdOne)
        QCOMPARE(FolderCheck::forWriting(folder), 0);
    // Only the last level is ever created: never a parent, never through a link.
    QVERIFY(!QFileInfo::exists(root.filePath("srv")));
    // db.target may exist only when it was made as a link's folder, so preparing never creates
    // anything through a dangling link.
    QVERIFY(
        !QFileInfo::exists(root.filePath("db.target")) || static_cast<Entry>(entry) == Entry::LinkToFolder);
}

// An absolute XDG_CONFIG_HOME is used as given. Otherwise the path falls back to .config under
// HOME, and the trailing slash on HOME does not double up. A relative setting is ignored. With
// neither variable set the result is empty.
void TestIniFile::userSettingsFile_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/home/anna/cfg") << QByteArray("/home/anna")
                                     << QStringLiteral("/home/anna/cfg/ventrola/conf.ini");
    QTest::newRow("default under the home")
        << QByteArray() << QByteArray("/home/anna") << QStringLiteral("/home/anna/.config/ventrola/conf.ini");
    QTest::newRow("a relative XDG_CONFIG_HOME is ignored") << QByteArray(
        "cfg") << QByteArray("/home/anna/") << QStringLiteral("/home/anna/.config/ventrola/conf.ini");
    QTest::newRow("no home") << QByteArray() << QByteArray() << QString();
    // The bytes are not valid UTF-8 and are decoded with FileName::decode; an absolute config home
    // is enough even without HOME.
    QTest::newRow("bytes kept") << QByteArray("/home/b\xe9"
                                              "a")
                                << QByteArray()
                                << FileName::decode("/home/b\xe9"
                                                    "a")
            + QStringLiteral("/ventrola/conf.ini");
}

// Both variables are set only for the inner block and restored when it ends, before the path is
// compared.
void TestIniFile::userSettingsFile()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    QString path;
    {
        const TestSupport::ScopedVariable configVariable("XDG_CONFIG_HOME", configHome);
        const TestSupport::ScopedVariable homeVariable("HOME", home);
        path = ProgramPaths::userSettingsFilePath();
    }
    QCOMPARE(path, expected);
}

// This is a test main without a GUI. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
