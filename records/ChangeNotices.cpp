#include "records/ChangeNotices.h"

#include "files/FileName.h"
#include "files/FileSystem.h"
#include "files/FolderHandle.h"
#include "files/FolderListing.h"
#include "files/WholeFile.h"
#include "records/RecordFiles.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

namespace ChangeNotices {

namespace {

constexpr qsizetype kIdLength = 32;
constexpr qsizetype kLongestCount = 20;
// An id, a line end and a name of at most 255 bytes: anything longer is no notice of ours.
constexpr qint64 kNoticeLimit = 512;
constexpr qint64 kSecondNs = 1'000'000'000;
// Notices are kept this long by the share's clock; a desktop that has looked more recently than the
// safe gap has listed every notice at least once before it could go.
constexpr qint64 kPruneAgeNs = 5 * 60 * kSecondNs;
constexpr qint64 kSafeGapNs = 2 * 60 * kSecondNs;
constexpr qint64 kPruneEveryNs = 30 * kSecondNs;
// Bounds of one look: entries listed, notices kept in mind, notices read, old files deleted.
constexpr int kListLimit = 50'000;
constexpr qsizetype kTrackedLimit = 10'000;
constexpr int kReadsPerLook = 256;
constexpr int kPrunesPerLook = 2'000;

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

qint64 nanoseconds(const timespec &time)
{
    return static_cast<qint64>(time.tv_sec) * kSecondNs + time.tv_nsec;
}

// What one listing of the notices folder found, in the bounds above.
struct Listing
{
    std::vector<QByteArray> notices;
    std::vector<QByteArray> temporaries;
    // Stopped at a bound: notices beyond it are not known.
    bool overflowed = false;
};

bool listFolder(const FolderHandle &folder, Listing *out)
{
    int entries = 0;
    return FolderListing::list(folder.path(), FolderListing::Links::Report,
        [out, &entries](std::string_view name, FolderListing::Type type) {
            if (++entries > kListLimit) {
                out->overflowed = true;
                return false;
            }
            if (type != FolderListing::Type::Regular)
                return true;
            const QByteArray bytes(name.data(), qsizetype(name.size()));
            if (isNoticeName(bytes)) {
                if (qsizetype(out->notices.size()) >= kTrackedLimit) {
                    out->overflowed = true;
                    return false;
                }
                out->notices.push_back(bytes);
            } else if (WholeFile::isTemporaryName(bytes)
                && out->temporaries.size() < std::size_t(kPrunesPerLook)) {
                out->temporaries.push_back(bytes);
            }
            return true;
        });
}

// Deletes the notices, and temporary files of notices being written by a program that was killed, that
// the folder's own clock says are old: the folder's time moved with the last notice made or removed in
// it, so no desktop's clock is asked. Returns the names deleted.
QSet<QByteArray> prune(const FolderHandle &folder, const Listing &listing)
{
    QSet<QByteArray> removed;
    struct stat self
    {
    };
    if (::fstat(folder.descriptor(), &self) != 0)
        return removed;
    const qint64 folderNow = nanoseconds(self.st_mtim);
    int looked = 0;
    for (const std::vector<QByteArray> *names : {&listing.notices, &listing.temporaries}) {
        for (const QByteArray &name : *names) {
            if (++looked > kPrunesPerLook)
                return removed;
            struct stat info
            {
            };
            if (::fstatat(folder.descriptor(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISREG(info.st_mode) || folderNow - nanoseconds(info.st_mtim) <= kPruneAgeNs)
                continue;
            // Another desktop may have deleted it first: gone is what was wanted.
            if (::unlinkat(folder.descriptor(), name.constData(), 0) == 0 || errno == ENOENT)
                removed.insert(name);
        }
    }
    return removed;
}

} // namespace

QByteArray newDesktopId()
{
    quint32 random[kIdLength / 8];
    QRandomGenerator::system()->fillRange(random);
    return QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
}

bool isNoticeName(QByteArrayView name)
{
    if (name.size() < kIdLength + 2 || name.size() > kIdLength + 1 + kLongestCount
        || name.at(kIdLength) != '-')
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name.at(i);
        if (i < kIdLength ? !isLowerHex(c) : i > kIdLength && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

QByteArray noticeText(const QByteArray &desktop, const QString &name)
{
    return desktop + '\n' + FileName::encode(name);
}

bool parseNotice(const QByteArray &text, QByteArray *desktop, QString *name)
{
    const qsizetype end = text.indexOf('\n');
    if (end != kIdLength)
        return false;
    const QByteArray id = text.left(end);
    for (const char c : id) {
        if (!isLowerHex(c))
            return false;
    }
    const QByteArray bytes = text.mid(end + 1);
    if (bytes.isEmpty() || bytes.size() > 255 || bytes.contains('\0'))
        return false;
    const QString decoded = FileName::decode(bytes);
    if (!Module1::isPlainFileName(decoded))
        return false;
    *desktop = id;
    *name = decoded;
    return true;
}

bool prepare(const QString &database)
{
    return FolderHandle::open(database).child(kFolderName, true).valid();
}

bool write(const QString &database, const QString &name, const QByteArray &desktop)
{
    static std::atomic<quint64> written {0};
    const FolderHandle folder = FolderHandle::open(database).child(kFolderName, true);
    if (!folder.valid())
        return false;
    // Unique without any clock: the desktop's own random id, then a count of its notices.
    const QByteArray file = desktop + '-' + QByteArray::number(++written);
    // Whole when it appears; no wait for the disk, as a notice lost in a crash costs only a reload.
    return WholeFile::announce(folder.path() + QString::fromLatin1(file), noticeText(desktop, name));
}

qint64 clockNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return nanoseconds(now);
}

bool mayHaveMissed(qint64 lookedAtNs, qint64 nowNs)
{
    return lookedAtNs != 0 && nowNs - lookedAtNs > kSafeGapNs;
}

Look look(const QString &database, const QByteArray &desktop, const State &before, qint64 nowNs,
    const std::function<bool(const QString &)> &wanted)
{
    Look result;
    result.state = before;
    const FolderHandle base = FolderHandle::open(database, &result.error);
    if (!base.valid())
        return result;
    int error = 0;
    const FolderHandle folder = base.child(kFolderName, false, &error);
    Listing listing;
    if (folder.valid()) {
        if (!listFolder(folder, &listing) && !listing.overflowed) {
            result.error = errno != 0 ? errno : EIO;
            return result;
        }
    } else if (error != ENOENT && error != ELOOP && error != ENOTDIR) {
        // Missing: no desktop has saved yet. A link or a file in its place: no notice can be left
        // there, by anyone. Anything else is a folder that did not answer.
        result.error = error;
        return result;
    }
    result.missed = mayHaveMissed(before.lookedAtNs, nowNs);

    // Each fax named, with the notices that name it: marked seen once its record has been read.
    QStringList names;
    QHash<QString, QList<QByteArray>> noticesOf;
    QSet<QByteArray> seen;
    QSet<QByteArray> waiting;
    const bool staleReads = FileSystem::staleContentWindowMs(database) > 0;
    int reads = 0;
    const QByteArray ownPrefix = desktop + '-';
    for (const QByteArray &notice : listing.notices) {
        if (before.seen.contains(notice) || notice.startsWith(ownPrefix)) {
            seen.insert(notice);
            continue;
        }
        if (staleReads && !before.waiting.contains(notice)) {
            waiting.insert(notice);
            continue;
        }
        // Past the bound, or not read this time: the next look tells, without waiting again.
        if (reads >= kReadsPerLook) {
            if (staleReads)
                waiting.insert(notice);
            continue;
        }
        ++reads;
        WholeFile::ReadResult read;
        const QByteArray text = WholeFile::read(
            folder.path() + QString::fromLatin1(notice), WholeFile::Missing::Fail, kNoticeLimit, &read);
        if (read == WholeFile::ReadResult::Missing)
            continue;
        if (read == WholeFile::ReadResult::Failed) {
            if (staleReads)
                waiting.insert(notice);
            continue;
        }
        QByteArray writer;
        QString name;
        // Anything but another desktop's notice of a fax in the list is seen once and left alone.
        if (read != WholeFile::ReadResult::Read || !parseNotice(text, &writer, &name) || writer == desktop
            || !notice.startsWith(writer + '-') || !wanted(name)) {
            seen.insert(notice);
            continue;
        }
        if (!noticesOf.contains(name))
            names.append(name);
        noticesOf[name].append(notice);
    }
    for (const QString &name : std::as_const(names)) {
        const std::optional<QStringList> fields = Module1::ReadRecordIn(database, name);
        if (!fields) {
            if (staleReads) {
                for (const QByteArray &notice : noticesOf.value(name))
                    waiting.insert(notice);
            }
            continue;
        }
        result.updates.append({name, *fields});
        for (const QByteArray &notice : noticesOf.value(name))
            seen.insert(notice);
    }
    if (listing.overflowed) {
        // Notices beyond the bound were not listed: what was seen of them is kept, as far as it goes.
        for (const QByteArray &notice : before.seen) {
            if (seen.size() >= kTrackedLimit)
                break;
            seen.insert(notice);
        }
    } else {
        result.complete = true;
        result.state.lookedAtNs = nowNs;
    }
    if (folder.valid() && (before.prunedAtNs == 0 || nowNs - before.prunedAtNs >= kPruneEveryNs)) {
        result.state.prunedAtNs = nowNs;
        seen -= prune(folder, listing);
    }
    result.state.seen = std::move(seen);
    result.state.waiting = std::move(waiting);
    return result;
}

} // namespace ChangeNotices
