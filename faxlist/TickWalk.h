#pragma once

#include "faxlist/FaxFiles.h"
#include "faxlist/FolderStamp.h"
#include "records/ChangeNotices.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

// The walk of a timer-driven tick, on a thread of its own: on a share a walk of a large folder takes
// long enough to be felt, and a share that stops answering must not take the window with it.
namespace TickWalk {

// The notices folder's stamp, taken before a look at it. While the folder is missing the database
// folder's stands in, as making the notices folder changes it.
struct NoticesStamp
{
    std::optional<FolderStamp::Walk> walk;
    bool ofDatabase = false;
};

// What the tick asks of the notices folder: whose notices are the tick's own, what was seen before, and
// when the tick started (ChangeNotices::clockNs).
struct NoticesRequest
{
    QByteArray desktop;
    ChangeNotices::State state;
    qint64 nowNs = 0;
};

struct Result
{
    // The folder's stamp and the time, both taken just before the walk.
    std::optional<FolderStamp::Walk> walked;
    FaxFiles::Scan scan;
    // Why the folder could not be listed (an errno value; 0 when it could): then nothing is counted.
    // A folder that is missing only for a while, a share not mounted yet, is told apart from an empty
    // one only here.
    int folderError = 0;
    // Why records cannot be written in the database folder, when one was given; 0 when they can.
    int databaseError = 0;
    // The look at the notices folder, when one was asked for, and the stamp taken before it.
    std::optional<ChangeNotices::Look> notices;
    NoticesStamp noticesWalked;
};

// Starts walking `folder`; `listed` and `listedCount` are the last load's names and count, for the
// first new name; `database`, when given, is checked on the same thread, and its notices folder looked
// at when `notices` is given (only faxes of `listed` have their records read again). The thread is not
// waited for by anyone: a walk stuck on a dead share ends with the process.
QFuture<Result> start(const QString &folder, const QStringList &listed, int listedCount,
    const QString &database = {}, const std::optional<NoticesRequest> &notices = std::nullopt);

// The stamp of the notices folder of `database` now.
NoticesStamp noticesStamp(const QString &database);
// The same for the window's thread: nothing for a share, which is not asked (and looked at every tick).
NoticesStamp noticesStampIfLocal(const QString &database);

// For the window's thread: whether the notices folder needs a look now, as FolderStamp::needsWalk
// tells for a folder (a share's is looked at every time, without asking it).
bool noticesNeedLook(const NoticesStamp &last, const QString &database);

} // namespace TickWalk
