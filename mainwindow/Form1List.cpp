// The fax list and the arrival watcher.
#include "mainwindow/Form1.h"

#include "dialogs/Form3.h"
#include "faxlist/FaxFiles.h"
#include "faxlist/FaxList.h"
#include "faxlist/OwnThread.h"
#include "faxlist/SharedState.h"
#include "faxlist/Snapshot.h"
#include "files/FolderCheck.h"
#include "files/MountTable.h"
#include "mainwindow/SetupText.h"
#include "records/KeyString.h"
#include "widgets/GridControl.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProgressBar>
#include <QTimer>

#include <utility>

void Form1::LoadFiles()
{
    // The old lists go first, so a reload never holds two lists of every fax at once.
    FaxList::publish({});
    m_list->setRows(2);
    for (int c = 0; c < 4; ++c)
        m_list->setTextMatrix(1, c, QString());
    m_walked = FolderStamp::beforeWalk(Module1::RepositoryPath);
    // Every record is read now: no other desktop's save before this moment can have been missed, and
    // the notices there are now need no look of their own.
    m_notices.lookedAtNs = ChangeNotices::clockNs();
    m_noticesWalked = TickWalk::noticesStampIfLocal(Module1::DatabasePath);
    m_typedRow = -1;
    ++m_loadNumber;
    m_offered.clear();

    FaxList::Lists lists = FaxList::load([this](const QString &name, const QStringList &fields) {
        // Cells are passed one by one, so a TAB in a name or a note stays in its cell.
        m_list->AddItem({name, fields.value(KeyString::Sender), fields.value(KeyString::Recipient),
                            fields.value(KeyString::Note)},
            m_list->Rows());
    });
    if (m_walked)
        m_walked->linksSeen = lists.linksSeen;
    FaxList::publish(std::move(lists));
    Module1::RowsConfirmed = true;
    m_list->setDimmed(false);
    if (m_list->Rows() > 2)
        m_list->RemoveItem(1);
}

void Form1::startLoad()
{
    if (m_loading) {
        // The load under way may have read the folders before what asked for this one.
        m_loadAgain = true;
        return;
    }
    launchLoad(false);
}

void Form1::launchLoad(bool startUp)
{
    m_loading = true;
    // This load lists every fax offered so far.
    m_offered.clear();
    m_noticesAtLaunch = m_notices;
    m_backgroundLoadNumber = m_loadNumber;
    m_progress = std::make_shared<FaxList::Progress>();
    m_lastProgress = -1;
    m_loadClock.start();
    m_sinceProgress.start();
    m_watch->start();
    const QString repository = Module1::RepositoryPath;
    const QString database = Module1::DatabasePath;
    m_load.setFuture(onOwnThread([progress = m_progress, startUp, repository, database, kept = m_keptPath] {
        LoadOutcome outcome;
        outcome.startUp = startUp;
        if (startUp) {
            // Only the last level is created; when that fails, or records cannot be written there,
            // the program still shows the faxes.
            progress->folder = FaxList::Progress::Database;
            outcome.database = SetupCheck::prepareDatabaseFolder(database);
            progress->folder = FaxList::Progress::Repository;
            outcome.repositoryError = FolderCheck::forReading(repository);
            // A share tells no watcher of other clients' changes, and asking it could wait.
            outcome.watchable = !MountTable::isRemote(repository) && QFileInfo(repository).isDir();
            // Made now, so that its stamp tells from the start whether another desktop has saved.
            if (outcome.database.step == SetupCheck::DatabaseFolder::Step::Ready)
                ChangeNotices::prepare(database);
        }
        // Every record is read after this moment: no other desktop's save before it can be missed, and
        // the notices there are now need no look of their own.
        progress->folder = FaxList::Progress::Database;
        outcome.noticesLookedAtNs = ChangeNotices::clockNs();
        outcome.noticesWalked = TickWalk::noticesStamp(database);
        progress->folder = FaxList::Progress::Repository;
        outcome.walked = FolderStamp::beforeWalk(repository);
        outcome.loaded = FaxList::read(*progress);
        outcome.rows = gridRows(outcome.loaded.lists);
        // For the next start. A failure costs only that start's head start.
        if (!kept.isEmpty())
            Snapshot::save(kept, repository, database, outcome.loaded.lists);
        return outcome;
    }));
}

void Form1::loadDone()
{
    if (!m_loading || m_load.future().resultCount() == 0)
        return;
    m_loading = false;
    m_loadBar->hide();
    const bool again = std::exchange(m_loadAgain, false);
    LoadOutcome outcome = m_load.future().takeResult();
    if (outcome.startUp) {
        m_database = outcome.database;
        m_repositoryError = outcome.repositoryError;
        if (outcome.watchable)
            m_folderWatch->addPath(Module1::RepositoryPath);
        m_loaded = m_started;
    }
    m_notAnswering = FaxList::Progress::None;
    showSetupNotice();

    // A load on the window's thread since this one began has read the folders afresh.
    if (m_backgroundLoadNumber == m_loadNumber) {
        FaxList::publish({});
        ++m_loadNumber;
        Module1::RepositoryLoaded = outcome.loaded.repository;
        m_walked = outcome.walked;
        if (m_walked)
            m_walked->linksSeen = outcome.loaded.lists.linksSeen;
        m_notices.lookedAtNs = outcome.noticesLookedAtNs;
        m_noticesWalked = outcome.noticesWalked;
        // The ticks go on during a load: a save seen meanwhile may be newer than what the load read of
        // its record, so it is read again at the next look.
        m_notices.seen = m_noticesAtLaunch.seen;
        m_notices.waiting = m_noticesAtLaunch.waiting;
        FaxList::publish(std::move(outcome.loaded.lists));
        Module1::RowsConfirmed = true;
        m_list->setDimmed(false);
        m_list->adoptRows(std::move(outcome.rows));
        // This load may have listed the folder before a fax offered since: it stays listed.
        listOffered();
    }
    // Said once, after the faxes are in.
    if (outcome.startUp && m_database.step != SetupCheck::DatabaseFolder::Step::Ready)
        m_services.messages->critical(
            this, windowTitle(), SetupText::databaseFolder(Module1::DatabasePath, m_database));
    if (again) {
        launchLoad(false);
        return;
    }
    if (std::exchange(m_searchAfterLoad, false))
        search(Loading::InBackground);
}

void Form1::keptRowsRead()
{
    if (m_kept.future().resultCount() == 0)
        return;
    std::optional<KeptRows> kept = m_kept.future().takeResult();
    // Only before the first load is in, and never over rows a load has given.
    if (!kept || !m_loading || m_loadNumber != 0 || m_backgroundLoadNumber != 0)
        return;
    FaxList::publish(std::move(kept->lists));
    Module1::RowsConfirmed = false;
    m_list->setDimmed(true);
    m_list->adoptRows(std::move(kept->rows));
}

void Form1::listOffered()
{
    for (const QString &name : std::as_const(m_offered)) {
        if (Module1::FileNames.contains(name))
            continue;
        if (Module1::FileCount == 0) {
            Module1::FileNames.clear();
            Module1::FileKeys.clear();
        }
        Module1::FileNames.append(name);
        Module1::FileKeys.append(KeyString::normalised({}));
        ++Module1::FileCount;
    }
}

GridModel::Rows Form1::gridRows(const FaxList::Lists &lists)
{
    GridModel::Rows rows;
    rows.reserve(std::size_t(lists.names.size()));
    for (qsizetype i = 0; i < lists.names.size(); ++i) {
        const QString keys = lists.keys.value(i);
        rows.push_back(GridModel::makeRow(lists.names.at(i), KeyString::field(keys, KeyString::Sender),
            KeyString::field(keys, KeyString::Recipient), KeyString::field(keys, KeyString::Note)));
    }
    return rows;
}

void Form1::fillGrid()
{
    // As LoadFiles leaves it, from the lists in memory.
    FaxList::Lists lists;
    if (Module1::FileCount > 0) {
        lists.names = Module1::FileNames.mid(0, Module1::FileCount);
        lists.keys = Module1::FileKeys.mid(0, Module1::FileCount);
    }
    m_list->adoptRows(gridRows(lists));
}

void Form1::timerTick()
{
    // A load under way does not hold the ticks back: a fax arrived meanwhile is offered as soon.
    if (!m_loaded || m_arrivalOpen || m_walking)
        return;
    // The count of an unchanged folder is the count of its last walk, which the last tick or load
    // already acted on. While a folder cannot serve, every tick looks, so that the notice goes as soon
    // as it can.
    const bool noticeShown
        = m_repositoryError != 0 || m_database.step != SetupCheck::DatabaseFolder::Step::Ready;
    const qint64 now = ChangeNotices::clockNs();
    if (!noticeShown && !FolderStamp::needsWalk(m_walked, Module1::RepositoryPath)
        && !TickWalk::noticesNeedLook(m_noticesWalked, Module1::DatabasePath)) {
        // The notices folder is as it was at the last look: no save elsewhere since then is missed.
        m_notices.lookedAtNs = now;
        return;
    }
    startWalk();
}

void Form1::startWalk()
{
    m_walking = true;
    m_walkClock.start();
    m_watch->start();
    m_walkLoadNumber = m_loadNumber;
    m_walk.setFuture(TickWalk::start(Module1::RepositoryPath, Module1::FileNames, Module1::FileCount,
        Module1::DatabasePath, TickWalk::NoticesRequest {m_desktopId, m_notices, ChangeNotices::clockNs()}));
}

void Form1::walkDone()
{
    m_walking = false;
    m_notAnswering = FaxList::Progress::None;
    const bool again = std::exchange(m_walkAgain, false);
    const TickWalk::Result result = m_walk.future().result();
    // What was wrong with the folders holds whatever load has run since.
    m_repositoryError = result.folderError;
    m_database = result.databaseError == 0
        ? SetupCheck::DatabaseFolder {}
        : SetupCheck::DatabaseFolder {SetupCheck::DatabaseFolder::Step::Write, result.databaseError};
    showSetupNotice();
    // A load since the walk started has listed the folder afresh; the next tick compares with that.
    const bool current = m_walkLoadNumber == m_loadNumber;
    bool missed = false;
    if (current) {
        m_walked = result.walked;
        // Records read before a load since the walk started may be older than what the load read: the
        // notices stay unseen then, and the next look reads their records again.
        if (result.notices) {
            m_notices = result.notices->state;
            // A look that did not list every notice is done again at the next tick.
            m_noticesWalked = result.notices->complete ? result.noticesWalked : TickWalk::NoticesStamp {};
            missed = result.notices->missed;
            applySaves(result.notices->updates);
        }
    }
    const FaxList::TickAction action = current
        ? FaxList::tickAction(result.scan.count, Module1::FileCount, m_arrivalOpen, m_loaded)
        : FaxList::TickAction::Nothing;
    switch (action) {
    case FaxList::TickAction::Nothing:
        if (missed && m_loaded && !m_arrivalOpen)
            verifyAllRecords();
        else if (again && m_loaded && !m_arrivalOpen)
            startWalk();
        return;
    case FaxList::TickAction::Reload: startLoad(); return;
    case FaxList::TickAction::Arrival: arrival(result.scan.firstNew, Loading::InBackground); return;
    }
}

int Form1::CountFiles() const
{
    return FaxFiles::countFaxFiles(Module1::RepositoryPath);
}

QString Form1::GetNewFileName() const
{
    return FaxFiles::firstNewFaxFile(Module1::RepositoryPath, Module1::FileNames);
}

void Form1::Timer1_Timer()
{
    // The folder is walked only when the tick may act on what it finds.
    const bool mayAct = m_loaded && !m_arrivalOpen;
    if (mayAct)
        m_walked = FolderStamp::beforeWalk(Module1::RepositoryPath);
    const int count = mayAct ? CountFiles() : 0;
    switch (FaxList::tickAction(count, Module1::FileCount, m_arrivalOpen, m_loaded)) {
    case FaxList::TickAction::Nothing: return;
    case FaxList::TickAction::Reload: LoadFiles(); return;
    case FaxList::TickAction::Arrival: break;
    }
    arrival(GetNewFileName(), Loading::Now);
}

void Form1::arrival(const QString &name, Loading loading)
{
    m_arrivalOpen = true;
    Module1::NewFileName = name;
    // Listed from now on, whatever the dialog ends with, as the load after it would list it: a tick
    // while that load runs in the background must not offer it again.
    if (loading == Loading::InBackground && !name.isEmpty()) {
        m_offered.append(name);
        listOffered();
    }
    {
        Form3 dialog(m_services, this);
        dialog.exec();
    }
    Module1::NewFileName.clear();
    m_arrivalOpen = false;
    if (loading == Loading::Now)
        LoadFiles();
    else
        startLoad();
}
