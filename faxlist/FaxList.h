#pragma once

#include "records/Repository.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

// Building the fax list from the repository folder and the records, and the arrival watcher's decision.
namespace FaxList {

// The names and key strings of one load, in enumeration order.
struct Lists
{
    QStringList names;
    QStringList keys;
    // A fax-named symbolic link was listed (see FolderStamp::Walk).
    bool linksSeen = false;
};

// Called once per fax, in enumeration order, with its name and its record's fields as read (possibly
// none, possibly more than three).
using RowVisitor = std::function<void(const QString &name, const QStringList &fields)>;

// Lists the fax files of RepositoryPath and reads the record of each, handing every fax to `row` as it
// is read, so the caller fills its rows without a second copy of the list. Each key string is
// normalised to three fields.
Lists load(const RowVisitor &row);

// How far a load on another thread has come, for the window to show and to tell a folder that stopped
// answering.
struct Progress
{
    enum Folder { None, Repository, Database };
    // The folder the load is asking now.
    std::atomic<int> folder {None};
    // The faxes listed so far, all of them once the listing is done (-1 until then), and the records
    // read so far.
    std::atomic<qsizetype> listed {0};
    std::atomic<qsizetype> total {-1};
    std::atomic<qsizetype> read {0};
};

// A load that leaves the program's state alone, for another thread: the lists and the repository
// folder that was walked, which the caller publishes.
struct Loaded
{
    Lists lists;
    std::optional<Repository::Identity> repository;
};
Loaded read(Progress &progress);

// Sets FileNames, FileKeys and FileCount from one load: with no fax, one empty element each and 0.
void publish(Lists lists);

enum class TickAction { Nothing, Reload, Arrival };

// One tick: nothing before the first load or while the new-fax dialog is open (a second arrival
// must not start under it); an arrival when the folder holds more faxes than the last load listed, a
// reload when it holds fewer.
TickAction tickAction(int count, int fileCount, bool dialogOpen, bool loaded);

} // namespace FaxList
