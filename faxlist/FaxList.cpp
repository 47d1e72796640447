/*
 * Lists the fax files of the repository folder and reads each one's record into parallel name and
 * key lists, through readLists, which both entry points share. load() does this for the window's
 * thread after noting which repository folder it loads. read() does it for another thread: it
 * reports through Progress and returns the folder's identity with the lists instead of setting
 * shared state. publish() then moves a load into Module1, and tickAction weighs a tick's count
 * against the published FileCount.
 */
#include "faxlist/FaxList.h"

#include "faxlist/FaxFiles.h"
#include "faxlist/SharedState.h"
#include "records/KeyString.h"
#include "records/RecordReaders.h"
#include "records/Repository.h"

namespace FaxList {

namespace {

Lists readLists(const RowVisitor &row, Progress *progress)
{
    Lists lists;
    FaxFiles::forEachFaxFile(
        Module1::RepositoryPath,
        [&lists, progress](const QString &name) {
            lists.names.append(name);
            if (progress)
                progress->listed.store(lists.names.size(), std::memory_order_relaxed);
            return true;
        },
        &lists.linksSeen);
    lists.keys.reserve(lists.names.size());
    if (progress) {
        // Setting total, which is -1 until now, is what marks the listing as done.
        progress->total = lists.names.size();
        progress->folder = Progress::Database;
    }
    RecordReaders::readAll(lists.names, [&](qsizetype index, const QStringList &fields) {
        if (row)
            row(lists.names.at(index), fields);
        lists.keys.append(KeyString::normalised(fields));
        if (progress)
            progress->read.store(index + 1, std::memory_order_relaxed);
    });
    if (progress)
        progress->folder = Progress::None;
    return lists;
}

} // namespace

Lists load(const RowVisitor &row)
{
    // Taken before the walk: a folder swapped during it is caught by the next load.
    Module1::RepositoryLoaded = Repository::identify(Module1::RepositoryPath);
    return readLists(row, nullptr);
}

Loaded read(Progress &progress)
{
    progress.folder = Progress::Repository;
    Loaded loaded;
    loaded.repository = Repository::identify(Module1::RepositoryPath);
    loaded.lists = readLists({}, &progress);
    return loaded;
}

void publish(Lists lists)
{
    using namespace Module1;
    if (lists.names.isEmpty()) {
        FileNames = QStringList {QString()};
        FileKeys = QStringList {QString()};
        FileCount = 0;
        return;
    }
    // Counted before lists.names is moved out below.
    FileCount = static_cast<int>(lists.names.size());
    FileNames = std::move(lists.names);
    FileKeys = std::move(lists.keys);
}

// For example, with a load done, the dialog closed and FileCount 4, a count of 5 gives Arrival, 3
// gives Reload and 4 gives Nothing.
TickAction tickAction(int count, int fileCount, bool dialogOpen, bool loaded)
{
    if (!loaded || dialogOpen)
        return TickAction::Nothing;
    if (count > fileCount)
        return TickAction::Arrival;
    if (count < fileCount)
        return TickAction::Reload;
    return TickAction::Nothing;
}

} // namespace FaxList
