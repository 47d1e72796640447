#pragma once

#include <QByteArray>

#include <optional>

// Faults of network clients that this machine's file systems cannot show (a handle gone stale under
// another desktop's rename, a client that answers from its cache), put in by tests where the files
// layer asks the system for a file. Nothing is installed in the program.
namespace FileFaults {

enum class Step { Open, Read };

class Injector
{
public:
    virtual ~Injector() = default;
    // An error number that this step on `path` fails with, or 0 to let it run.
    virtual int fail(Step step, const QByteArray &path) = 0;
    // What a client answering from its cache hands back for `path` in place of the file's bytes.
    virtual std::optional<QByteArray> cachedText(const QByteArray &) { return std::nullopt; }
    // A client that answers from its cache for this long after another client's rename; -1: as the
    // file system is.
    virtual int staleWindowMs() { return -1; }
};

void install(Injector *injector);
// Set before any file is touched, so a plain load is enough for the threads that read.
Injector *installed();

} // namespace FileFaults
