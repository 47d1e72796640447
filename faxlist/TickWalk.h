#pragma once

#include "faxlist/FaxFiles.h"
#include "faxlist/FolderStamp.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

// The walk of a timer-driven tick, on a thread of its own: on a share a walk of a large folder takes
// long enough to be felt, and a share that stops answering must not take the window with it.
namespace TickWalk {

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
};

// Starts walking `folder`; `listed` and `listedCount` are the last load's names and count, for the
// first new name; `database`, when given, is checked on the same thread. The thread is not waited for
// by anyone: a walk stuck on a dead share ends with the process.
QFuture<Result> start(
    const QString &folder, const QStringList &listed, int listedCount, const QString &database = {});

} // namespace TickWalk
