// Times the operations that grow with the number of faxes against a plain C++ floor measured in the
// same run on the same files, and prints one table per size. Not a test: run it with scripts/bench.sh.
#include "demo/SamplePdf.h"
#include "dialogs/Form3.h"
#include "faxlist/FaxFiles.h"
#include "faxlist/SharedState.h"
#include "mainwindow/Form1.h"
#include "records/ChangeNotices.h"
#include "records/RecordFiles.h"
#include "share/ServerStop.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SilentMessages final : public MessageBoxes
{
public:
    // The override does nothing, so an error that Form1 reports through `critical()` produces no
    // box and never holds up a timed run.
    void critical(QWidget *, const QString &, const QString &) override { }
};

class NoOpener final : public DesktopOpener
{
public:
    // Opening a file does nothing, so no outside program is started while the benchmark runs.
    void open(const QString &) override { }
};

// Calls `setup` untimed before each run and times only `run`. It then sorts the times and returns
// the element at index size/2. With the 9 runs used in most places, that is index 4, the fifth
// smallest. With an even count such as 27 / 3 × 2, it is the upper of the two middle values.
// Callers pass 5, 9, 15 or 27.
double medianMs(int runs, const std::function<void()> &setup, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        QElapsedTimer timer;
        timer.start();
        run();
        // `nsecsElapsed()` divided by 1e6 keeps fractions of a millisecond, which matter for the
        // short ticks.
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Indexed by `i % 8` in `buildFolders`, so the sender column repeats every eight faxes and the
// sort meets many equal keys.
const char *const kSenders[] = {"Comune di Bologna", "Banca Centrale", "Studio Rossi", "Fornitore carta",
    "Agenzia delle Entrate", "ASL Romagna", "Tribunale", "Cliente Verdi"};

// A repository of n faxes and a few other files; a tenth of the faxes have no record, and one in a
// hundred records holds the word the search looks for.
void buildFolders(const QString &repo, const QString &db, int n)
{
    // One PDF is made once and written to every fax, so all faxes hold the same bytes.
    const QByteArray pdf = SamplePdf::make();
    for (int i = 0; i < n; ++i) {
        // For n = 1000 and i = 1, 7919 % 1000 = 919, which gives "fax-000919-1.pdf". For i = 2 the
        // name is "fax-000838-2.pdf". Name order therefore does not follow the order of writing,
        // and the trailing i keeps two names apart when their first number repeats. The product `i
        // * 7919` stays below 2^31 for n up to 100,000.
        const QString name
            = QStringLiteral("fax-%1-%2.pdf").arg(i * 7919 % n, 6, 10, QLatin1Char('0')).arg(i);
        QFile file(repo + name);
        file.open(QIODevice::WriteOnly);
        file.write(pdf);
        // Faxes 9, 19, 29 and so on get no record, which is one in ten.
        if (i % 10 == 9)
            continue;
        // Faxes 3, 103, 203 and so on hold "raraparola", the word searched for in `runSize`.
        // Because i % 100 == 3 never has i % 10 == 9, each of them has a record.
        const QString note = i % 100 == 3 ? QStringLiteral("pratica raraparola n. %1").arg(i)
                                          : QStringLiteral("pratica n. %1").arg(i);
        // The keys are the note, the sender and "Ufficio 0" to "Ufficio 36", joined by '|'.
        const QString keys = note + u'|' + QString::fromLatin1(kSenders[i % 8]) + u'|'
            + QStringLiteral("Ufficio %1").arg(i % 37);
        // The record sits in the database folder under the fax's own name plus ".rsx". Its bytes
        // come from `Module1::recordContents`.
        QFile record(db + name + ".rsx");
        record.open(QIODevice::WriteOnly);
        record.write(Module1::recordContents(keys));
    }
    // The load floor in `runSize` skips all four files: "readme.txt" and the two mixed-case
    // extensions fail its lowercase "pdf" test, and ".hidden.pdf" fails its leading-dot test.
    for (const char *other : {"readme.txt", "scan.PDF", "scan.Pdf", ".hidden.pdf"}) {
        QFile file(repo + other);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
}

// Reads the Linux status file of this process and returns its VmHWM, the peak resident size in kB.
// `std::stol` skips the spaces after the 6-character prefix and stops at " kB", so "VmHWM:   51200
// kB" gives 51200. The result is -1 when no such line is found.
long peakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// One table line: the program's median time, a floor measured on the same files, and the highest
// allowed ratio of the two.
struct Row
{
    const char *operation;
    double ms;
    const char *floor;
    double floorMs;
    double bound;
};

// Prints one table for size n. A row ends in " MISS" when ms / floorMs exceeds its bound. For
// example, 30 ms against a 20 ms floor gives 1.50, which passes a bound of 1.5. The memory line
// shows the peak resident size with n faxes, the same with an empty repository, and their
// difference in MB. For example, 102400 kB and 61440 kB print as 100.0, 60.0 and +40.0. The "+40
// MB at 100,000" text is printed as it stands and is not checked.
void printTable(int n, const std::vector<Row> &rows, long rssKb, long rssEmptyKb)
{
    std::printf("\nN = %d faxes\n", n);
    std::printf("| %-28s | %10s | %-44s | %10s | %6s | %5s |\n", "operation", "median ms", "floor",
        "median ms", "ratio", "bound");
    // Each dash run is two wider than its field, covering the spaces around the field in "| %-28s
    // |".
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(30, '-').c_str(), std::string(12, '-').c_str(),
        std::string(46, '-').c_str(), std::string(12, '-').c_str(), std::string(8, '-').c_str(),
        std::string(7, '-').c_str());
    for (const Row &row : rows) {
        const double ratio = row.ms / row.floorMs;
        std::printf("| %-28s | %10.2f | %-44s | %10.2f | %6.2f | %5.2f |%s\n", row.operation, row.ms,
            row.floor, row.floorMs, ratio, row.bound, ratio <= row.bound ? "" : " MISS");
    }
    std::printf("| %-28s | %7.1f MB | %-44s | %7.1f MB | %+5.1f MB | +40 MB at 100,000 |\n",
        "peak resident memory", rssKb / 1024.0, "the same program, empty repository", rssEmptyKb / 1024.0,
        (rssKb - rssEmptyKb) / 1024.0);
    // Flushing here lets each size's table appear as soon as it is done, even when stdout is a
    // pipe.
    std::fflush(stdout);
}

// Declared ahead because `childMain` uses it before its definition further down.
bool runEventsUntil(const std::function<bool()> &done, int timeoutMs);

// Child mode: load n faxes (or none) into the real window and report the peak resident memory, or the
// time from start to the window's first paint.
int childMain(const QString &mode, const QString &programDir)
{
    // The clock starts before Form1 is built, so the first-paint time includes construction and
    // Load.
    QElapsedTimer sinceStart;
    sinceStart.start();
    SilentMessages messages;
    NoOpener opener;
    Form1 form(Services {&messages, &opener}, programDir);
    // The first paint as the program starts, which also keeps the rows for the next start.
    if (!form.Load(mode == "--rss" ? Form1::Loading::Now : Form1::Loading::InBackground))
        return 1;
    // Timer1 is stopped right after Load, so its ticks take no part in either measurement.
    form.Timer1()->stop();
    // The "--rss" child loads with `Loading::Now`, shows the window, runs one pass of events and
    // prints the peak resident size in kB on stdout. `childNumber` in the parent reads that
    // number.
    if (mode == "--rss") {
        form.show();
        QCoreApplication::processEvents();
        std::printf("%ld\n", peakRssKb());
        return 0;
    }
    // Records the milliseconds since start at the first Paint that reaches the grid's viewport. It
    // returns false so the paint still happens.
    struct PaintWatch : QObject
    {
        qint64 at = -1;
        QElapsedTimer *timer = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && at < 0)
                at = timer->elapsed();
            return false;
        }
    } watch;
    watch.timer = &sinceStart;
    form.List1()->view()->viewport()->installEventFilter(&watch);
    form.show();
    // Waits up to 1,200,000 ms for the first paint and for loading to end. The printed figure is
    // the paint time only, and it is -1 if no paint came before the limit.
    runEventsUntil([&] { return watch.at >= 0 && !form.isLoading(); }, 1200000);
    std::printf("%lld\n", static_cast<long long>(watch.at));
    return 0;
}

// Writes a conf.ini with a [Default] section and CRLF line ends that points the program at the
// given database and repository. Callers pass both paths ending in '/'. The folder's path is
// returned so a call can be used in place.
QString writeProgramFolder(const QString &programDir, const QString &repo, const QString &db)
{
    QFile conf(programDir + "/conf.ini");
    conf.open(QIODevice::WriteOnly);
    conf.write("[Default]\r\npath_database=" + db.toUtf8() + "\r\npath_repository=" + repo.toUtf8() + "\r\n");
    return programDir;
}

// Starts this same executable with `args`, waits with no limit and parses the trimmed stdout as a
// number. Output that is not a number gives 0.
long childNumber(const QStringList &args)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toLong();
}

// ---- The real program in a real window (xcb on Xvfb), with the real timer, file events and clicks.

qint64 wallMs()
{
    // Wall-clock milliseconds since the epoch, so stamps printed by a child can be subtracted from
    // a stamp taken in the parent, as `windowFigures` does.
    return QDateTime::currentMSecsSinceEpoch();
}

// User plus system CPU time of this process in seconds, with the seconds and microseconds of both
// summed before they are combined.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sleeps in the event loop: processEvents() with a time limit would spin.
void runEventsFor(int ms)
{
    // A nested loop quit by a single-shot timer blocks while it waits for events, so a long wait
    // costs no CPU of its own.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, looking every 10 ms; false after `timeoutMs`.
bool runEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    // `done` is tested before each 10 ms slice and once more at the end, so a condition that turns
    // true during the last slice still counts. A 60000 ms limit allows about 6000 slices.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        runEventsFor(10);
    return done();
}

// The window's stalls: how late a 5 ms heartbeat fires; each phase takes the worst of its own.
class Heartbeat
{
public:
    Heartbeat()
    {
        // `PreciseTimer` keeps the 5 ms interval from being rounded, so any lateness beyond it is
        // the window's own delay.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        m_since.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Each tick adds the gap since the previous tick minus the 5 ms it should take. Ticks
            // 5 ms apart give 0, and a 40 ms gap gives 35 ms. Early ticks give a negative value,
            // which the max against a worst that starts at 0 discards.
            const qint64 now = m_since.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last - 5'000'000);
            m_last = now;
        });
    }
    // Taking `m_last` from now makes the first tick after a restart measure from the restart, not
    // from the pause before it.
    void restart()
    {
        m_last = m_since.nsecsElapsed();
        m_worst = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double worstMs() const { return static_cast<double>(m_worst) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// Another desktop's save of `fax`: its record and its notice, written by a process of its own.
int saveElsewhere(const QString &database, const QString &fax, const QString &keys)
{
    // Runs in a separate process started by `windowMain` with "--save-elsewhere". The change
    // notice is written only if the record write succeeds, and the exit code is 0 only when both
    // do.
    Module1::DatabasePath = database;
    return Module1::WriteFileContents(Module1::recordContents(keys), Module1::recordPath(fax))
            && ChangeNotices::write(database, fax, ChangeNotices::newDesktopId())
        ? 0
        : 1;
}

// Every phase of a user's day with the real window: printed as "key value" lines for the parent.
int windowMain(const QString &programDir, const QString &stageDir, const QString &dropDir, qint64 server)
{
    SilentMessages messages;
    NoOpener opener;
    Heartbeat beat;
    // The heartbeat starts before Form1 is built, so `start_stall_ms` covers construction, Load
    // and all the background reading.
    beat.restart();
    Form1 form(Services {&messages, &opener}, programDir);
    struct FirstPaint : QObject
    {
        qint64 at = -1;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && at < 0)
                at = wallMs();
            return false;
        }
    } firstPaint;
    // As the program starts: the folders are read in the background.
    if (!form.Load(Form1::Loading::InBackground))
        return 1;
    form.List1()->view()->viewport()->installEventFilter(&firstPaint);
    form.show();
    // Each failure has its own exit code: 5 for no paint within 60 s, 6 for loading not over
    // within 20 minutes, 2 for a failed rename, 3 for no dialog, and 4 for no click or no answer.
    // `windowFigures` reports any nonzero code as an error.
    if (!runEventsUntil([&] { return firstPaint.at >= 0; }, 60000))
        return 5;
    std::printf("paint %lld\n", static_cast<long long>(firstPaint.at));
    GridControl *grid = form.List1();
    // The "rows" stamp is taken when row 1 first has a name in column 0, or when loading ends with
    // none, as with an empty repository.
    runEventsUntil([&] { return !grid->TextMatrix(1, 0).isEmpty() || !form.isLoading(); }, 600000);
    std::printf("rows %lld\n", static_cast<long long>(wallMs()));
    if (!runEventsUntil([&] { return !form.isLoading(); }, 1200000))
        return 6;
    std::printf("verified %lld\n", static_cast<long long>(wallMs()));
    std::printf("start_stall_ms %.1f\n", beat.worstMs());
    std::fflush(stdout);
    beat.stop();
    // The heartbeat is stopped so its 5 ms timer adds no CPU to the idle figure. The 3 s pause is
    // not counted in the idle window.
    runEventsFor(3000);

    // Idle: the timer ticks over an unchanged folder.
    const double cpuBefore = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    runEventsFor(30000);
    // CPU seconds over wall seconds, as a percentage. For example, 0.03 s of CPU over 30 s prints
    // 0.100.
    std::printf("idle_cpu_percent %.3f\n", 100.0 * (cpuSeconds() - cpuBefore) / (idle.elapsed() / 1000.0));

    // The window's stalls while the ticks go on.
    beat.restart();
    // The heartbeat now runs for 15 s with the program's own timer ticking, and the worst lateness
    // is the stall figure.
    runEventsFor(15000);
    std::printf("stall_ms %.1f\n", beat.worstMs());

    // Another desktop saves a fax: how soon this window's row shows it.
    {
        // Picks the fax at the middle of `FileNames` and searches the grid from row 1 for it. If
        // the fax is not found, `row` ends at `Rows()`.
        const QString fax = Module1::FileNames.value(Module1::FileCount / 2);
        int row = 1;
        while (row < grid->Rows() && grid->TextMatrix(row, 0) != fax)
            ++row;
        // The stamp is taken before the child process starts, so `elsewhere_s` includes that
        // process's start-up.
        const qint64 saved = wallMs();
        QProcess elsewhere;
        elsewhere.start(QCoreApplication::applicationFilePath(),
            {"--save-elsewhere", Module1::DatabasePath, fax, "nota d'altri|Altro mittente|Altro destinatario"});
        runEventsUntil([&] { return elsewhere.state() == QProcess::NotRunning; }, 60000);
        // If the row does not show the new sender within 60 s, no `elsewhere_s` line is printed.
        // The parent then keeps -1, which `printWindowTable` turns into 1e9 so the row shows "
        // MISS".
        if (runEventsUntil([&] { return grid->TextMatrix(row, 1) == "Altro mittente"; }, 60000))
            std::printf("elsewhere_s %.2f\n", static_cast<double>(wallMs() - saved) / 1000.0);
    }

    // Arrivals: a fax renamed into the folder at a random moment between ticks; its dialog is saved with
    // a real click on "Salva", and the window answers when its event loop is free again.
    struct DialogWatch : QObject
    {
        qint64 shownAt = -1;
        qint64 clickedAt = -1;
        qint64 answeredAt = -1;
        QPointer<QWidget> dialog;
        // Installed on the whole application, the filter sees every widget's events. The first
        // Paint of a widget whose window is a Form3 marks the dialog as shown. A release on that
        // dialog's "Command1" marks the click. The dialog's Hide posts a zero-time timer, so
        // `answeredAt` is stamped only when the event loop runs posted events again, after the
        // dialog's closing work has returned. Returning false lets every event through.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (event->type() == QEvent::Paint && shownAt < 0 && widget
                && qobject_cast<Form3 *>(widget->window())) {
                shownAt = wallMs();
                dialog = widget->window();
                // The dialog runs its own event loop: the click is sent from within it, as a user's is.
                QTimer::singleShot(300, this, [this] {
                    auto *save = dialog->findChild<QWidget *>(QStringLiteral("Command1"));
                    const QPoint at = save->mapToGlobal(save->rect().center());
                    // `startDetached` does not wait for xdotool, so the dialog's own event loop
                    // keeps running while the pointer moves and clicks.
                    QProcess::startDetached(QStringLiteral("xdotool"),
                        // A move to where the pointer already is never ends under --sync.
                        {"mousemove", "--sync", "1", "1", "mousemove", "--sync", QString::number(at.x()),
                            QString::number(at.y()), "click", "1"});
                });
            } else if (event->type() == QEvent::MouseButtonRelease && dialog && widget
                && widget->objectName() == QLatin1String("Command1") && widget->window() == dialog) {
                clickedAt = wallMs();
            } else if (event->type() == QEvent::Hide && dialog && watched == dialog && answeredAt < 0) {
                QTimer::singleShot(0, this, [this] { answeredAt = wallMs(); });
            }
            return false;
        }
    };
    // The staged names in name order; `stageArrivals` writes five.
    const QStringList staged = QDir(stageDir).entryList(QDir::Files, QDir::Name);
    std::vector<double> arrivals;
    std::vector<double> answers;
    beat.restart();
    for (const QString &name : staged) {
        // A new watch for each arrival starts all three stamps at -1 and forgets the previous
        // dialog.
        DialogWatch watch;
        qApp->installEventFilter(&watch);
        // Waits 500 to 1999 ms, since `bounded(1500)` returns 0 to 1499. The drop therefore lands
        // at a different point between ticks each time.
        runEventsFor(500 + QRandomGenerator::global()->bounded(1500));
        const qint64 dropped = wallMs();
        // Renaming into the watched folder makes the whole file appear at once, rather than a file
        // still being written.
        if (!QFile::rename(stageDir + u'/' + name, dropDir + name))
            return 2;
        if (!runEventsUntil([&] { return watch.shownAt >= 0; }, 60000))
            return 3;
        runEventsUntil([&] { return watch.answeredAt >= 0; }, 60000);
        qApp->removeEventFilter(&watch);
        if (watch.answeredAt < 0 || watch.clickedAt < 0)
            return 4;
        // Arrival runs from the drop to the dialog's first paint, and the answer from the release
        // on "Salva" to the first pass of the event loop after the dialog hides, both in seconds.
        arrivals.push_back(static_cast<double>(watch.shownAt - dropped) / 1000.0);
        answers.push_back(static_cast<double>(watch.answeredAt - watch.clickedAt) / 1000.0);
    }
    std::sort(arrivals.begin(), arrivals.end());
    std::sort(answers.begin(), answers.end());
    // After sorting, the front and back are the fastest and slowest of the arrivals.
    std::printf("arrival_s %.2f %.2f\n", arrivals.front(), arrivals.back());
    std::printf("answer_s %.2f %.2f\n", answers.front(), answers.back());
    runEventsUntil([&] { return !form.isLoading(); }, 1200000);
    std::printf("save_stall_ms %.1f\n", beat.worstMs());

    // A search, then its reset, which reads the list again.
    form.text_search()->setText(QStringLiteral("arrival"));
    // The search is clicked with the same text set on the search field, then given 500 ms. Only
    // the reset that follows is timed, until loading has ended.
    form.Command1()->click();
    runEventsFor(500);
    beat.restart();
    QElapsedTimer reset;
    reset.start();
    form.Command2()->click();
    runEventsUntil([&] { return !form.isLoading(); }, 1200000);
    std::printf("reset_s %.2f\n", static_cast<double>(reset.elapsed()) / 1000.0);
    std::printf("reset_stall_ms %.1f\n", beat.worstMs());

    // The share's server stops answering for 10 s.
    if (server > 0) {
        runEventsFor(2000);
        beat.restart();
        bool noticed = false;
        {
            ServerStopped stopped(server);
            QElapsedTimer away;
            away.start();
            while (away.elapsed() < 10000) {
                runEventsFor(50);
                noticed = noticed || !form.setupNotice()->isHidden();
            }
        }
        const bool cleared = runEventsUntil([&] { return form.setupNotice()->isHidden(); }, 60000);
        std::printf("stopped_stall_ms %.1f\n", beat.worstMs());
        std::printf("stopped_notice %d %d\n", noticed ? 1 : 0, cleared ? 1 : 0);
    }
    return 0;
}

// Every figure starts at -1, which stays for any key the child did not print. `error` is set only
// when the child failed.
struct WindowFigures
{
    double rowsS = -1;
    double verifiedS = -1;
    double startStallMs = -1;
    double saveStallMs = -1;
    double resetS = -1;
    double resetStallMs = -1;
    double elsewhereS = -1;
    double stoppedStallMs = -1;
    int stoppedNotice = -1;
    int stoppedCleared = -1;
    double startS = -1;
    double idleCpu = -1;
    double stallMs = -1;
    double arrivalMin = -1, arrivalMax = -1;
    double answerMin = -1, answerMax = -1;
    QString error;
};

// Runs windowMain in a child on the X display; the start time counts from just before the process
// is started.
WindowFigures windowFigures(
    const QString &programDir, const QString &stageDir, const QString &dropDir, qint64 server = 0)
{
    WindowFigures figures;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // `main` set `QT_QPA_PLATFORM` to "offscreen" in this process's environment, which
    // `systemEnvironment()` carries over. Inserting "xcb" replaces it, so the child opens a real
    // window on the display.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // The stamp is taken before the start, so `startS`, `rowsS` and `verifiedS` include the
    // child's process start-up.
    const qint64 started = wallMs();
    child.start(QCoreApplication::applicationFilePath(),
        {"--window", programDir, stageDir, dropDir, QString::number(server)});
    child.waitForFinished(-1);
    // A failed or crashed run keeps none of the lines it printed, only the error.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        figures.error = QStringLiteral("the window run ended with status %1").arg(child.exitCode());
        return figures;
    }
    // Each line is "key value" or "key low high". "paint", "rows" and "verified" carry epoch
    // stamps that are turned into seconds since `started`, and the other keys carry their value as
    // printed.
    const QStringList lines
        = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList parts = line.split(u' ');
        if (parts.at(0) == "paint")
            figures.startS = static_cast<double>(parts.at(1).toLongLong() - started) / 1000.0;
        else if (parts.at(0) == "idle_cpu_percent")
            figures.idleCpu = parts.at(1).toDouble();
        else if (parts.at(0) == "stall_ms")
            figures.stallMs = parts.at(1).toDouble();
        else if (parts.at(0) == "arrival_s")
            figures.arrivalMin = parts.at(1).toDouble(), figures.arrivalMax = parts.at(2).toDouble();
        else if (parts.at(0) == "answer_s")
            figures.answerMin = parts.at(1).toDouble(), figures.answerMax = parts.at(2).toDouble();
        else if (parts.at(0) == "rows")
            figures.rowsS = static_cast<double>(parts.at(1).toLongLong() - started) / 1000.0;
        else if (parts.at(0) == "verified")
            figures.verifiedS = static_cast<double>(parts.at(1).toLongLong() - started) / 1000.0;
        else if (parts.at(0) == "start_stall_ms")
            figures.startStallMs = parts.at(1).toDouble();
        else if (parts.at(0) == "save_stall_ms")
            figures.saveStallMs = parts.at(1).toDouble();
        else if (parts.at(0) == "reset_s")
            figures.resetS = parts.at(1).toDouble();
        else if (parts.at(0) == "reset_stall_ms")
            figures.resetStallMs = parts.at(1).toDouble();
        else if (parts.at(0) == "elsewhere_s")
            figures.elsewhereS = parts.at(1).toDouble();
        else if (parts.at(0) == "stopped_stall_ms")
            figures.stoppedStallMs = parts.at(1).toDouble();
        else if (parts.at(0) == "stopped_notice")
            figures.stoppedNotice = parts.at(1).toInt(), figures.stoppedCleared = parts.at(2).toInt();
    }
    return figures;
}

// The goals of one table; a goal of 0 is none at this size or place, shown as `unset`.
struct WindowGoals
{
    double idlePercent = 0;
    double stallMs = 0;
    double arrivalS = 0;
    QString arrivalText;
    double answerS = 0;
    double startS = 0;
    QString unset;
    // The longest the window may stall at a start, a save, a search reset or a server that stops.
    double blockMs = 0;
    double rowsS = 0;
    // Every record read, and the floor that bound is taken from.
    double verifiedS = 0;
    QString verifiedText;
    double elsewhereS = 0;
};

// A row is judged only when its bound is above 0, and it ends in " MISS" when the value exceeds
// the bound. The search reset row passes 0 and is never judged. The notice row passes 0 when it
// was both shown and cleared and 1 otherwise, against a bound of 0.5, so anything short of "yes,
// yes" misses.
void printWindowTable(const QString &where, int n, const WindowFigures &f, const WindowGoals &goals)
{
    std::printf("\nReal window (Xvfb), %s, N = %d faxes\n", qPrintable(where), n);
    if (!f.error.isEmpty()) {
        std::printf("not measured: %s\n", qPrintable(f.error));
        return;
    }
    auto row
        = [&](const char *what, const QString &measured, double value, double bound, const QString &goal) {
              const bool judged = bound > 0;
              std::printf("| %-44s | %-15s | %-24s |%s\n", what, qPrintable(measured),
                  qPrintable(judged ? goal : goals.unset), judged && value > bound ? " MISS" : "");
          };
    auto range = [](double low, double high) {
        return QStringLiteral("%1-%2 s").arg(low, 0, 'f', 2).arg(high, 0, 'f', 2);
    };
    std::printf("| %-44s | %-15s | %-24s |\n", "what the user meets", "measured", "goal");
    std::printf("|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(17, '-').c_str(),
        std::string(26, '-').c_str());
    row("idle CPU, ticks over an unchanged folder", QStringLiteral("%1 %").arg(f.idleCpu, 0, 'f', 2),
        f.idleCpu, goals.idlePercent, QStringLiteral("< %1 %").arg(goals.idlePercent));
    row("longest GUI stall while ticking", QStringLiteral("%1 ms").arg(f.stallMs, 0, 'f', 1), f.stallMs,
        goals.stallMs, QStringLiteral("%1 ms").arg(goals.stallMs));
    row("fax dropped -> new-fax dialog shown", range(f.arrivalMin, f.arrivalMax), f.arrivalMax,
        goals.arrivalS, goals.arrivalText);
    row("click on \"Salva\" -> window answers", range(f.answerMin, f.answerMax), f.answerMax, goals.answerS,
        QStringLiteral("%1 s").arg(goals.answerS));
    row("start -> window shown", QStringLiteral("%1 s").arg(f.startS, 0, 'f', 2), f.startS, goals.startS,
        QStringLiteral("%1 s").arg(goals.startS));
    const auto seconds = [](double value) { return QStringLiteral("%1 s").arg(value, 0, 'f', 2); };
    const auto ms = [](double value) { return QStringLiteral("%1 ms").arg(value, 0, 'f', 1); };
    row("start -> rows shown (a start after the first)", seconds(f.rowsS), f.rowsS, goals.rowsS,
        seconds(goals.rowsS));
    row("start -> every record read", seconds(f.verifiedS), f.verifiedS, goals.verifiedS, goals.verifiedText);
    row("longest GUI stall from start to every record", ms(f.startStallMs), f.startStallMs, goals.blockMs,
        ms(goals.blockMs));
    row("longest GUI stall, arrivals saved and loaded", ms(f.saveStallMs), f.saveStallMs, goals.blockMs,
        ms(goals.blockMs));
    row("search reset -> every record read", seconds(f.resetS), 0, 0, {});
    row("longest GUI stall, search reset", ms(f.resetStallMs), f.resetStallMs, goals.blockMs, ms(goals.blockMs));
    row("another desktop's save -> shown in the row", seconds(f.elsewhereS), f.elsewhereS < 0 ? 1e9 : f.elsewhereS,
        goals.elsewhereS, seconds(goals.elsewhereS));
    if (f.stoppedNotice >= 0) {
        row("server stopped 10 s: longest GUI stall", ms(f.stoppedStallMs), f.stoppedStallMs, goals.blockMs,
            ms(goals.blockMs));
        row("server stopped 10 s: notice shown, cleared",
            QStringLiteral("%1, %2").arg(f.stoppedNotice ? "yes" : "no", f.stoppedCleared ? "yes" : "no"),
            f.stoppedNotice && f.stoppedCleared ? 0 : 1, 0.5, QStringLiteral("yes, yes"));
    }
    std::fflush(stdout);
}

// Five faxes waiting beside the repository, to be renamed into it one at a time.
QString stageArrivals(const QString &stageDir)
{
    // Writes "arrival-0.pdf" to "arrival-4.pdf", each the same PDF, and returns the folder for the
    // caller to pass on.
    QDir().mkpath(stageDir);
    const QByteArray pdf = SamplePdf::make();
    for (int i = 0; i < 5; ++i) {
        QFile file(stageDir + QStringLiteral("/arrival-%1.pdf").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(pdf);
    }
    return stageDir;
}

// The same faxes on an sshfs share (the server's side written directly, as a fax server writes it):
// a walk against `ls -f` of the same folder, then the real window on the mount.
void shareFigures(int n)
{
    // `server` is the folder as the server holds it, written directly, and `mount` is the same
    // folder seen through the sshfs mount. The per-size tag keeps each size apart.
    const QString tag = QStringLiteral("/bench-%1/").arg(n);
    const QString server = qEnvironmentVariable("VENTROLA_SHARE_SERVER") + tag;
    const QString mount = qEnvironmentVariable("VENTROLA_SHARE_MOUNT") + tag;
    QDir().mkpath(server + "in");
    QDir().mkpath(server + "db");
    buildFolders(server + "in/", server + "db/", n);
    const QString stage = stageArrivals(server + "stage");

    const QString repo = mount + "in/";
    // One scan of the repository through the mount. The count goes into a volatile so the result
    // is used.
    const double walk = medianMs(5, {}, [&] {
        volatile int count = FaxFiles::scan(repo, {}, n).count;
        (void)count;
    });
    // `ls -f` lists the folder unsorted, with its output sent to the null device, as the plain
    // floor for one walk.
    const double ls = medianMs(5, {}, [&] {
        QProcess list;
        list.setStandardOutputFile(QProcess::nullDevice());
        list.start(QStringLiteral("ls"), {"-f", repo});
        list.waitForFinished(-1);
    });
    std::printf("\nsshfs share, N = %d: one walk of the folder %.1f ms, `ls -f` of it %.1f ms: ratio %.2f "
                "(bound 1.20)%s\n",
        n, walk, ls, walk / ls, walk <= 1.2 * ls ? "" : " MISS");

    QTemporaryDir program;
    writeProgramFolder(program.path(), repo, mount + "db/");
    // As on the local disk, the first start leaves an empty record for each fax without one; the
    // figures are those of the starts after it, which also find the rows the first one kept.
    childNumber({"--first-paint", program.path()});
    // Every record read through the mount by 16 readers at once, as fast as plain tools read them.
    QElapsedTimer readers;
    readers.start();
    QProcess cat;
    cat.setStandardOutputFile(QProcess::nullDevice());
    // The folder reaches sh as "$0". xargs then runs up to 16 `cat` processes at a time, each
    // given up to 500 record files.
    cat.start(QStringLiteral("sh"),
        {"-c", "find \"$0\" -name '*.rsx' -print0 | xargs -0 -P16 -n500 cat", mount + "db"});
    cat.waitForFinished(-1);
    const double readAll = static_cast<double>(readers.elapsed()) / 1000.0;
    std::printf("sshfs share, N = %d: every record read by 16 parallel `cat`s: %.2f s\n", n, readAll);
    // On a share every tick walks the folder, so the idle CPU has no goal there.
    const qint64 sshd = qEnvironmentVariable("VENTROLA_SHARE_SSHD").toLongLong();
    // The goals are: no idle goal, a 100 ms tick stall, an arrival within 1.5 s plus one walk
    // (converted from ms to seconds), a 0.2 s answer and a 5 s start. Then "none (see below)" for
    // unset, a 100 ms block, rows within 0.5 s, every record within 1.2 times the 16-reader time,
    // and 3 s for another desktop's save.
    printWindowTable(QStringLiteral("sshfs share"), n,
        windowFigures(program.path(), stage, server + "in/", sshd),
        {0, 100, 1.5 + walk / 1000.0, QStringLiteral("1.5 s + a walk"), 0.2, 5.0,
            QStringLiteral("none (see below)"), 100, 0.5, 1.2 * readAll,
            QStringLiteral("1.2 x 16 readers (%1 s)").arg(1.2 * readAll, 0, 'f', 2), 3.0});
    // The server-side folder is removed, so a later run of the same size starts from an empty tag.
    QDir(server).removeRecursively();
}

void runSize(int n, QApplication &)
{
    QTemporaryDir root;
    const QString repo = root.filePath("in/");
    const QString db = root.filePath("db/");
    QDir().mkpath(repo);
    QDir().mkpath(db);
    buildFolders(repo, db, n);
    // The in-process timings use these paths directly, while the child processes read them from
    // the conf.ini that `writeProgramFolder` writes.
    Module1::RepositoryPath = repo;
    Module1::DatabasePath = db;

    SilentMessages messages;
    NoOpener opener;
    Form1 form(Services {&messages, &opener}, root.path());
    form.show();
    // The first load leaves an empty record for each fax without one; from then on every load reads
    // the same files as the floor.
    form.LoadFiles();
    QCoreApplication::processEvents();
    // The largest size gets 5 runs instead of 9, and the folder count, which is much cheaper, gets
    // three times as many.
    const int runs = n >= 100000 ? 5 : 9;
    std::vector<Row> rows;

    // `processEvents` is inside the timed part, so the grid's repaint after the load is counted.
    const double load = medianMs(runs, {}, [&] {
        form.LoadFiles();
        QCoreApplication::processEvents();
    });
    // The floor repeats the filter the program must apply: regular files whose name ends in
    // lowercase "pdf" and does not start with a dot. It reads each record whole.
    const double loadFloor = medianMs(runs, {}, [&] {
        const std::string dbPath = db.toStdString();
        std::string contents;
        for (const auto &entry : fs::directory_iterator(repo.toStdString())) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name.size() < 3 || name.compare(name.size() - 3, 3, "pdf") != 0
                || name.front() == '.')
                continue;
            std::ifstream in(dbPath + name + ".rsx", std::ios::binary);
            contents.assign(std::istreambuf_iterator<char>(in), {});
        }
    });
    rows.push_back(
        {"LoadFiles into the grid", load, "enumerate + read every record (fs + fstream)", loadFloor, 1.5});

    const double count = medianMs(runs * 3, {}, [&] {
        volatile int c = form.CountFiles();
        (void)c;
    });
    // Adding a test of each name's length makes every entry's name be built, so the loop cannot be
    // reduced to nothing.
    const double countFloor = medianMs(runs * 3, {}, [&] {
        volatile int c = 0;
        for (const auto &entry : fs::directory_iterator(repo.toStdString()))
            c = c + (entry.path().filename().string().size() > 0);
    });
    rows.push_back({"idle watcher tick (CountFiles)", count, "enumerate the folder", countFloor, 1.2});

    // The untimed setup clears the previous search with `Command2_Click` and sets the word again.
    // Only the search click and its repaint are timed. The bound of 0.25 means the search may take
    // at most a quarter of a full LoadFiles.
    const double search = medianMs(
        runs,
        [&] {
            form.Command2_Click();
            form.text_search()->setText(QStringLiteral("raraparola"));
            QCoreApplication::processEvents();
        },
        [&] {
            form.Command1_Click();
            QCoreApplication::processEvents();
        });
    rows.push_back({"search keeping 1% of rows", search, "LoadFiles of the same N", load, 0.25});
    // The search is cleared so the grid holds every row again before the senders are copied.
    form.Command2_Click();

    // Collects column 1 from row 1 onward. Each sort run first reloads, so it starts from the
    // loaded order instead of an already sorted grid.
    std::vector<std::string> senders;
    for (int row = 1; row < form.List1()->Rows(); ++row)
        senders.push_back(form.List1()->TextMatrix(row, 1).toStdString());
    const double sort = medianMs(
        runs,
        [&] {
            form.LoadFiles();
            QCoreApplication::processEvents();
        },
        [&] {
            form.SortByColumn(1);
            QCoreApplication::processEvents();
        });
    const double sortFloor = medianMs(runs, {}, [&] {
        // The copy is inside the timed part, matching the sort's work on a fresh order each run.
        std::vector<std::string> copy = senders;
        std::stable_sort(copy.begin(), copy.end());
    });
    rows.push_back({"sort by sender", sort, "std::stable_sort of the same strings", sortFloor, 5});

    const QString someFax = Module1::FileNames.at(Module1::FileCount / 2);
    const double save
        = medianMs(runs, {}, [&] { Module1::SaveRecord(someFax, "nota|mittente|destinatario"); });
    // The floor writes one record, then counts the records whose name without its four-character
    // ".rsx" matches a fax in the repository.
    const double saveFloor = medianMs(runs, {}, [&] {
        {
            std::ofstream out((db + someFax + ".rsx").toStdString(), std::ios::binary | std::ios::trunc);
            out << R"({"keys":"nota|mittente|destinatario"})";
        }
        std::unordered_set<std::string> faxes;
        for (const auto &entry : fs::directory_iterator(repo.toStdString()))
            faxes.insert(entry.path().filename().string());
        volatile int present = 0;
        for (const auto &entry : fs::directory_iterator(db.toStdString())) {
            std::string name = entry.path().filename().string();
            name.resize(name.size() - 4);
            present = present + static_cast<int>(faxes.count(name));
        }
    });
    rows.push_back(
        {"SaveRecord with its purge", save, "write one file, list both folders, compare", saveFloor, 1.5});

    QTemporaryDir program;
    QTemporaryDir emptyRepo;
    writeProgramFolder(program.path(), repo, db);
    // Two children: one loads the real folders, and one loads an empty repository with a database
    // path that is never created here.
    const long rss = childNumber({"--rss", program.path()});
    QTemporaryDir emptyProgram;
    writeProgramFolder(emptyProgram.path(), emptyRepo.path() + "/", root.filePath("emptydb/"));
    const long rssEmpty = childNumber({"--rss", emptyProgram.path()});
    printTable(n, rows, rss, rssEmpty);

    // The window tables need an X display. The share run also needs a size of at least 20,000 and
    // the share's variables.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        const QString stage = stageArrivals(root.filePath("stage"));
        // A start before, as the program starts, keeps the rows the measured start shows first.
        childNumber({"--first-paint", program.path()});
        // Local-disk goals: 0.5 % idle CPU, a 10 ms tick stall, a 0.5 s arrival, a 0.7 s answer, a
        // 1.0 s start and 3.0 s for another desktop's save. The block, rows and every-record goals
        // are unset.
        printWindowTable(QStringLiteral("local disk"), n, windowFigures(program.path(), stage, repo),
            {0.5, 10, 0.5, QStringLiteral("0.5 s"), 0.7, 1.0, QStringLiteral("none"), 0, 0, 0, {}, 3.0});
        if (n >= 20000 && !qEnvironmentVariableIsEmpty("VENTROLA_SHARE_SERVER"))
            shareFigures(n);
    }

    if (n >= 100000) {
        std::vector<double> paints;
        for (int i = 0; i < 3; ++i)
            paints.push_back(static_cast<double>(childNumber({"--first-paint", program.path()})));
        std::sort(paints.begin(), paints.end());
        std::printf(
            "Start to first paint of the main window: %.0f ms (LoadFiles alone: %.0f ms)\n", paints[1], load);
    }
}

// A click on a fax until its first page is on screen, drawn by the render helper; then the same fax
// again, from the pages already drawn.
void previewFigures()
{
    // Each first-time run writes a new "fax-N.pdf" with two pages, so no pages of it have been
    // drawn before.
    QTemporaryDir dir;
    PdfViewer viewer;
    viewer.resize(500, 700);
    viewer.show();
    QCoreApplication::processEvents();
    int next = 0;
    // Times from `LoadFile` until the viewer shows the document, giving up after 20 s. It then
    // waits for drawing to finish outside the timing, so the next run starts with the viewer idle.
    auto shownAfter = [&](const QString &path) {
        QElapsedTimer timer;
        timer.start();
        viewer.LoadFile(path);
        while (!viewer.isShowingDocument() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        while (viewer.isDrawing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return ms;
    };
    const double first = medianMs(9, {}, [&] {
        const QString path = dir.filePath(QStringLiteral("fax-%1.pdf").arg(next++));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(SamplePdf::make(2, path));
        file.close();
        shownAfter(path);
    });
    const QString again = dir.filePath(QStringLiteral("fax-0.pdf"));
    // "fax-0.pdf" was written by the first measurement and is unchanged, so these nine runs open
    // pages already drawn.
    const double second = medianMs(9, {}, [&] { shownAfter(again); });
    std::printf(
        "\nPreview, click to first page on screen (render helper, 2-page fax): %.0f ms (bound 300 ms)%s\n"
        "The same unchanged fax clicked again: %.1f ms\n",
        first, first <= 300 ? "" : " MISS", second);
}

} // namespace

int main(int argc, char *argv[])
{
    // The tables run offscreen; the window runs keep the X display they are started on.
    const bool window = argc == 6 && qstrcmp(argv[1], "--window") == 0;
    if (!window)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The child modes are chosen by exact argument counts. Any other arguments are read as sizes,
    // and an argument that is not a number becomes 0.
    if (args.size() == 3 && (args.at(1) == "--rss" || args.at(1) == "--first-paint"))
        return childMain(args.at(1), args.at(2));
    if (args.size() == 6 && args.at(1) == "--window")
        return windowMain(args.at(2), args.at(3), args.at(4), args.at(5).toLongLong());
    if (args.size() == 5 && args.at(1) == "--save-elsewhere")
        return saveElsewhere(args.at(2), args.at(3), args.at(4));

    // Without arguments the sizes are 1,000, 20,000 and 100,000. After all sizes, the preview is
    // measured once.
    QList<int> sizes {1000, 20000, 100000};
    if (args.size() > 1) {
        sizes.clear();
        for (int i = 1; i < args.size(); ++i)
            sizes.append(args.at(i).toInt());
    }
    for (int n : sizes)
        runSize(n, app);
    previewFigures();
    return 0;
}
