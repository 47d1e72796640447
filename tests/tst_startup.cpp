// Start-up: the settings file check, the folder paths, the database folder, every wrong setup named,
// and where the column widths are kept.
#include "mainwindow/Form1.h"
#include "mainwindow/SetupText.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "widgets/GridControl.h"

#include <QLabel>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::crlf;

namespace {

// Walks the folder recursively, hidden and system entries included, and sorts the paths. Two
// snapshots compare equal exactly when no entry was added, removed or renamed beneath it. File
// contents are not compared.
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

// Effective user id 0. Only such a run can give files to another owner or drop to another user, so
// the rows that need that skip otherwise.
bool isRoot()
{
    return ::geteuid() == 0;
}

// What one start-up left: its outcome, its message boxes, the notice and the two folders.
struct Outcome
{
    bool loaded = false;
    QStringList messages;
    bool noticeShown = false;
    QString notice;
    QString database;
    QString repository;
    // The first four column widths of List1, read right after the load and before any `setWidths`
    // are applied. A later start-up therefore shows what an earlier close saved.
    QList<int> widths;
};

// Writes every field so a child process can hand outcomes back. The reading operator below must
// take the same fields in the same order, or every later field in the stream is misread.
QDataStream &operator<<(QDataStream &out, const Outcome &o)
{
    return out << o.loaded << o.messages << o.noticeShown << o.notice << o.database << o.repository
               << o.widths;
}

QDataStream &operator>>(QDataStream &in, Outcome &o)
{
    return in >> o.loaded >> o.messages >> o.noticeShown >> o.notice >> o.database >> o.repository
        >> o.widths;
}

// Runs the real start-up in the program folder; `setWidths`, when given, are set and the window closed,
// as a user who resized the columns.
Outcome startUp(const QString &programDir, const QList<int> &setWidths = {},
    Form1::Loading loading = Form1::Loading::Now)
{
    // Called first, as init() also does, so each of several start-ups in one test begins from the
    // same shared state.
    TestSupport::resetSharedState();
    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    Outcome outcome;
    {
        Form1 form(Services {&messages, &opener}, programDir);
        outcome.loaded = form.Load(loading);
        // The timer is stopped so no tick starts a walk while only the first load is being
        // awaited.
        form.Timer1()->stop();
        // Waits up to 60 s. On timeout a line is added to the messages instead of failing here, so
        // the caller's comparison of messages shows the hang.
        if (!QTest::qWaitFor([&form] { return !form.isLoading(); }, 60000))
            outcome.messages.append(QStringLiteral("the first load never ended"));
        outcome.noticeShown = !form.setupNotice()->isHidden();
        outcome.notice = form.setupNotice()->accessibleDescription();
        for (int c = 0; c < 4; ++c)
            outcome.widths.append(form.List1()->ColWidth(c));
        // Widths are set only after the current ones were read into `outcome.widths`. Closing only
        // when widths were given lets other start-ups leave conf.ini untouched.
        for (int c = 0; c < setWidths.size(); ++c)
            form.List1()->setColWidth(c, setWidths.at(c));
        if (!setWidths.isEmpty())
            form.close();
    }
    // Appended after any timeout line, so that line comes first in the list.
    outcome.messages += messages.shown;
    // Module1's paths are read after the form is gone; they hold what the start-up stored.
    outcome.database = Module1::DatabasePath;
    outcome.repository = Module1::RepositoryPath;
    return outcome;
}

// The same start-ups as the unprivileged user (root ignores permissions), in a child process that hands
// its outcomes back through a file in `exchange`, a folder that user may write. Runs in this process
// when `unprivileged` is false.
QList<Outcome> asUser(bool unprivileged, const QString &exchange, const std::function<QList<Outcome>()> &run)
{
    // Without a user switch the start-ups run here and nothing goes through the file.
    if (!unprivileged)
        return run();
    const QString file = exchange + QStringLiteral("/outcomes");
    // Removed first so that a file left by an earlier row cannot be read as this run's result.
    QFile::remove(file);
    // The lambda's return value is the child's status: 1 when the outcomes file cannot be written.
    const int status = TestSupport::runUnprivileged([&] {
        const QList<Outcome> outcomes = run();
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QDataStream stream(&out);
        stream << outcomes;
        return 0;
    });
    QList<Outcome> outcomes;
    QFile in(file);
    // A failed child or a missing file gives an empty list. The callers' size checks turn that
    // into a failure.
    if (status != 0 || !in.open(QIODevice::ReadOnly))
        return outcomes;
    QDataStream stream(&in);
    stream >> outcomes;
    return outcomes;
}

// Readable and passable by everyone, as an installed program's folders are.
bool openToAll(const QString &path)
{
    // Owner may read, write and enter; everyone else may read and enter. Returns false when chmod
    // fails, so callers can QVERIFY it.
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before every test function and every data row.
    void init() { TestSupport::resetSharedState(); }
    void missingSettingsFile_data();
    void missingSettingsFile();
    void folderPaths_data();
    void folderPaths();
    void databaseFolder();
    void setups_data();
    void setups();
    void lfSettingsSurviveTheWidthSave();
    void noticeClearsItself();
    void causes_data();
    void causes();
    void widthsOfAUserWhoMayNotRewriteConfIni_data();
    void widthsOfAUserWhoMayNotRewriteConfIni();
    void widthsWhereConfIniIsTheUsers();
};

// Every row lacks a regular file named exactly "conf.ini": no file at all, two differently cased
// names, or a folder with that name. Each must count as missing.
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
    // The snapshot holds the program folder with the wrongly named entry. Start-up must add
    // nothing to it, not even the database folder that the file names.
    const QStringList before = treeOf(program.path());

    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    {
        Form1 form(Services {&messages, &opener}, program.path());
        // A missing settings file fails the load and leaves the timer stopped.
        QVERIFY(!form.Load());
        QVERIFY(!form.Timer1()->isActive());
        form.close();
    }
    // Exactly one message box, and no other.
    QCOMPARE(messages.shown, QStringList {QStringLiteral("Ventrola|File Configurazione mancante!")});
    QCOMPARE(treeOf(program.path()), before);
}

void TestStartup::folderPaths_data()
{
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<QString>("expected");
    // A separator is appended only when the path lacks one. Doubled separators stay as written. A
    // non-ASCII path written as UTF-8 comes back intact.
    QTest::newRow("no separator") << QByteArray("/srv/fax/db") << QStringLiteral("/srv/fax/db/");
    QTest::newRow("separator kept") << QByteArray("/srv/fax/db/") << QStringLiteral("/srv/fax/db/");
    QTest::newRow("two separators kept") << QByteArray("/srv/fax/db//") << QStringLiteral("/srv/fax/db//");
    QTest::newRow("accents") << QByteArray("/srv/fax/però") << QStringLiteral("/srv/fax/però/");
}

void TestStartup::folderPaths()
{
    QFETCH(QByteArray, database);
    QFETCH(QString, expected);
    QTemporaryDir program;
    QVERIFY(TestSupport::writeFile(program.filePath("conf.ini"),
        crlf("[Default]|path_database=") + database + crlf("|path_repository=") + program.path().toUtf8()
            + "\r\n"));
    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    Form1 form(Services {&messages, &opener}, program.path());
    // The database folder in these rows may not exist; the load still succeeds.
    QVERIFY(form.Load());
    QCOMPARE(Module1::DatabasePath, expected);
    // The repository path gets the same single trailing separator.
    QCOMPARE(Module1::RepositoryPath, program.path() + u'/');
    QVERIFY(form.Timer1()->isActive());
    // A successful load starts the timer at 1500 ms.
    QCOMPARE(form.Timer1()->interval(), 1500);
}

void TestStartup::databaseFolder()
{
    // Missing with its parent present: created. Parent missing too: not created, start-up goes on.
    // The repository folder is never created.
    QTemporaryDir root;
    // `database` is the folder named in conf.ini. `created` says whether start-up must create it.
    struct Case
    {
        QString database;
        bool created;
    };
    // The first case has its parent (the temporary root) present. The second case's parent "no" is
    // missing.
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
        // The database folder is created only when its parent exists; otherwise the load still
        // succeeds.
        QCOMPARE(QFileInfo(c.database).isDir(), c.created);
        QVERIFY(!QFileInfo::exists(root.filePath("in")));
        // With the repository missing, the file count is zero and FileNames holds one empty
        // string.
        QCOMPARE(Module1::FileCount, 0);
        QCOMPARE(Module1::FileNames, QStringList {QString()});
    }
}

namespace {

// How a case lays out its folders beyond conf.ini. $ROOT in a case's texts stands for the folder that
// holds the program folder, the repository and the database.
enum class Layout {
    Folders, // $ROOT/in and $ROOT/db made
    Nothing, // no folder made
    // $ROOT/in replaced by a regular file.
    RepositoryIsAFile,
    DatabaseIsAFile,
    // conf.ini made with mkfifo instead of written.
    SettingsAFifo,
    // conf.ini a symbolic link to $ROOT/etc/conf.ini, which is never made.
    SettingsLinkToNothing,
    // conf.ini a symbolic link to $ROOT/etc/conf.ini, which holds the row's text and is open to
    // all.
    SettingsLinkToTheAdministrators,
    SettingsOnlyRootReads, // mode 640, root's
    RepositoryOnlyRootReads, // mode 700, root's
    DatabaseOnlyRootWrites, // mode 755, root's
};

} // namespace

void TestStartup::setups_data()
{
    QTest::addColumn<QByteArray>("conf");
    // The Layout value travels as an int and is cast back in setups().
    QTest::addColumn<int>("layout");
    // True only for the last three rows, which run as the unprivileged user through asUser.
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("notice");
    // row() adds each case twice, once with Loading::Now and once with Loading::InBackground. Both
    // must give the same outcome.
    QTest::addColumn<bool>("background");

    // "$ROOT" is replaced with the test's temporary folder in setups() before conf.ini is written.
    // In expected texts, "$CONF" becomes the path of conf.ini.
    const QByteArray both = crlf("[Default]|path_database=$ROOT/db/|path_repository=$ROOT/in/|");
    const auto row = [](const char *name, const QByteArray &conf, Layout layout, bool loaded,
                         const QStringList &messages, const QString &notice, bool unprivileged = false) {
        // The window's start, which reads the folders in the background, ends where a direct one does.
        for (const bool background : {false, true}) {
            QTest::addRow("%s%s", name, background ? " (in the background)" : "")
                << conf << static_cast<int>(layout) << unprivileged << loaded << messages << notice
                << background;
        }
    };
    // Shared start of the message for the FIFO, the dangling link and the mode-640 rows; each row
    // adds its own cause.
    const QString unreadable = QStringLiteral("Ventrola|Impossibile leggere il file di configurazione $CONF");

    row("all in place", both, Layout::Folders, true, {}, {});
    // Neither folder exists and the database's parent $ROOT/srv/fax/ is missing, so nothing can be
    // created. The result is one message box plus a two-line notice, the repository line first.
    row("shipped conf.ini, folders not made yet",
        crlf("[Default]|path_database=$ROOT/srv/fax/db/|path_repository=$ROOT/srv/fax/in/|"), Layout::Nothing,
        true,
        {"Ventrola|Impossibile creare la cartella del database $ROOT/srv/fax/db/: la cartella $ROOT/srv/fax/ "
         "non esiste."},
        "Impossibile leggere la cartella dei fax $ROOT/srv/fax/in/: non esiste.\n"
        "Impossibile creare la cartella del database $ROOT/srv/fax/db/: la cartella $ROOT/srv/fax/ non "
        "esiste.");
    // Here the database's parent $ROOT exists, so start-up creates it. Only the repository notice
    // remains, and no box is shown.
    row("database made when missing", both, Layout::Nothing, true, {},
        "Impossibile leggere la cartella dei fax $ROOT/in/: non esiste.");
    // LF alone and CR alone are read like CRLF, and both keys are found.
    row("LF line ends (heredoc, printf)", "[Default]\npath_database=$ROOT/db/\npath_repository=$ROOT/in/\n",
        Layout::Folders, true, {}, {});
    row("CR line ends", "[Default]\rpath_database=$ROOT/db/\rpath_repository=$ROOT/in/\r", Layout::Folders,
        true, {}, {});
    // A missing or empty key fails the load with a box naming that key and shows no notice.
    row("repository key missing", crlf("[Default]|path_database=$ROOT/db/|"), Layout::Folders, false,
        {"Ventrola|Il file di configurazione $CONF non indica la cartella dei fax: la chiave "
         "path_repository nella sezione [Default] manca o è vuota."},
        {});
    row("database key empty", crlf("[Default]|path_database=|path_repository=$ROOT/in/|"), Layout::Folders,
        false,
        {"Ventrola|Il file di configurazione $CONF non indica la cartella del database: la chiave "
         "path_database nella sezione [Default] manca o è vuota."},
        {});
    // When both keys are absent, a single message names both.
    row("empty conf.ini", {}, Layout::Folders, false,
        {"Ventrola|Il file di configurazione $CONF non indica né la cartella del database né la cartella "
         "dei fax: le chiavi path_database e path_repository nella sezione [Default] mancano o sono vuote."},
        {});
    // LF line ends followed by a final CR: both keys go unread, exactly as in the empty file.
    row("a CR makes LF an ordinary character",
        "[Default]\npath_database=$ROOT/db/\npath_repository=$ROOT/in/\r", Layout::Folders, false,
        {"Ventrola|Il file di configurazione $CONF non indica né la cartella del database né la cartella "
         "dei fax: le chiavi path_database e path_repository nella sezione [Default] mancano o sono vuote."},
        {});
    // A file in the repository's place only gives a notice. A file in the database's place also
    // gives a box.
    row("repository is a file", both, Layout::RepositoryIsAFile, true, {},
        "Impossibile leggere la cartella dei fax $ROOT/in/: non è una cartella.");
    row("database is a file", both, Layout::DatabaseIsAFile, true,
        {"Ventrola|Impossibile scrivere nella cartella del database $ROOT/db/: non è una cartella."},
        "Impossibile scrivere nella cartella del database $ROOT/db/: non è una cartella.");
    row("conf.ini a FIFO", both, Layout::SettingsAFifo, false, {unreadable + ": non è un file regolare."},
        {});
    row("conf.ini a link to nothing", both, Layout::SettingsLinkToNothing, false,
        {unreadable + " (collegamento a $ROOT/etc/conf.ini): non esiste."}, {});
    // A link to a readable file is followed and loads normally.
    row("conf.ini a link to the administrator's file", both, Layout::SettingsLinkToTheAdministrators, true,
        {}, {});
    // Mode 640 owned by root: the unprivileged user gets a permission error and the load fails.
    row("conf.ini only root reads (640)", both, Layout::SettingsOnlyRootReads, false,
        {unreadable + ": permesso negato."}, {}, true);
    row("repository only root reads", both, Layout::RepositoryOnlyRootReads, true, {},
        "Impossibile leggere la cartella dei fax $ROOT/in/: permesso negato.", true);
    row("database only root writes", both, Layout::DatabaseOnlyRootWrites, true,
        {"Ventrola|Impossibile scrivere nella cartella del database $ROOT/db/: permesso negato."},
        "Impossibile scrivere nella cartella del database $ROOT/db/: permesso negato.", true);
}

void TestStartup::setups()
{
    QFETCH(QByteArray, conf);
    QFETCH(int, layout);
    QFETCH(bool, unprivileged);
    QFETCH(bool, loaded);
    QFETCH(QStringList, messages);
    QFETCH(QString, notice);
    QFETCH(bool, background);
    // Without root the user cannot be switched, so these rows would repeat the privileged ones.
    if (unprivileged && !isRoot())
        QSKIP("Only root can hand a file to another user; as that user the case is the same as before.");

    QTemporaryDir rootDir;
    const QString root = rootDir.path();
    const QString program = root + QStringLiteral("/program");
    const QString settings = program + QStringLiteral("/conf.ini");
    QVERIFY(QDir().mkpath(program));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/exchange")));
    // Qt's 0x7777 grants every permission to everyone, so the child can write its outcomes file
    // here.
    QVERIFY(QFile::setPermissions(root + QStringLiteral("/exchange"), QFileDevice::Permissions(0x7777)));
    // The unprivileged user must be able to reach conf.ini through both folders.
    QVERIFY(openToAll(root) && openToAll(program));
    // Fills this run's paths into an expected text.
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("$CONF"), settings).replace(QStringLiteral("$ROOT"), root);
    };
    conf.replace("$ROOT", root.toUtf8());

    switch (static_cast<Layout>(layout)) {
    case Layout::Nothing: break;
    case Layout::SettingsLinkToTheAdministrators:
    case Layout::SettingsLinkToNothing:
    case Layout::SettingsAFifo:
    case Layout::Folders:
    case Layout::RepositoryIsAFile:
    case Layout::DatabaseIsAFile:
    case Layout::SettingsOnlyRootReads:
    case Layout::RepositoryOnlyRootReads:
    case Layout::DatabaseOnlyRootWrites:
        // Every layout but Nothing starts from both folders. The repository is open to all for
        // reading.
        QVERIFY(QDir().mkpath(root + "/in") && openToAll(root + "/in"));
        // The unprivileged user writes records here, except where that is the case.
        QVERIFY(QDir().mkpath(root + "/db"));
        // Only the DatabaseOnlyRootWrites layout gets mode 0755, so only the owner writes there.
        // Every other layout gets a database folder writable by all.
        QVERIFY(static_cast<Layout>(layout) == Layout::DatabaseOnlyRootWrites
                ? openToAll(root + "/db")
                : QFile::setPermissions(root + "/db", QFileDevice::Permissions(0x7777)));
        break;
    }
    const QByteArray settingsPath = QFile::encodeName(settings);
    const QByteArray administrators = QFile::encodeName(root + QStringLiteral("/etc/conf.ini"));
    // Places conf.ini itself: a FIFO, a link to nothing, a link to a real file under $ROOT/etc, or
    // an ordinary file for all other layouts.
    switch (static_cast<Layout>(layout)) {
    case Layout::SettingsAFifo: QCOMPARE(::mkfifo(settingsPath.constData(), 0644), 0); break;
    case Layout::SettingsLinkToNothing:
        QCOMPARE(::symlink(administrators.constData(), settingsPath.constData()), 0);
        break;
    case Layout::SettingsLinkToTheAdministrators:
        QVERIFY(QDir().mkpath(root + QStringLiteral("/etc")) && openToAll(root + QStringLiteral("/etc")));
        QVERIFY(TestSupport::writeFile(QFile::decodeName(administrators), conf));
        QCOMPARE(::symlink(administrators.constData(), settingsPath.constData()), 0);
        break;
    default: QVERIFY(TestSupport::writeFile(settings, conf)); break;
    }
    // Damage that needs the folders and conf.ini to exist already: a folder replaced by a file, or
    // a narrowed mode.
    switch (static_cast<Layout>(layout)) {
    case Layout::RepositoryIsAFile:
        QVERIFY(QDir(root + "/in").removeRecursively() && TestSupport::writeFile(root + "/in", "%PDF"));
        break;
    case Layout::DatabaseIsAFile:
        QVERIFY(QDir(root + "/db").removeRecursively() && TestSupport::writeFile(root + "/db", "x"));
        break;
    case Layout::SettingsOnlyRootReads: QCOMPARE(::chmod(settingsPath.constData(), 0640), 0); break;
    case Layout::RepositoryOnlyRootReads:
        QCOMPARE(::chmod(QFile::encodeName(root + "/in").constData(), 0700), 0);
        break;
    default: break;
    }
    // Taken after the layout is complete, so only start-up's own changes would show.
    const QStringList before = treeOf(root);

    // One start-up per row, in the child process when `unprivileged` is set.
    const QList<Outcome> outcomes = asUser(
        unprivileged, root + QStringLiteral("/exchange"), [&] {
        return QList<Outcome> {
            startUp(program, {}, background ? Form1::Loading::InBackground : Form1::Loading::Now)};
    });
    // An empty list means the child failed or could not write its file.
    QCOMPARE(outcomes.size(), 1);
    const Outcome &outcome = outcomes.front();
    QStringList expectedMessages;
    for (const QString &message : messages)
        expectedMessages.append(expand(message));
    // Messages are compared in order, after the placeholders are filled.
    QCOMPARE(outcome.messages, expectedMessages);
    QCOMPARE(outcome.loaded, loaded);
    QCOMPARE(outcome.notice, expand(notice));
    // The label must be visible exactly when a notice text is expected.
    QCOMPARE(outcome.noticeShown, !notice.isEmpty());
    if (loaded) {
        // Never the root folder, whatever the line ends.
        QVERIFY(outcome.repository.startsWith(root));
        QVERIFY(outcome.database.startsWith(root));
    } else {
        // A start that ends creates nothing.
        QStringList after = treeOf(root);
        // The outcomes file written by the child is the only entry start-up did not make.
        after.removeAll(root + QStringLiteral("/exchange/outcomes"));
        QCOMPARE(after, before);
    }
}

void TestStartup::lfSettingsSurviveTheWidthSave()
{
    // A conf.ini written with LF alone, rewritten by the width save at the close, still names both
    // folders at the next start, and keeps its LF line ends.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir("in") && QDir(root.path()).mkdir("program"));
    const QString conf = root.filePath("program/conf.ini");
    const QByteArray before = "[Default]\npath_database=" + root.filePath("db").toUtf8()
        + "\npath_repository=" + root.filePath("in").toUtf8() + "\n";
    QVERIFY(TestSupport::writeFile(conf, before));
    // The first start sets four widths and closes; the close writes them into conf.ini.
    const Outcome first = startUp(root.filePath("program"), {3000, 2000, 1500, 4500});
    QVERIFY(first.loaded);
    QCOMPARE(
        TestSupport::readFile(conf), before + "\n[ListWidth]\nCol4=4500\nCol3=1500\nCol2=2000\nCol1=3000\n");
    const Outcome second = startUp(root.filePath("program"));
    QVERIFY(second.loaded);
    QCOMPARE(second.messages, QStringList());
    QCOMPARE(second.repository, root.filePath("in") + u'/');
    // The second start reads the saved widths back in column order Col1 to Col4.
    QCOMPARE(second.widths, (QList<int> {3000, 2000, 1500, 4500}));
}

void TestStartup::noticeClearsItself()
{
    // A repository missing for a while (a share not mounted yet) and a database folder taken away are
    // a notice that the ticks' walks show and take down again; no message box at any tick.
    QTemporaryDir root;
    // Longer than the notice's line, which shortens it.
    const QString repository = root.filePath(QStringLiteral("condivisione-dell-ufficio-protocollo-non-ancora-"
                                                            "montata-al-momento-dell-avvio/fax-in-arrivo"));
    const QString database = root.filePath(QStringLiteral("db"));
    QVERIFY(QDir().mkpath(root.filePath("program")) && QDir().mkpath(database));
    QVERIFY(TestSupport::writeFile(root.filePath("program/conf.ini"),
        crlf("[Default]|path_database=") + database.toUtf8() + crlf("|path_repository=") + repository.toUtf8()
            + "\r\n"));
    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    Form1 form(Services {&messages, &opener}, root.filePath("program"));
    QVERIFY(form.Load());
    // Stopped so only walk() drives ticks from here on.
    form.Timer1()->stop();
    QLabel *notice = form.setupNotice();
    QCOMPARE(notice->objectName(), QStringLiteral("setup_notice"));
    QCOMPARE(notice->accessibleName(), QStringLiteral("Avviso"));
    const QString missing
        = QStringLiteral("Impossibile leggere la cartella dei fax %1/: non esiste.").arg(repository);
    QVERIFY(!notice->isHidden());
    QCOMPARE(notice->accessibleDescription(), missing);
    // The tooltip and the accessible description carry the full text with the whole path; only the
    // visible text is shortened.
    QCOMPARE(notice->toolTip(), missing);
    // Shown in a few words; the long path gives way in its middle, never which folder or why.
    const auto checkShown = [notice](const QString &words, const QString &why) {
        const QStringList lines = notice->text().split(u'\n');
        QVERIFY2(
            lines.join(u' ').startsWith(words) && lines.join(u' ').endsWith(why), qPrintable(notice->text()));
        for (const QString &line : lines)
            QVERIFY2(notice->fontMetrics().horizontalAdvance(line) <= notice->width(), qPrintable(line));
        QVERIFY(lines.size() * notice->fontMetrics().lineSpacing() <= notice->height());
    };
    checkShown(QStringLiteral("Cartella dei fax /"), QStringLiteral(": non esiste."));
    // U+2026, the ellipsis, marks where the long path was cut.
    QVERIFY(notice->text().contains(QChar(0x2026)));

    // One tick, then a wait until both the walk and any load it started have ended.
    const auto walk = [&] {
        form.timerTick();
        QTRY_VERIFY(!form.isWalking() && !form.isLoading());
    };
    // The repository is still missing, so the notice stays.
    walk();
    QVERIFY(!notice->isHidden());
    QVERIFY(QDir().mkpath(repository));
    walk();
    // Once the folder exists, the next walk hides the notice.
    QVERIFY(notice->isHidden());

    // The database folder taken away while running: the next walk, which a change in the repository
    // brings about, names it. While the notice shows, every tick looks, though the repository's stamp is
    // old enough to be trusted (older than the file system's clock tick), so the notice goes as soon as
    // the folder is back.
    QVERIFY(QDir(database).removeRecursively());
    // A new file changes the repository, so the next tick walks it.
    QVERIFY(TestSupport::writeFile(repository + QStringLiteral("/note.txt"), "not a fax"));
    // Just over one second, so at the tick the repository's stamp is older than a one-second clock
    // tick.
    QTest::qWait(1100);
    walk();
    QVERIFY(!notice->isHidden());
    QCOMPARE(notice->accessibleDescription(),
        QStringLiteral("Impossibile scrivere nella cartella del database %1/: non esiste.").arg(database));
    checkShown(QStringLiteral("Cartella del database /"), QStringLiteral(": non esiste."));
    QVERIFY(QDir().mkdir(database));
    walk();
    QVERIFY(notice->isHidden());
    // Neither problem ever raised a box.
    QCOMPARE(messages.shown, QStringList());
}

void TestStartup::causes_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("cause");
    // ENOTCONN and ESTALE share one text. Any errno not listed is named by its symbol, and 0 gives
    // the unknown-cause text.
    QTest::newRow("missing") << ENOENT << QStringLiteral("non esiste");
    QTest::newRow("no permission") << EACCES << QStringLiteral("permesso negato");
    QTest::newRow("not a folder") << ENOTDIR << QStringLiteral("non è una cartella");
    QTest::newRow("read-only disk") << EROFS << QStringLiteral("il disco è in sola lettura");
    QTest::newRow("share gone (sshfs)") << ENOTCONN << QStringLiteral("la cartella di rete non risponde");
    QTest::newRow("share gone (NFS)") << ESTALE << QStringLiteral("la cartella di rete non risponde");
    QTest::newRow("any other") << EBUSY << QStringLiteral("errore di sistema EBUSY");
    QTest::newRow("none known") << 0 << QStringLiteral("causa sconosciuta");
}

void TestStartup::causes()
{
    QFETCH(int, error);
    QFETCH(QString, cause);
    // Checked on SetupText directly, with no window.
    QCOMPARE(SetupText::cause(error), cause);
}

void TestStartup::widthsOfAUserWhoMayNotRewriteConfIni_data()
{
    // False: conf.ini is a root-owned file in the program folder. True: conf.ini is a link to
    // $ROOT/etc/conf.ini.
    QTest::addColumn<bool>("link");
    QTest::newRow("conf.ini root's, 644") << false;
    QTest::newRow("conf.ini a link to the administrator's file") << true;
}

void TestStartup::widthsOfAUserWhoMayNotRewriteConfIni()
{
    // A clerk resizes the columns and closes: the widths go to the clerk's own file, which the next
    // start reads first; the administrator's conf.ini is read, never rewritten. Before the clerk has a
    // file of their own, the widths of conf.ini apply.
    QFETCH(bool, link);
    if (!link && !isRoot())
        QSKIP("Only root can hand conf.ini to another owner; the link row shows the same as any user.");
    QTemporaryDir rootDir;
    const QString root = rootDir.path();
    const QString program = root + QStringLiteral("/program");
    // The file that actually holds the administrator's settings: the link's target, or conf.ini
    // itself.
    const QString admin
        = link ? root + QStringLiteral("/etc/conf.ini") : program + QStringLiteral("/conf.ini");
    // XDG_CONFIG_HOME for the child. The clerk's own file is expected at ventrola/conf.ini inside
    // it.
    const QString config = root + QStringLiteral("/home/config");
    for (const QString &folder : {program, QFileInfo(admin).path(), config})
        QVERIFY(QDir().mkpath(folder));
    for (const QString &folder : {root, program, QFileInfo(admin).path()})
        QVERIFY(openToAll(folder));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/in")) && openToAll(root + QStringLiteral("/in")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/db")));
    // The database, home and config folders are writable by all, so the unprivileged child can
    // write records and its own file there.
    for (const QString &folder : {root + QStringLiteral("/db"), root + QStringLiteral("/home"), config})
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    // The [ListWidth] section lists Col4 first, the order the program itself writes.
    const QByteArray text = crlf("[Default]|path_database=") + root.toUtf8() + crlf("/db/|path_repository=")
        + root.toUtf8() + crlf("/in/||[ListWidth]|Col4=2400|Col3=1800|Col2=1700|Col1=3600|");
    QVERIFY(TestSupport::writeFile(admin, text));
    QCOMPARE(::chmod(QFile::encodeName(admin).constData(), 0644), 0);
    if (link)
        QCOMPARE(::symlink(QFile::encodeName(admin).constData(),
                     QFile::encodeName(program + QStringLiteral("/conf.ini")).constData()),
            0);
    // The owner and permissions are kept to show they are unchanged after the child's start-ups.
    const QFileInfo adminBefore(admin);

    // Both start-ups run in one child: the first sets widths and closes, the second reads what was
    // saved.
    const QList<Outcome> outcomes = asUser(true, config, [&] {
        // Set inside the child, so the test process's environment is unchanged.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        const Outcome first = startUp(program, {3000, 2000, 1500, 4500});
        return QList<Outcome> {first, startUp(program)};
    });
    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(0).messages, QStringList());
    // With no file of the clerk's own yet, conf.ini's widths apply in column order: Col1 3600,
    // Col2 1700, Col3 1800, Col4 2400.
    QCOMPARE(outcomes.at(0).widths, (QList<int> {3600, 1700, 1800, 2400}));
    QCOMPARE(outcomes.at(1).messages, QStringList());
    QCOMPARE(outcomes.at(1).widths, (QList<int> {3000, 2000, 1500, 4500}));
    // The clerk's file holds only the [ListWidth] section, not the folder keys.
    QCOMPARE(TestSupport::readFile(config + QStringLiteral("/ventrola/conf.ini")),
        crlf("[ListWidth]|Col4=4500|Col3=1500|Col2=2000|Col1=3000|"));
    const QFileInfo adminAfter(admin);
    // Same bytes, same owner, same permissions: conf.ini was only read.
    QCOMPARE(TestSupport::readFile(admin), text);
    QCOMPARE(adminAfter.ownerId(), adminBefore.ownerId());
    QCOMPARE(adminAfter.permissions(), adminBefore.permissions());
    // In the link row the link stays in place; in the other row conf.ini was not replaced by a
    // link.
    QVERIFY(QFileInfo(program + QStringLiteral("/conf.ini")).isSymLink() == link);
}

void TestStartup::widthsWhereConfIniIsTheUsers()
{
    // Where the user may rewrite conf.ini, the widths go there, as before; a file of the user's own from
    // an earlier setup, which is read first, gets them too, so that it never brings back older widths.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir("in") && QDir(root.path()).mkdir("program"));
    const QString conf = root.filePath("program/conf.ini");
    const QByteArray before = crlf("[Default]|path_database=") + root.filePath("db").toUtf8()
        + crlf("|path_repository=") + root.filePath("in").toUtf8() + "\r\n";
    QVERIFY(TestSupport::writeFile(conf, before));
    const QString config = root.filePath("config");
    // The variable is restored when the test ends, so later tests see the old value.
    const TestSupport::ScopedVariable configHome("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QString user = config + QStringLiteral("/ventrola/conf.ini");

    startUp(root.filePath("program"), {3000, 2000, 1500, 4500});
    QCOMPARE(
        TestSupport::readFile(conf), before + crlf("|[ListWidth]|Col4=4500|Col3=1500|Col2=2000|Col1=3000|"));
    // When conf.ini can be rewritten, no file of the user's own is created.
    QVERIFY(!QFileInfo::exists(user));

    QVERIFY(QDir().mkpath(QFileInfo(user).path()));
    // A user file from an earlier setup, with widths of 100.
    QVERIFY(TestSupport::writeFile(user, crlf("[ListWidth]|Col1=100|Col2=100|Col3=100|Col4=100|")));
    // The user file is read first, so the start shows 100s. It then sets new widths and closes.
    QCOMPARE(startUp(root.filePath("program"), {1000, 1100, 1200, 1300}).widths,
        (QList<int> {100, 100, 100, 100}));
    // The next start shows the new widths, so the user file received them.
    QCOMPARE(startUp(root.filePath("program")).widths, (QList<int> {1000, 1100, 1200, 1300}));
    // conf.ini receives the same widths, with CRLF ends like the rest of the file.
    QCOMPARE(
        TestSupport::readFile(conf), before + crlf("|[ListWidth]|Col4=1300|Col3=1200|Col2=1100|Col1=1000|"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
