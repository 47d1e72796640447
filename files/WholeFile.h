#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes over the system calls. Each call opens and closes its file. A read takes
// regular files only, never blocks and never sizes a buffer from the file's length; a write never goes
// through a symbolic link.
namespace WholeFile {

enum class Missing { Fail, CreateEmpty };

enum class ReadResult {
    Read,
    Missing, // no such file (or created empty when asked: then Read)
    NotRegular, // a folder, a FIFO, a device, a socket, or a link to one
    TooLarge, // longer than the limit; nothing of it is read
    Failed, // any other error
};

// The bytes of the file at `path`, read whole when it is a regular file of at most `limit` bytes.
// A missing file is an error, or is created empty (never through a dangling link) and read as such.
// On FUSE (a share) the file is read whole and as it is now, even where the kernel still holds an
// older size for it.
// `modifiedNs`, where given, gets the file's modification time (nanoseconds since the epoch); `error`,
// where given, the errno value behind Missing and Failed, else 0.
QByteArray read(const QString &path, Missing missing, qint64 limit, ReadResult *result = nullptr,
    qint64 *modifiedNs = nullptr, int *error = nullptr);

// Replaces the file at `path` with `bytes`: written to a new file beside it, flushed to disk, then
// renamed over it. A symbolic link at `path` is replaced itself, its target is never written. An
// existing file's permission bits are kept. False when any step failed; the previous file is then
// untouched and nothing is left behind.
bool write(const QString &path, const QByteArray &bytes);

// Puts a new file at `path` whole or not at all, as write() does, but without waiting for the disk: for a
// file that only tells that something happened, whose loss in a crash costs nothing. A file or a link
// already at `path` is left as it is: false.
bool announce(const QString &path, const QByteArray &bytes);

// For a file that someone else set up (a settings file the administrator handed over): replaced as
// write() does where that is possible and changes nothing about it, otherwise rewritten in place so
// that its owner, mode and hard links stay; flushed and checked either way. A symbolic link is not
// written through: false.
bool update(const QString &path, const QByteArray &bytes);

// What a path held at one look: to tell later whether anyone has replaced it since.
struct Snapshot
{
    ReadResult result = ReadResult::Missing;
    QByteArray bytes;
    bool operator==(const Snapshot &) const = default;
};
Snapshot snapshot(const QString &path, qint64 limit);

enum class Replace { Done, Changed, Failed };

// Replaces the file at `path` with `bytes` as write() does, but only while it still holds what
// `expected` saw. Changed when another writer got there first: nothing of theirs is overwritten where
// the file system can swap two names in one step; elsewhere the look just before the rename and the
// one after it leave only a moment in which the last rename wins, and a look after tells.
Replace replaceIfUnchanged(const QString &path, const QByteArray &bytes, const Snapshot &expected, qint64 limit);

// True for a name that a temporary file of write() carries: no record or fax can have it.
bool isTemporaryName(const QByteArray &name);

} // namespace WholeFile
