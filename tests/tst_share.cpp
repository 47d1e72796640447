// Both folders on a network share (an sshfs mount of a local sshd, set up by share/with_share.sh):
// faxes and records written on the server's side, as a fax server or another desktop writes them, and
// two instances of the program on two mounts of the same folders.
#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/ConflictDialog.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "files/WholeFile.h"
#include "mainwindow/Form1.h"
#include "records/RecordFiles.h"
#include "share/Desktops.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "widgets/GridControl.h"

#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <QDirIterator>

#include <csignal>
#include <cstdio>

using namespace Module1;

namespace {

// A file written as fax servers and our own saves write: beside it first, then renamed into place.
bool writeOnServer(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".part");
    // rename(2) replaces a file already there, as QFile::rename would not.
    return TestSupport::writeFile(temporary, bytes)
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

QByteArray keysOf(const QString &tag, int round)
{
    // Long enough that a record cut short by a stale size could not pass for a whole one.
    return QStringLiteral("nota %1 %2 %3|%1|ufficio").arg(tag).arg(round).arg(QString(400, u'x')).toUtf8();
}

// One program instance on `program`: saves the details of `fax` through the edit dialog `rounds` times,
// each with keysOf(tag, round), and checks after each that the record reads back whole. The exit status
// is the number of records that read back torn or empty.
int saveManyTimes(const QString &program, const QString &fax, const QString &tag, int rounds)
{
    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    Form1 form(Services {&messages, &opener}, program);
    if (!form.Load())
        return 100;
    form.Timer1()->stop();
    int bad = 0;
    for (int round = 0; round < rounds; ++round) {
        int row = 1;
        while (row < form.List1()->Rows() && form.List1()->TextMatrix(row, 0) != fax)
            ++row;
        if (row == form.List1()->Rows())
            return 101;
        form.List1()->setRow(row);
        form.List1()->setCol(1);
        const QStringList keys = QString::fromUtf8(keysOf(tag, round)).split(u'|');
        // The other instance changes the same fields at the same time: where it saved between this
        // dialog's opening and its "Salva", the user is asked, and keeps their own values.
        TestSupport::withModalDialogs<ConflictDialog>(
            [&] {
                TestSupport::withModalDialogs<Form2>([&] { form.List1_DblClick(); },
                    [&](Form2 *dialog) {
                        dialog->Text1()->setPlainText(keys.at(0));
                        dialog->Text2()->setText(keys.at(1));
                        dialog->Text3()->setText(keys.at(2));
                        dialog->findChild<QToolButton *>("Command2")->click();
                    });
            },
            [](ConflictDialog *question) { question->findChild<QPushButton *>("save")->click(); });
        const QStringList read = LoadRecord(fax);
        if (read.size() != 3 || !read.at(0).startsWith(QStringLiteral("nota ")) || read.at(0).size() < 400)
            ++bad;
    }
    return bad + int(messages.shown.size());
}

// The share's server stops answering, as one that hangs or a network that drops every packet: the
// processes that serve the mounts are stopped until the end of the scope. Nothing of the test may touch
// a mount meanwhile.
class ServerStopped
{
public:
    explicit ServerStopped(qint64 server)
    {
        // The server's process and every process below it.
        QList<qint64> family {server};
        for (qsizetype i = 0; i < family.size(); ++i) {
            QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
            while (processes.hasNext()) {
                const QString pid = processes.next().section(u'/', -1);
                const QByteArray stat = TestSupport::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
                // The parent is the second field after the name, which ends at the last ')'.
                const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
                if (fields.size() > 1 && fields.at(1).toLongLong() == family.at(i))
                    family.append(pid.toLongLong());
            }
        }
        m_stopped = family;
        for (const qint64 pid : m_stopped)
            ::kill(pid_t(pid), SIGSTOP);
    }
    ~ServerStopped() { resume(); }
    void resume()
    {
        for (const qint64 pid : std::exchange(m_stopped, {}))
            ::kill(pid_t(pid), SIGCONT);
    }
    qsizetype processes() const { return m_stopped.size(); }

private:
    QList<qint64> m_stopped;
};

} // namespace

class TestShare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void arrivalsWrittenOnTheServer();
    void saveAndPurgeLoseNothing();
    void twoInstancesSaveTheSameFax();
    void recordsRewrittenOnTheServerReadWhole();
    void wholeFilesReadThroughTheMount_data();
    void wholeFilesReadThroughTheMount();
    void staleEditKeepsTheOtherDesktopsNote();
    void sameFieldChangedOnBothDesktops_data();
    void sameFieldChangedOnBothDesktops();
    void newFaxSavedOnBothDesktops();
    void shareAwayOffersNoFaxBlank_data();
    void shareAwayOffersNoFaxBlank();
    void clockAheadFailsNoSave();
    void serverThatStopsAnswering();

private:
    QString server(const QString &path) const { return m_server + u'/' + m_case + u'/' + path; }
    // Mounts 1 and 2 have sshfs's default options, 3 and 4 dir_cache=no.
    QString mount(int which, const QString &path) const
    {
        const QString roots[] = {m_mount, m_mount2, m_fresh, m_fresh2};
        return roots[which - 1] + u'/' + m_case + u'/' + path;
    }
    // A program folder whose conf.ini names the case's folders on mount 1, 2, 3 or 4.
    QString programFor(int which)
    {
        auto folder = std::make_unique<QTemporaryDir>();
        const QByteArray conf = "[Default]\r\npath_database=" + mount(which, "db").toUtf8()
            + "\r\npath_repository=" + mount(which, "in").toUtf8() + "\r\n";
        if (!TestSupport::writeFile(folder->filePath("conf.ini"), conf))
            return {};
        m_programs.push_back(std::move(folder));
        return m_programs.back()->path();
    }
    std::unique_ptr<Form1> start(TestSupport::RecordingMessages *messages)
    {
        TestSupport::resetSharedState();
        auto form = std::make_unique<Form1>(Services {messages, &m_opener}, programFor(1));
        if (!form->Load())
            return nullptr;
        return form;
    }

    // A desktop on mount `which`, its program started and ready; null when it did not start. `wrapper`
    // runs the program (a fake clock), with `environment`.
    std::unique_ptr<Desktops::Desktop> desktop(int which, const QStringList &wrapper = {},
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        auto started = std::make_unique<Desktops::Desktop>();
        const QStringList command
            = wrapper + QStringList {QCoreApplication::applicationFilePath(), "--desktop", programFor(which)};
        if (!started->start(command.first(), command.mid(1), environment))
            return nullptr;
        return started;
    }
    QString keysOnServer(const QString &fax) const
    {
        return keysFromContents(TestSupport::readFile(server("db/" + fax + ".rsx")));
    }

    QString m_server;
    QString m_mount;
    QString m_mount2;
    QString m_fresh;
    QString m_fresh2;
    QString m_case;
    QByteArray m_pdf = SamplePdf::make();
    std::vector<std::unique_ptr<QTemporaryDir>> m_programs;
    TestSupport::RecordingOpener m_opener;
};

void TestShare::initTestCase()
{
    m_server = qEnvironmentVariable("VENTROLA_SHARE_SERVER");
    m_mount = qEnvironmentVariable("VENTROLA_SHARE_MOUNT");
    m_mount2 = qEnvironmentVariable("VENTROLA_SHARE_MOUNT2");
    m_fresh = qEnvironmentVariable("VENTROLA_SHARE_FRESH");
    m_fresh2 = qEnvironmentVariable("VENTROLA_SHARE_FRESH2");
    if (m_server.isEmpty() || m_mount.isEmpty() || m_mount2.isEmpty() || m_fresh.isEmpty()
        || m_fresh2.isEmpty())
        QSKIP("no network share mounted: run under tests/share/with_share.sh");
}

void TestShare::init()
{
    m_case = QString::fromLatin1(QTest::currentTestFunction());
    QVERIFY(QDir().mkpath(server("in")));
    QVERIFY(QDir().mkpath(server("db")));
}

void TestShare::cleanup()
{
    m_programs.clear();
}

void TestShare::arrivalsWrittenOnTheServer()
{
    // The timer runs as in the program; faxes arrive on the server's side and the ticks find each one.
    QVERIFY(writeOnServer(server("in/old.pdf"), m_pdf));
    TestSupport::RecordingMessages messages;
    const std::unique_ptr<Form1> form = start(&messages);
    QVERIFY(form);
    QCOMPARE(FileCount, 1);
    form->Timer1()->start();
    // One after the other, each found by a tick and saved in its dialog; the mount's own cache may hide
    // a new name for a while (sshfs keeps a listing 20 s).
    const QStringList arrivals = {"first.pdf", "second.pdf"};
    QStringList offered;
    for (const QString &name : arrivals) {
        TestSupport::withModalDialogs<Form3>(
            [&] {
                QVERIFY(writeOnServer(server("in/" + name), m_pdf));
                QTRY_COMPARE_WITH_TIMEOUT(offered.size(), arrivals.indexOf(name) + 1, 90000);
            },
            [&](Form3 *dialog) {
                offered.append(NewFileName);
                dialog->Text2()->setText("Mittente " + NewFileName);
                dialog->findChild<QToolButton *>("Command1")->click();
            });
    }
    QCOMPARE(offered, arrivals);
    QTRY_COMPARE_WITH_TIMEOUT(FileCount, 3, 90000);
    for (const QString &name : arrivals) {
        const QString keys = keysFromContents(TestSupport::readFile(server("db/" + name + ".rsx")));
        QVERIFY2(keys.contains("Mittente " + name), qPrintable(keys));
    }
    QCOMPARE(int(messages.shown.size()), 0);
}

void TestShare::saveAndPurgeLoseNothing()
{
    // 500 faxes with records; then, on the server, one fax leaves and another desktop adds a fax with
    // its record. A save here purges: only the record of the fax that left may go.
    QList<QPair<QString, QByteArray>> records;
    for (int i = 0; i < 500; ++i) {
        const QString name = QStringLiteral("fax-%1.pdf").arg(i);
        QVERIFY(TestSupport::writeFile(server("in/" + name), m_pdf));
        records.append({name, recordContents(QStringLiteral("nota %1|mittente|ufficio").arg(i))});
        QVERIFY(TestSupport::writeFile(server("db/" + name + ".rsx"), records.last().second));
    }
    TestSupport::RecordingMessages messages;
    const std::unique_ptr<Form1> form = start(&messages);
    QVERIFY(form);
    QCOMPARE(FileCount, 500);
    form->Timer1()->stop();

    QVERIFY(QFile::remove(server("in/fax-7.pdf")));
    QVERIFY(writeOnServer(server("in/late.pdf"), m_pdf));
    QVERIFY(writeOnServer(server("db/late.pdf.rsx"), recordContents("dall'altra scrivania|x|y")));

    form->List1()->setRow(1);
    form->List1()->setCol(1);
    const QString edited = form->List1()->TextMatrix(1, 0);
    TestSupport::withModalDialogs<Form2>([&] { form->List1_DblClick(); },
        [](Form2 *dialog) {
            dialog->Text2()->setText("nuovo mittente");
            dialog->findChild<QToolButton *>("Command2")->click();
        });
    QCOMPARE(int(messages.shown.size()), 0);
    QVERIFY(
        keysFromContents(TestSupport::readFile(server("db/" + edited + ".rsx"))).contains("nuovo mittente"));
    QCOMPARE(TestSupport::readFile(server("db/late.pdf.rsx")), recordContents("dall'altra scrivania|x|y"));
    for (const auto &[name, contents] : std::as_const(records)) {
        if (name == edited || name == "fax-7.pdf")
            continue;
        QVERIFY2(TestSupport::readFile(server("db/" + name + ".rsx")) == contents, qPrintable(name));
    }
}

void TestShare::twoInstancesSaveTheSameFax()
{
    // Two desktops, each with its own mount of the share, save the same fax over and over at once; then
    // one after the other. Every read finds a whole record, and the last save is the one that stays.
    QVERIFY(writeOnServer(server("in/shared.pdf"), m_pdf));
    QVERIFY(writeOnServer(server("in/other.pdf"), m_pdf));
    const QString first = programFor(1);
    const QString second = programFor(2);
    auto instance = [](const QString &program, const QString &tag, int rounds) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QCoreApplication::applicationFilePath(),
            {"--save", program, "shared.pdf", tag, QString::number(rounds)});
        return process;
    };
    {
        const auto a = instance(first, "A", 40);
        const auto b = instance(second, "B", 40);
        QVERIFY(a->waitForFinished(120000));
        QVERIFY(b->waitForFinished(120000));
        QCOMPARE(a->exitStatus(), QProcess::NormalExit);
        QCOMPARE(a->exitCode(), 0);
        QCOMPARE(b->exitCode(), 0);
    }
    for (const auto &[program, tag] : {std::pair {first, "A"}, std::pair {second, "B"}}) {
        const auto last = instance(program, tag, 1);
        QVERIFY(last->waitForFinished(60000));
        QCOMPARE(last->exitCode(), 0);
    }
    QCOMPARE(keysFromContents(TestSupport::readFile(server("db/shared.pdf.rsx"))).toUtf8(), keysOf("B", 0));
    QCOMPARE(QDir(server("db")).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList());
}

void TestShare::recordsRewrittenOnTheServerReadWhole()
{
    // This desktop has just read each record and another program on it (a file manager) has just looked
    // at it, so the mount holds its size and time; another desktop rewrites it at once. The next load
    // must show each new record whole and new, as a fresh read gives, not cut at the size the mount held
    // nor answered from what it held.
    struct Case
    {
        QString fax;
        QByteArray before;
        QString after;
    };
    const QList<Case> cases = {
        {"longer.pdf", recordContents("nota|a|b"), "nota più lunga|mittente|destinatario"},
        {"past-a-page.pdf", recordContents("nota|a|b"), QString(6000, u'n') + "|mittente|destinatario"},
        {"past-one-read.pdf", recordContents("nota|a|b"), QString(40000, u'n') + "|mittente|destinatario"},
        {"was-empty.pdf", QByteArray(), "nota|mittente|destinatario"},
        {"shorter.pdf", recordContents("una nota lunga|mittente|destinatario"), "n|m|d"},
        {"same-size.pdf", recordContents("nota|aaaa|b"), "nota|bbbb|b"},
    };
    for (const Case &c : cases) {
        QVERIFY(writeOnServer(server("in/" + c.fax), m_pdf));
        QVERIFY(writeOnServer(server("db/" + c.fax + ".rsx"), c.before));
    }
    TestSupport::RecordingMessages messages;
    const std::unique_ptr<Form1> form = start(&messages);
    QVERIFY(form);
    form->Timer1()->stop();
    QCOMPARE(FileCount, int(cases.size()));
    form->LoadFiles();
    for (const Case &c : cases)
        QCOMPARE(QFileInfo(mount(1, "db/" + c.fax + ".rsx")).size(), c.before.size());
    for (const Case &c : cases)
        QVERIFY(writeOnServer(server("db/" + c.fax + ".rsx"), recordContents(c.after)));
    form->LoadFiles();
    for (const Case &c : cases) {
        int row = 1;
        while (row < form->List1()->Rows() && form->List1()->TextMatrix(row, 0) != c.fax)
            ++row;
        QVERIFY2(row < form->List1()->Rows(), qPrintable(c.fax));
        const QStringList fields = c.after.split(u'|');
        QCOMPARE(form->List1()->TextMatrix(row, 3), fields.at(0));
        QCOMPARE(form->List1()->TextMatrix(row, 1), fields.at(1));
        QCOMPARE(form->List1()->TextMatrix(row, 2), fields.at(2));
    }
}

void TestShare::wholeFilesReadThroughTheMount_data()
{
    // Sizes around the reads' own steps (16 KB, then twice as much each time) and around the limit.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("whole");
    constexpr int kLimit = 4 * 1024 * 1024;
    QTest::newRow("empty") << 0 << kLimit << true;
    QTest::newRow("one byte") << 1 << kLimit << true;
    QTest::newRow("one byte short of a read") << 16383 << kLimit << true;
    QTest::newRow("exactly one read") << 16384 << kLimit << true;
    QTest::newRow("one byte past it") << 16385 << kLimit << true;
    QTest::newRow("exactly two reads") << 16384 * 3 << kLimit << true;
    QTest::newRow("a few megabytes") << 3 * 1024 * 1024 + 7 << kLimit << true;
    QTest::newRow("exactly the limit") << 100000 << 100000 << true;
    QTest::newRow("one byte over the limit") << 100001 << 100000 << false;
}

void TestShare::wholeFilesReadThroughTheMount()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(bool, whole);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    // The mount has heard of a shorter first version when the whole one is written, as with a fax still
    // being written when it is clicked.
    const QString name = QStringLiteral("db/file-%1").arg(size);
    QVERIFY(writeOnServer(server(name), bytes.left(size / 3)));
    QCOMPARE(QFileInfo(mount(1, name)).size(), size / 3);
    QVERIFY(writeOnServer(server(name), bytes));
    WholeFile::ReadResult result;
    const QByteArray read = WholeFile::read(mount(1, name), WholeFile::Missing::Fail, limit, &result);
    QCOMPARE(result, whole ? WholeFile::ReadResult::Read : WholeFile::ReadResult::TooLarge);
    QVERIFY(read == (whole ? bytes : QByteArray()));
}

// Two desktops, A and B, each a program instance with its own mount (dir_cache=no, as offices mount the
// share), driven through the real windows. Each case reads as what the clerks do, one after the other.

void TestShare::staleEditKeepsTheOtherDesktopsNote()
{
    QVERIFY(writeOnServer(server("in/fax.pdf"), m_pdf));
    QVERIFY(writeOnServer(server("db/fax.pdf.rsx"), recordContents("nota vecchia|Mittente|Destinatario")));
    const auto a = desktop(3);
    const auto b = desktop(4);
    QVERIFY(a && b);

    a->send({"edit", "fax.pdf"});
    QCOMPARE(a->dialog(), QStringList({"edit", "fax.pdf", "nota vecchia", "Mittente", "Destinatario"}));
    QCOMPARE(a->command({"set", "note", "nota di A"}), QStringList {"ok"});
    QCOMPARE(a->command({"salva"}), QStringList {"saved"});
    QCOMPARE(keysOnServer("fax.pdf"), "nota di A|Mittente|Destinatario");

    // B's list still shows the row as it was; B changes only the sender.
    QCOMPARE(
        b->command({"row", "fax.pdf"}), QStringList({"row", "nota vecchia", "Mittente", "Destinatario"}));
    b->send({"edit", "fax.pdf"});
    QCOMPARE(b->dialog(), QStringList({"edit", "fax.pdf", "nota vecchia", "Mittente", "Destinatario"}));
    QCOMPARE(b->command({"set", "sender", "Mittente di B"}), QStringList {"ok"});
    QCOMPARE(b->command({"salva"}), QStringList {"saved"});

    QCOMPARE(keysOnServer("fax.pdf"), "nota di A|Mittente di B|Destinatario");
    QCOMPARE(
        b->command({"row", "fax.pdf"}), QStringList({"row", "nota di A", "Mittente di B", "Destinatario"}));
    QCOMPARE(a->messages() + b->messages(), QStringList());
}

void TestShare::sameFieldChangedOnBothDesktops_data()
{
    // B's answer to the question, and the sender that stands after it.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("sender");
    QTest::newRow("B keeps its own") << QStringLiteral("mine") << QStringLiteral("Mittente di B");
    QTest::newRow("B takes A's") << QStringLiteral("theirs") << QStringLiteral("Mittente di A");
    QTest::newRow("B goes back to the fields, then saves")
        << QStringLiteral("back") << QStringLiteral("Mittente di B");
}

void TestShare::sameFieldChangedOnBothDesktops()
{
    QFETCH(QString, answer);
    QFETCH(QString, sender);
    QVERIFY(writeOnServer(server("in/fax.pdf"), m_pdf));
    QVERIFY(writeOnServer(server("db/fax.pdf.rsx"), recordContents("nota|Mittente|Destinatario")));
    const auto a = desktop(3);
    const auto b = desktop(4);
    QVERIFY(a && b);

    // Both open the same fax; A changes the note and the sender and saves first.
    a->send({"edit", "fax.pdf"});
    QCOMPARE(a->dialog().value(0), "edit");
    b->send({"edit", "fax.pdf"});
    QCOMPARE(b->dialog().value(0), "edit");
    QCOMPARE(a->command({"set", "note", "nota di A"}), QStringList {"ok"});
    QCOMPARE(a->command({"set", "sender", "Mittente di A"}), QStringList {"ok"});
    QCOMPARE(a->command({"salva"}), QStringList {"saved"});

    // B changes the sender too, to another value, and the recipient.
    QCOMPARE(b->command({"set", "sender", "Mittente di B"}), QStringList {"ok"});
    QCOMPARE(b->command({"set", "recipient", "Destinatario di B"}), QStringList {"ok"});
    b->send({"salva"});
    QCOMPARE(b->dialog(),
        QStringList({"conflict", "1", "Il tuo: Mittente di B", "Dell'altra postazione: Mittente di A"}));
    // Nothing is written while B is asked.
    QCOMPARE(keysOnServer("fax.pdf"), "nota di A|Mittente di A|Destinatario");
    QCOMPARE(b->command({"conflict", answer}), QStringList {"ok"});
    if (answer == "back") {
        // The fields hold B's values and A's note, and nothing is written yet.
        QCOMPARE(b->reply(), QStringList({"open", "nota di A", "Mittente di B", "Destinatario di B"}));
        QCOMPARE(keysOnServer("fax.pdf"), "nota di A|Mittente di A|Destinatario");
        QCOMPARE(b->command({"salva"}), QStringList {"saved"});
    } else {
        QCOMPARE(b->reply(), QStringList {"saved"});
    }
    QCOMPARE(keysOnServer("fax.pdf"), "nota di A|" + sender + "|Destinatario di B");
    QCOMPARE(a->messages() + b->messages(), QStringList());
}

void TestShare::newFaxSavedOnBothDesktops()
{
    // Both desktops are offered the same new fax by their running timers; each clerk fills other fields.
    QVERIFY(writeOnServer(server("in/old.pdf"), m_pdf));
    const auto a = desktop(3);
    const auto b = desktop(4);
    QVERIFY(a && b);
    QVERIFY(writeOnServer(server("in/new.pdf"), m_pdf));
    QCOMPARE(a->dialog(), QStringList({"new", "new.pdf", "", "", ""}));
    QCOMPARE(b->dialog(), QStringList({"new", "new.pdf", "", "", ""}));

    QCOMPARE(a->command({"set", "sender", "Mittente di A"}), QStringList {"ok"});
    QCOMPARE(b->command({"set", "recipient", "Destinatario di B"}), QStringList {"ok"});
    QCOMPARE(b->command({"set", "note", "nota di B"}), QStringList {"ok"});
    QCOMPARE(a->command({"salva"}), QStringList {"saved"});
    QCOMPARE(b->command({"salva"}), QStringList {"saved"});

    QCOMPARE(keysOnServer("new.pdf"), "nota di B|Mittente di A|Destinatario di B");
    QCOMPARE(a->messages() + b->messages(), QStringList());
}

void TestShare::shareAwayOffersNoFaxBlank_data()
{
    // Both folders go away at once, as when the share drops out or is not mounted yet.
    QTest::addColumn<bool>("awayAtStart");
    QTest::newRow("gone for 4 s while both run") << false;
    QTest::newRow("away when both start") << true;
}

void TestShare::shareAwayOffersNoFaxBlank()
{
    QFETCH(bool, awayAtStart);
    const QMap<QString, QString> details = {
        {"first.pdf", "nota prima|Mittente primo|Destinatario primo"},
        {"second.pdf", "nota seconda|Mittente secondo|Destinatario secondo"},
    };
    for (auto it = details.begin(); it != details.end(); ++it) {
        QVERIFY(writeOnServer(server("in/" + it.key()), m_pdf));
        QVERIFY(writeOnServer(server("db/" + it.key() + ".rsx"), recordContents(it.value())));
    }
    QDir root(m_server);
    const QString away = m_case + "-away";
    if (awayAtStart)
        QVERIFY(root.rename(m_case, away));
    const auto a = desktop(3);
    const auto b = desktop(4);
    QVERIFY(a && b);
    if (!awayAtStart)
        QVERIFY(root.rename(m_case, away));
    QElapsedTimer gone;
    gone.start();
    // Each desktop has seen the share gone: its list is empty.
    QVERIFY(a->until([&] { return a->count() == 0; }));
    QVERIFY(b->until([&] { return b->count() == 0; }));
    // Away 4 s in all, however long the desktops took to notice.
    QTest::qWait(std::max<int>(0, 4000 - int(gone.elapsed())));
    QVERIFY(root.rename(away, m_case));

    // The faxes come back as more than the list holds: any fax offered shows its details, and "Salva"
    // as offered keeps them; in the end both lists show both faxes again.
    for (Desktops::Desktop *clerk : {a.get(), b.get()}) {
        for (;;) {
            QVERIFY(clerk->until([&] { return clerk->count() == 2 || clerk->dialogsWaiting(); }));
            if (!clerk->dialogsWaiting())
                break;
            const QStringList offered = clerk->dialog();
            QCOMPARE(offered.value(0), "new");
            QVERIFY2(details.contains(offered.value(1)), qPrintable(offered.join(u'|')));
            QCOMPARE(offered.mid(2).join(u'|'), details.value(offered.value(1)));
            QCOMPARE(clerk->command({"salva"}), QStringList {"saved"});
        }
    }
    for (auto it = details.begin(); it != details.end(); ++it)
        QCOMPARE(TestSupport::readFile(server("db/" + it.key() + ".rsx")), recordContents(it.value()));
    // A desktop started while the share is away says so once, as it cannot make the database folder;
    // nothing else is said.
    const QStringList said = a->messages() + b->messages();
    QCOMPARE(said.size(), awayAtStart ? 2 : 0);
    for (const QString &message : said)
        QVERIFY2(
            message.startsWith("Ventrola|Impossibile creare la cartella del database "), qPrintable(message));
}

void TestShare::clockAheadFailsNoSave()
{
    // B's clock runs 2 minutes ahead of the share's and of A's; the share still stamps its files by its
    // own clock. A saves over and over while B saves, and purges, over and over at the same time.
    const QString faketime = QStandardPaths::findExecutable("faketime");
    if (faketime.isEmpty())
        QSKIP("faketime is not installed (Debian package faketime): no desktop can run with its clock ahead");
    for (const QString &fax : QStringList {"a.pdf", "b.pdf"}) {
        QVERIFY(writeOnServer(server("in/" + fax), m_pdf));
        QVERIFY(writeOnServer(server("db/" + fax + ".rsx"), recordContents("nota|Mittente|Destinatario")));
    }
    QProcessEnvironment ahead = QProcessEnvironment::systemEnvironment();
    // Only the wall clock is ahead, as on a desktop whose time is set wrong; file times are the share's.
    ahead.insert("NO_FAKE_STAT", "1");
    const auto a = desktop(3);
    const auto b = desktop(4, {faketime, "-m", "--exclude-monotonic", "-f", "+2m"}, ahead);
    QVERIFY(a && b);
    const qint64 lead = b->clock() - QDateTime::currentMSecsSinceEpoch();
    QVERIFY2(lead > 90000 && lead < 150000, qPrintable(QString::number(lead)));

    constexpr int kRounds = 40;
    a->send({"saves", "a.pdf", "A", QString::number(kRounds)});
    b->send({"saves", "b.pdf", "B", QString::number(kRounds)});
    QCOMPARE(a->reply(600000), QStringList({"saves", "0"}));
    QCOMPARE(b->reply(600000), QStringList({"saves", "0"}));
    QCOMPARE(a->messages() + b->messages(), QStringList());
    QCOMPARE(keysOnServer("a.pdf"), QStringLiteral("A %1|Mittente|Destinatario").arg(kRounds - 1));
    QCOMPARE(keysOnServer("b.pdf"), QStringLiteral("B %1|Mittente|Destinatario").arg(kRounds - 1));
}

void TestShare::serverThatStopsAnswering()
{
    // The server stops answering for 10 s. A running desktop answers all along and names the folder that
    // does not answer, until it answers again; a desktop started meanwhile shows the rows it kept from
    // its last start at once and, once the server answers, the records as they are now.
    const qint64 sshd = qEnvironmentVariable("VENTROLA_SHARE_SSHD").toLongLong();
    if (sshd <= 0)
        QSKIP("the share's server process is not known: run under tests/share/with_share.sh");
    for (const QString &fax : {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}) {
        QVERIFY(writeOnServer(server("in/" + fax), m_pdf));
        QVERIFY(writeOnServer(server("db/" + fax + ".rsx"), recordContents("nota|Mittente|Destinatario")));
    }
    const auto a = desktop(3);
    QVERIFY(a);
    // B has run once before: it kept its rows.
    QVERIFY(desktop(4));
    QVERIFY(writeOnServer(server("db/a.pdf.rsx"), recordContents("nota cambiata|Mittente|Destinatario")));
    const QString notAnswering = QStringLiteral(" non risponde: ");

    Desktops::Desktop b;
    QElapsedTimer stoppedFor;
    {
        ServerStopped stopped(sshd);
        QVERIFY(stopped.processes() > 1);
        stoppedFor.start();
        b.launch(QCoreApplication::applicationFilePath(), {"--desktop", programFor(4)});
        QVERIFY(b.until([&] { return b.kept() >= 0; }, 8000));
        QCOMPARE(b.kept(), 2);
        // Every answer comes while the server is still stopped, and the notice comes with them.
        QString notice;
        while (!notice.contains(notAnswering) && stoppedFor.elapsed() < 8000) {
            a->send({"notice"});
            const QStringList reply = a->reply(9000 - int(stoppedFor.elapsed()));
            QCOMPARE(reply.value(0), QStringLiteral("notice"));
            notice = reply.value(1);
            QTest::qWait(100);
        }
        QVERIFY2(notice.contains(notAnswering), qPrintable(notice));
        QVERIFY2(notice.contains(mount(3, "")), qPrintable(notice));
        QVERIFY(stoppedFor.elapsed() < 10000);
        QTest::qWait(std::max<int>(0, 10000 - int(stoppedFor.elapsed())));
    }
    QVERIFY(a->until(
        [&] {
            a->send({"notice"});
            return a->reply() == QStringList {"notice", ""};
        },
        60000));
    QVERIFY(b.ready());
    QCOMPARE(b.command({"row", "a.pdf"}), QStringList({"row", "nota cambiata", "Mittente", "Destinatario"}));
    QCOMPARE(a->messages() + b.messages(), QStringList());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 6 && args.at(1) == "--save")
        return saveManyTimes(args.at(2), args.at(3), args.at(4), args.at(5).toInt());
    if (args.size() == 3 && args.at(1) == "--desktop")
        return Desktops::Harness(args.at(2)).run();
    TestShare test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_share.moc"
