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
};

// Starts walking `folder`; `listed` and `listedCount` are the last load's names and count, for the
// first new name. The thread is not waited for by anyone: a walk stuck on a dead share ends with the
// process.
QFuture<Result> start(const QString &folder, const QStringList &listed, int listedCount);

} // namespace TickWalk
