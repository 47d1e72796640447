#pragma once

#include "faxlist/FaxList.h"
#include "faxlist/FolderStamp.h"
#include "faxlist/TickWalk.h"
#include "mainwindow/Layout.h"
#include "settings/SetupCheck.h"
#include "widgets/GridModel.h"
#include "widgets/Platform.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QWidget>

#include <memory>

class GridControl;
class PdfViewer;
class QFileSystemWatcher;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QToolButton;

// The main window: the fax list, its preview, the search box, and the arrival watcher.
class Form1 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

public:
    Form1(const Services &services, const QString &programDir, QWidget *parent = nullptr);
    ~Form1() override;

    // How a load started from the window reads the folders: on the window's thread, or on a thread of its
    // own while the window keeps working and the grid keeps its rows.
    enum class Loading { Now, InBackground };

    // Start-up. False when the program must end without showing the window: no settings file, one
    // that cannot be read, or one that does not name both folders; each is said in a message first.
    // In the background, the first look at the folders and the first load run while the window shows.
    bool Load(Loading loading = Loading::Now);

    // Rebuilds the list and the shared lists from the repository folder and the records.
    void LoadFiles();
    // The same load on a thread of its own: the grid and the lists keep what they hold until it is
    // done, then end as LoadFiles leaves them. One load runs at a time; one asked for meanwhile follows it.
    void startLoad();
    bool isLoading() const { return m_loading; }
    int CountFiles() const;
    QString GetNewFileName() const;
    // One tick of the arrival watcher.
    void Timer1_Timer();
    // What Timer1 runs: the same tick, with the folder walked on a thread of its own and the decision
    // taken here when the walk is done; a folder on a local disk that has not changed since it was last
    // walked is not walked again.
    void timerTick();
    // True from the start of a timer-driven walk until its outcome has been acted on.
    bool isWalking() const { return m_walking; }
    QFuture<TickWalk::Result> currentWalk() const { return m_walk.future(); }

    // Selection, preview and opening.
    void List1_Click();
    void List1_DblClick();
    void Form_Click();

    // Sorting.
    void SortByColumn(int col);
    int SortColumn() const { return m_sortColumn; }
    int SortOrder() const { return m_sortOrder; }

    // Search filter. From the window, the reset reads the folders in the background and the search
    // starts from the lists in memory.
    void Command1_Click();
    void Command2_Click();
    void search(Loading loading);
    void cancelSearch();

    // Typing into the grid.
    void List1_KeyPress(int keyAscii);

    GridControl *List1() const { return m_list; }
    PdfViewer *PdfViewer1() const { return m_viewer; }
    QLineEdit *text_search() const { return m_search; }
    QToolButton *Command1() const { return m_command1; }
    QToolButton *Command2() const { return m_command2; }
    QLabel *Image2() const { return m_image2; }
    QTimer *Timer1() const { return m_timer; }
    // The notice of a folder that cannot serve (the repository, the database); hidden while both do.
    QLabel *setupNotice() const { return m_notice; }
    // The bar with a count that a long background load shows.
    QProgressBar *loadProgress() const { return m_loadBar; }
    const MainLayout &layoutState() const { return m_layout; }
    QString settingsPath() const;

    // Lays the controls out for a window of the given outer size in twips.
    void applyResize(double outerWidth, double outerHeight);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void restoreColumnWidths();
    void saveColumnWidths();
    void showSetupNotice();
    void filterRows(const QString &text);
    void postKey(int key);
    void openCurrent();
    void startWalk();
    void walkDone();
    // Another desktop's saves, shown in place in the rows of those faxes.
    void applySaves(const QList<ChangeNotices::Update> &updates);
    // Reads every record again, when other desktops' saves may have been missed.
    void verifyAllRecords();
    void arrival(const QString &name, Loading loading);
    void launchLoad(bool startUp);
    void loadDone();
    void keptRowsRead();
    void fillGrid();
    // The grid's rows for one list, made on any thread.
    static GridModel::Rows gridRows(const FaxList::Lists &lists);
    void listOffered();
    // The grid rows of the fax show its details as the list in memory holds them.
    void showDetails(const QString &name);
    void searchReset();
    void watchBackground();

    Services m_services;
    QString m_programDir;
    GridControl *m_list = nullptr;
    PdfViewer *m_viewer = nullptr;
    QGroupBox *m_frame = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_command1 = nullptr;
    QToolButton *m_command2 = nullptr;
    QLabel *m_image2 = nullptr;
    QLabel *m_notice = nullptr;
    QTimer *m_timer = nullptr;
    QFileSystemWatcher *m_folderWatch = nullptr;
    QTimer *m_soon = nullptr;
    MainLayout m_layout;
    std::optional<FolderStamp::Walk> m_walked;
    QFutureWatcher<TickWalk::Result> m_walk;
    // Counts loads, so that a walk that a load overtook is not acted on.
    quint64 m_loadNumber = 0;
    quint64 m_walkLoadNumber = 0;
    bool m_walking = false;
    // What the last look at the folders found wrong, as the notice shows it.
    int m_repositoryError = 0;
    SetupCheck::DatabaseFolder m_database;
    bool m_walkAgain = false;
    // Other desktops' saves: this window's own id in the notices, what it has seen of them, and the
    // notices folder's stamp at the last look.
    QByteArray m_desktopId;
    ChangeNotices::State m_notices;
    // The notices as they were when the background load under way began.
    ChangeNotices::State m_noticesAtLaunch;
    TickWalk::NoticesStamp m_noticesWalked;
    // The cell typing last went into, while the cursor may still be there; -1 when none.
    int m_typedRow = -1;
    int m_typedCol = -1;

    // What a background load brings back to the window's thread.
    struct LoadOutcome
    {
        FaxList::Loaded loaded;
        // The grid's rows, made on the load's thread: filling 100,000 rows would hold the window.
        GridModel::Rows rows;
        std::optional<FolderStamp::Walk> walked;
        // Start-up's first look at the folders.
        bool startUp = false;
        SetupCheck::DatabaseFolder database;
        int repositoryError = 0;
        bool watchable = false;
        // When the records began to be read, and the notices folder's stamp then.
        qint64 noticesLookedAtNs = 0;
        TickWalk::NoticesStamp noticesWalked;
    };
    QFutureWatcher<LoadOutcome> m_load;
    // The rows kept from the last start, shown until the first load is in.
    struct KeptRows
    {
        FaxList::Lists lists;
        GridModel::Rows rows;
    };
    QFutureWatcher<std::optional<KeptRows>> m_kept;
    QString m_keptPath;
    std::shared_ptr<FaxList::Progress> m_progress;
    QProgressBar *m_loadBar = nullptr;
    // Looks at what runs in the background: the progress to show, and a folder that stopped answering.
    QTimer *m_watch = nullptr;
    QElapsedTimer m_loadClock;
    QElapsedTimer m_walkClock;
    QElapsedTimer m_sinceProgress;
    qsizetype m_lastProgress = -1;
    quint64 m_backgroundLoadNumber = 0;
    bool m_loading = false;
    bool m_loadAgain = false;
    // Faxes offered by arrivals since the last load began: listed until a load lists them.
    QStringList m_offered;
    // A search asked for while a load runs, done once it is in.
    bool m_searchAfterLoad = false;
    // The folder that has not answered for a while (FaxList::Progress::Folder).
    int m_notAnswering = FaxList::Progress::None;
    int m_sortColumn = -1;
    int m_sortOrder = 0;
    // A list is in, so the ticks may compare with it; and start-up is done, so the close saves the widths.
    bool m_loaded = false;
    bool m_started = false;
    bool m_arrivalOpen = false;
    bool m_clickOpened = false;
};
