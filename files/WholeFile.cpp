#include "files/WholeFile.h"

#include "files/FileFaults.h"
#include "files/FileName.h"
#include "files/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

namespace WholeFile {

namespace {

// Hidden, short (a name near the file system's 255 bytes still gets one) and never ending in "pdf"
// or ".rsx".
const QByteArray kTemporaryPrefix = QByteArrayLiteral(".ventrola-");
const QByteArray kTemporarySuffix = QByteArrayLiteral(".tmp");
constexpr int kTemporaryRandom = 8;
constexpr qsizetype kLargestDirectRead = 1024 * 1024;

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closing can report a failed write of a network file system; it must be checked.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

int openRetrying(const char *path, int flags, mode_t mode = 0)
{
    if (FileFaults::Injector *faults = FileFaults::installed()) {
        if (const int error = faults->fail(FileFaults::Step::Open, QByteArray(path))) {
            errno = error;
            return -1;
        }
    }
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, data, static_cast<size_t>(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        left -= done;
    }
    return true;
}

bool writeAllAt(int fd, const QByteArray &bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t done = ::pwrite(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at), at);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        at += done;
    }
    return true;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray temporaryPath(const QByteArray &folder)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    QByteArray name = kTemporaryPrefix;
    for (int i = 0; i < kTemporaryRandom; ++i)
        name.append(kLetters[pick(random)]);
    return folder + '/' + name + kTemporarySuffix;
}

// A new hidden file beside `target` holding `bytes`, flushed to disk, with the permission bits of
// `previous` where given; empty when any step failed (nothing is left behind then).
QByteArray writeTemporary(
    const QByteArray &target, const QByteArray &bytes, const struct stat *previous, bool flush = true)
{
    const QByteArray folder = folderOf(target);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryPath(folder);
        fd = openRetrying(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return {};
    }
    Descriptor file(fd);
    if (!file.valid())
        return {};
    if (FileFaults::Injector *faults = FileFaults::installed()) {
        if (const int error = faults->fail(FileFaults::Step::Write, target)) {
            file.close();
            ::unlink(temporary.constData());
            errno = error;
            return {};
        }
    }
    const bool written = writeAll(file.get(), bytes)
        && (!previous || ::fchmod(file.get(), previous->st_mode & 07777) == 0)
        && (!flush || ::fdatasync(file.get()) == 0);
    if (!file.close() || !written) {
        ::unlink(temporary.constData());
        return {};
    }
    return temporary;
}

bool replaceAtomically(const QByteArray &target, const QByteArray &bytes, const struct stat *previous)
{
    const QByteArray temporary = writeTemporary(target, bytes, previous);
    if (temporary.isEmpty())
        return false;
    if (::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// On FUSE the kernel keeps the size it last heard of, which can be older than the file (another program
// here looked at it, then another desktop rewrote it), and ends a cached read there: the text would come
// back cut short. A direct read asks the file system itself, but still stops at an end the kernel
// believes in; where that matters (a file it thinks empty, or more than one read long) the size is asked
// for afresh. False when the file system takes no direct reads: then the caller reads on, after what
// `contents` already holds.
bool readThroughFuse(int fd, qint64 statedSize, qint64 limit, QByteArray *contents, ReadResult *outcome)
{
    bool sizeFresh = false;
    auto freshSize = [&] {
        sizeFresh = true;
        struct statx fresh
        {
        };
        return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &fresh) == 0
            ? static_cast<qint64>(fresh.stx_size)
            : -1;
    };
    if (statedSize == 0) {
        const qint64 size = freshSize();
        if (size == 0 || size > limit) {
            *outcome = size == 0 ? ReadResult::Read : ReadResult::TooLarge;
            return true;
        }
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0)
        return false;
    // Each direct read is a request of its own: after a full one the next asks for twice as much, so a
    // large file is not fetched in small pieces; a short one has met the end.
    qsizetype chunk = 16384;
    for (;;) {
        const qsizetype at = contents->size();
        const qsizetype want = std::min<qsizetype>(chunk, limit + 1 - at);
        contents->resize(at + want);
        const ssize_t got = ::read(fd, contents->data() + at, static_cast<size_t>(want));
        const int error = errno;
        contents->resize(at + std::max<qsizetype>(got, 0));
        if (got < 0 && error == EINTR)
            continue;
        if (got < 0 && error == EINVAL && ::fcntl(fd, F_SETFL, flags) == 0)
            return false;
        if (got < 0) {
            *outcome = ReadResult::Failed;
            return true;
        }
        if (contents->size() > limit) {
            *outcome = ReadResult::TooLarge;
            return true;
        }
        if (got < want) {
            *outcome = ReadResult::Read;
            return true;
        }
        if (!sizeFresh)
            freshSize();
        chunk = std::min<qsizetype>(2 * chunk, kLargestDirectRead);
    }
}

} // namespace

namespace {

// One open and read of `native`; `error` is the errno of a failure.
QByteArray readOnce(
    const QByteArray &native, Missing missing, qint64 limit, ReadResult &outcome, int &error, qint64 *modifiedNs)
{
    error = 0;
    auto failed = [&](ReadResult why) {
        error = errno;
        outcome = why;
        return QByteArray();
    };
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    int fd = openRetrying(native.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT && missing == Missing::CreateEmpty) {
        // O_EXCL also refuses a dangling link, so nothing is ever created where it points.
        fd = openRetrying(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0666);
    }
    if (fd < 0)
        return failed(errno == ENOENT ? ReadResult::Missing : ReadResult::Failed);
    Descriptor file(fd);
    struct stat info
    {
    };
    if (::fstat(file.get(), &info) != 0)
        return failed(ReadResult::Failed);
    if (modifiedNs)
        *modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    if (!S_ISREG(info.st_mode)) {
        outcome = ReadResult::NotRegular;
        return {};
    }
    if (info.st_size > limit) {
        outcome = ReadResult::TooLarge;
        return {};
    }
    // The text grows with what is actually read, up to the limit: the file may grow meanwhile, and its
    // stated size is never trusted with an allocation.
    QByteArray contents;
    // FUSE devices are anonymous (major 0), which spares a local disk's files the question.
    if (major(info.st_dev) == 0 && FileSystem::isFuse(file.get(), info.st_dev)
        && readThroughFuse(file.get(), info.st_size, limit, &contents, &outcome)) {
        if (outcome == ReadResult::Failed)
            error = errno;
        return outcome == ReadResult::Read ? contents : QByteArray();
    }
    FileFaults::Injector *faults = FileFaults::installed();
    char buffer[16384];
    for (;;) {
        if (faults) {
            if (const int injected = faults->fail(FileFaults::Step::Read, native)) {
                errno = injected;
                return failed(ReadResult::Failed);
            }
        }
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(ReadResult::Failed);
        if (got == 0)
            break;
        if (contents.size() + got > limit) {
            outcome = ReadResult::TooLarge;
            return {};
        }
        contents.append(buffer, static_cast<qsizetype>(got));
    }
    outcome = ReadResult::Read;
    if (faults) {
        if (std::optional<QByteArray> cached = faults->cachedText(native))
            return *cached;
    }
    return contents;
}

// On NFS a file that another client has just renamed over can leave a handle stale (ESTALE) for the
// open or the read that races it; opening the path again reaches the new file.
constexpr int kStaleRetries = 4;

} // namespace

QByteArray read(
    const QString &path, Missing missing, qint64 limit, ReadResult *result, qint64 *modifiedNs, int *error)
{
    ReadResult ignored;
    ReadResult &outcome = result ? *result : ignored;
    const QByteArray native = FileName::encode(path);
    int ignoredError = 0;
    int &cause = error ? *error : ignoredError;
    QByteArray contents;
    for (int attempt = 0; attempt < kStaleRetries; ++attempt) {
        contents = readOnce(native, missing, limit, outcome, cause, modifiedNs);
        if (cause != ESTALE)
            break;
    }
    return contents;
}

bool write(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = FileName::encode(path);
    struct stat previous
    {
    };
    const bool existed = ::lstat(native.constData(), &previous) == 0 && S_ISREG(previous.st_mode);
    return replaceAtomically(native, bytes, existed ? &previous : nullptr);
}

bool announce(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = FileName::encode(path);
    const QByteArray temporary = writeTemporary(native, bytes, nullptr, false);
    if (temporary.isEmpty())
        return false;
    // A name already there is left alone where the file system can tell (a share may not: there the
    // names are the caller's to keep unique).
    int renamed = ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        struct stat there
        {
        };
        renamed = ::lstat(native.constData(), &there) == 0 ? -1 : ::rename(temporary.constData(), native.constData());
    }
    if (renamed != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool update(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = FileName::encode(path);
    struct stat previous
    {
    };
    if (::lstat(native.constData(), &previous) != 0)
        return errno == ENOENT && replaceAtomically(native, bytes, nullptr);
    if (!S_ISREG(previous.st_mode))
        return false;
    // A new file would get this process's owner and lose the other links, and needs a writable folder.
    const bool replaceable = previous.st_uid == ::geteuid() && previous.st_nlink == 1
        && ::access(folderOf(native).constData(), W_OK | X_OK) == 0;
    if (replaceable)
        return replaceAtomically(native, bytes, &previous);

    Descriptor file(openRetrying(native.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK));
    struct stat opened
    {
    };
    if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return false;
    // The room is taken before anything is overwritten, so a full disk or a size limit leaves the old
    // text whole; it is cut to length only after the new text is written.
    if (bytes.size() > opened.st_size && ::posix_fallocate(file.get(), 0, bytes.size()) != 0)
        return false;
    const bool written = writeAllAt(file.get(), bytes) && ::ftruncate(file.get(), bytes.size()) == 0
        && ::fdatasync(file.get()) == 0;
    return file.close() && written;
}

Snapshot snapshot(const QString &path, qint64 limit)
{
    Snapshot seen;
    seen.bytes = read(path, Missing::Fail, limit, &seen.result);
    return seen;
}

Replace replaceIfUnchanged(const QString &path, const QByteArray &bytes, const Snapshot &expected, qint64 limit)
{
    const QByteArray native = FileName::encode(path);
    struct stat previous
    {
    };
    const bool regular = ::lstat(native.constData(), &previous) == 0 && S_ISREG(previous.st_mode);
    const QByteArray temporary = writeTemporary(native, bytes, regular ? &previous : nullptr);
    if (temporary.isEmpty())
        return Replace::Failed;
    auto giveUp = [&](Replace why) {
        ::unlink(temporary.constData());
        return why;
    };
    // The last look, as close to the rename as it can be.
    if (snapshot(path, limit) != expected)
        return giveUp(Replace::Changed);

    const bool existed = expected.result != ReadResult::Missing;
    // Only a plain file is swapped out: a folder must stay where it is, and a link or a FIFO is no one's
    // save, so those take the plain rename below.
    const bool plainFile = expected.result == ReadResult::Read || expected.result == ReadResult::TooLarge;
    // Where the file system can swap the two names in one step, what the swap displaced tells for sure
    // whether anyone else's file landed after that look; it is put back if so.
    if ((plainFile || !existed)
        && ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, native.constData(),
               existed ? RENAME_EXCHANGE : RENAME_NOREPLACE)
            == 0) {
        if (!existed)
            return Replace::Done;
        const QString displacedPath = FileName::decode(temporary);
        if (snapshot(displacedPath, limit) == expected)
            return giveUp(Replace::Done);
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, native.constData(), RENAME_EXCHANGE) != 0)
            ::rename(temporary.constData(), native.constData());
        return giveUp(Replace::Changed);
    }
    const int error = (plainFile || !existed) ? errno : EINVAL;
    // A name that reads as missing yet is taken is a link that leads nowhere: replaced like the others.
    if (error == EEXIST && !existed && snapshot(path, limit) != expected)
        return giveUp(Replace::Changed);
    if (error == ENOENT && existed)
        return giveUp(Replace::Changed);
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP && error != EEXIST)
        return giveUp(Replace::Failed);
    // Most network file systems take only a plain rename, and so does an odd entry: then a look afterwards
    // tells whether another desktop's rename came after ours, so that the caller can take its file into
    // account.
    if (::rename(temporary.constData(), native.constData()) != 0)
        return giveUp(Replace::Failed);
    return snapshot(path, limit) == Snapshot {ReadResult::Read, bytes} ? Replace::Done : Replace::Changed;
}

bool isTemporaryName(const QByteArray &name)
{
    if (name.size() != kTemporaryPrefix.size() + kTemporaryRandom + kTemporarySuffix.size())
        return false;
    return name.startsWith(kTemporaryPrefix) && name.endsWith(kTemporarySuffix);
}

} // namespace WholeFile
