// Times the operations that grow with the number of faxes against a plain C++ floor measured in the
// same run on the same files, and prints one table per size. Not a test: run it with scripts/bench.sh.
#include "demo/SamplePdf.h"
#include "faxlist/FaxFiles.h"
#include "faxlist/SharedState.h"
#include "mainwindow/Form1.h"
#include "records/RecordFiles.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SilentMessages final : public MessageBoxes
{
public:
    void critical(QWidget *, const QString &, const QString &) override { }
};

class NoOpener final : public DesktopOpener
{
public:
    void open(const QString &) override { }
};

double medianMs(int runs, const std::function<void()> &setup, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

const char *const kSenders[] = {"Comune di Bologna", "Banca Centrale", "Studio Rossi", "Fornitore carta",
    "Agenzia delle Entrate", "ASL Romagna", "Tribunale", "Cliente Verdi"};

// A repository of n faxes and a few other files; a tenth of the faxes have no record, and one in a
// hundred records holds the word the search looks for.
void buildFolders(const QString &repo, const QString &db, int n)
{
    const QByteArray pdf = SamplePdf::make();
    for (int i = 0; i < n; ++i) {
        const QString name
            = QStringLiteral("fax-%1-%2.pdf").arg(i * 7919 % n, 6, 10, QLatin1Char('0')).arg(i);
        QFile file(repo + name);
        file.open(QIODevice::WriteOnly);
        file.write(pdf);
        if (i % 10 == 9)
            continue;
        const QString note = i % 100 == 3 ? QStringLiteral("pratica raraparola n. %1").arg(i)
                                          : QStringLiteral("pratica n. %1").arg(i);
        const QString keys = note + u'|' + QString::fromLatin1(kSenders[i % 8]) + u'|'
            + QStringLiteral("Ufficio %1").arg(i % 37);
        QFile record(db + name + ".rsx");
        record.open(QIODevice::WriteOnly);
        record.write(Module1::recordContents(keys));
    }
    for (const char *other : {"readme.txt", "scan.PDF", "scan.Pdf", ".hidden.pdf"}) {
        QFile file(repo + other);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
}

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

struct Row
{
    const char *operation;
    double ms;
    const char *floor;
    double floorMs;
    double bound;
};

void printTable(int n, const std::vector<Row> &rows, long rssKb, long rssEmptyKb)
{
    std::printf("\nN = %d faxes\n", n);
    std::printf("| %-28s | %10s | %-44s | %10s | %6s | %5s |\n", "operation", "median ms", "floor",
        "median ms", "ratio", "bound");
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
    std::fflush(stdout);
}

// Child mode: load n faxes (or none) into the real window and report the peak resident memory, or the
// time from start to the window's first paint.
int childMain(const QString &mode, const QString &programDir)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    SilentMessages messages;
    NoOpener opener;
    Form1 form(Services {&messages, &opener}, programDir);
    if (!form.Load())
        return 1;
    form.Timer1()->stop();
    if (mode == "--rss") {
        form.show();
        QCoreApplication::processEvents();
        std::printf("%ld\n", peakRssKb());
        return 0;
    }
    struct PaintWatch : QObject
    {
        qint64 at = -1;
        QElapsedTimer *timer = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && at < 0) {
                at = timer->elapsed();
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return false;
        }
    } watch;
    watch.timer = &sinceStart;
    form.List1()->view()->viewport()->installEventFilter(&watch);
    form.show();
    QApplication::exec();
    std::printf("%lld\n", static_cast<long long>(watch.at));
    return 0;
}

QString writeProgramFolder(const QString &programDir, const QString &repo, const QString &db)
{
    QFile conf(programDir + "/conf.ini");
    conf.open(QIODevice::WriteOnly);
    conf.write("[Default]\r\npath_database=" + db.toUtf8() + "\r\npath_repository=" + repo.toUtf8() + "\r\n");
    return programDir;
}

long childNumber(const QStringList &args)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toLong();
}

void runSize(int n, QApplication &)
{
    QTemporaryDir root;
    const QString repo = root.filePath("in/");
    const QString db = root.filePath("db/");
    QDir().mkpath(repo);
    QDir().mkpath(db);
    buildFolders(repo, db, n);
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
    const int runs = n >= 100000 ? 5 : 9;
    std::vector<Row> rows;

    const double load = medianMs(runs, {}, [&] {
        form.LoadFiles();
        QCoreApplication::processEvents();
    });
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
    const double countFloor = medianMs(runs * 3, {}, [&] {
        volatile int c = 0;
        for (const auto &entry : fs::directory_iterator(repo.toStdString()))
            c = c + (entry.path().filename().string().size() > 0);
    });
    rows.push_back({"idle watcher tick (CountFiles)", count, "enumerate the folder", countFloor, 1.2});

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
    form.Command2_Click();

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
        std::vector<std::string> copy = senders;
        std::stable_sort(copy.begin(), copy.end());
    });
    rows.push_back({"sort by sender", sort, "std::stable_sort of the same strings", sortFloor, 5});

    const QString someFax = Module1::FileNames.at(Module1::FileCount / 2);
    const double save
        = medianMs(runs, {}, [&] { Module1::SaveRecord(someFax, "nota|mittente|destinatario"); });
    const double saveFloor = medianMs(runs, {}, [&] {
        {
            std::ofstream out((db + someFax + ".rsx").toStdString(), std::ios::binary | std::ios::trunc);
            out << R"({"keys":"nota|mittente|destinatario"})";
        }
        const fs::path repository = repo.toStdString();
        volatile int present = 0;
        for (const auto &entry : fs::directory_iterator(db.toStdString())) {
            std::string name = entry.path().filename().string();
            name.resize(name.size() - 4);
            present = present + fs::exists(repository / name);
        }
    });
    rows.push_back(
        {"SaveRecord with its purge", save, "write one file, enumerate, look up each", saveFloor, 1.5});

    QTemporaryDir program;
    QTemporaryDir emptyRepo;
    writeProgramFolder(program.path(), repo, db);
    const long rss = childNumber({"--rss", program.path()});
    QTemporaryDir emptyProgram;
    writeProgramFolder(emptyProgram.path(), emptyRepo.path() + "/", root.filePath("emptydb/"));
    const long rssEmpty = childNumber({"--rss", emptyProgram.path()});
    printTable(n, rows, rss, rssEmpty);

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
    QTemporaryDir dir;
    PdfViewer viewer;
    viewer.resize(500, 700);
    viewer.show();
    QCoreApplication::processEvents();
    int next = 0;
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
    const double second = medianMs(9, {}, [&] { shownAfter(again); });
    std::printf(
        "\nPreview, click to first page on screen (render helper, 2-page fax): %.0f ms (bound 300 ms)%s\n"
        "The same unchanged fax clicked again: %.1f ms\n",
        first, first <= 300 ? "" : " MISS", second);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && (args.at(1) == "--rss" || args.at(1) == "--first-paint"))
        return childMain(args.at(1), args.at(2));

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
