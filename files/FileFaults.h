#pragma once

#include <QByteArray>

#include <optional>

// Faults of network clients that this machine's file systems cannot show (a handle gone stale under
// another desktop's rename, a client that answers from its cache, a server that stops answering), put
// in by tests where the files layer asks the system for a file. Nothing is installed in the program.
namespace FileFaults {

// Open: any open of a file (`path` the file's). Read: each read of a file being read whole. Write:
// before a whole-file write puts its bytes down (`path` the file to be replaced, not its temporary).
enum class Step { Open, Read, Write };

class Injector
{
public:
    virtual ~Injector() = default;
    // An error number that this step on `path` fails with, or 0 to let it run. Runs on the thread that
    // asks, and may keep it waiting there, as a share whose server stopped answering does.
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
