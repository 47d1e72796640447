// Start-up: the settings file check, the folder paths and the database folder.
#include "mainwindow/Form1.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

using TestSupport::crlf;

namespace {

QStringList treeOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    entries.sort();
    return entries;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::resetSharedState(); }
    void missingSettingsFile_data();
    void missingSettingsFile();
    void folderPaths_data();
    void folderPaths();
    void databaseFolder();
};

void TestStartup::missingSettingsFile_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("isFolder");
    QTest::newRow("none") << QString() << false;
    QTest::newRow("CONF.INI") << QStringLiteral("CONF.INI") << false;
    QTest::newRow("Conf.ini") << QStringLiteral("Conf.ini") << false;
    QTest::newRow("folder named conf.ini") << QStringLiteral("conf.ini") << true;
}

void TestStartup::missingSettingsFile()
{
    QFETCH(QString, entry);
    QFETCH(bool, isFolder);
    QTemporaryDir program;
    if (isFolder)
        QVERIFY(QDir(program.path()).mkdir(entry));
    else if (!entry.isEmpty())
        QVERIFY(TestSupport::writeFile(
            program.filePath(entry), crlf("[Default]|path_database=") + program.filePath("db").toUtf8()));
    const QStringList before = treeOf(program.path());

    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    {
        Form1 form(Services {&messages, &opener}, program.path());
        QVERIFY(!form.Load());
        QVERIFY(!form.Timer1()->isActive());
        form.close();
    }
    QCOMPARE(messages.shown, QStringList {QStringLiteral("Ventrola|File Configurazione mancante!")});
    QCOMPARE(treeOf(program.path()), before);
}

void TestStartup::folderPaths_data()
{
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no separator") << QByteArray("/srv/fax/db") << QStringLiteral("/srv/fax/db/");
    QTest::newRow("separator kept") << QByteArray("/srv/fax/db/") << QStringLiteral("/srv/fax/db/");
    QTest::newRow("two separators kept") << QByteArray("/srv/fax/db//") << QStringLiteral("/srv/fax/db//");
    QTest::newRow("accents") << QByteArray("/srv/fax/però") << QStringLiteral("/srv/fax/però/");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("/");
}

void TestStartup::folderPaths()
{
    QFETCH(QByteArray, database);
    QFETCH(QString, expected);
    QTemporaryDir program;
    QVERIFY(TestSupport::writeFile(
        program.filePath("conf.ini"), crlf("[Default]|path_database=") + database + "\r\n"));
    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    Form1 form(Services {&messages, &opener}, program.path());
    QVERIFY(form.Load());
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(Module1::DatabasePath, expected);
    QCOMPARE(Module1::RepositoryPath, QStringLiteral("/"));
    QVERIFY(form.Timer1()->isActive());
    QCOMPARE(form.Timer1()->interval(), 1500);
}

void TestStartup::databaseFolder()
{
    // Missing with its parent present: created. Parent missing too: not created, start-up goes on.
    // The repository folder is never created.
    QTemporaryDir root;
    struct Case
    {
        QString database;
        bool created;
    };
    const Case cases[] = {{root.filePath("db"), true}, {root.filePath("no/db"), false}};
    for (const Case &c : cases) {
        QTemporaryDir program;
        QVERIFY(TestSupport::writeFile(program.filePath("conf.ini"),
            crlf("[Default]|path_database=") + c.database.toUtf8() + crlf("|path_repository=")
                + root.filePath("in").toUtf8()));
        TestSupport::RecordingMessages messages;
        TestSupport::RecordingOpener opener;
        Form1 form(Services {&messages, &opener}, program.path());
        QVERIFY(form.Load());
        QCOMPARE(QFileInfo(c.database).isDir(), c.created);
        QVERIFY(!QFileInfo::exists(root.filePath("in")));
        QCOMPARE(Module1::FileCount, 0);
        QCOMPARE(Module1::FileNames, QStringList {QString()});
    }
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
