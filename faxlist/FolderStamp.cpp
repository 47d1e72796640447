#include "faxlist/FolderStamp.h"

#include "files/FileName.h"
#include "files/FileSystem.h"
#include "files/MountTable.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <ctime>

namespace FolderStamp {

namespace {

// Timestamps of files are taken from a coarse clock: a change right after a walk started can carry the
// very same time as the one before it. A stamp this close to the walk is not trusted.
constexpr long long kTrustedAgeNs = 1'000'000'000;

// FAT keeps times to two seconds, exFAT's change times are no finer: a change can leave them as they were.
bool hasCoarseTimes(long statfsType)
{
    return statfsType == 0x4d44 || statfsType == 0x2011BAB0;
}

long long nanoseconds(const timespec &time)
{
    return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

std::optional<Stamp> of(const QString &folder)
{
    const QByteArray path = FileName::encode(folder);
    struct stat info
    {
    };
    struct statfs system
    {
    };
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || ::statfs(path.constData(), &system) != 0)
        return std::nullopt;
    return Stamp {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
        nanoseconds(info.st_mtim), nanoseconds(info.st_ctim),
        !FileSystem::isRemoteType(static_cast<long>(system.f_type))
            && !hasCoarseTimes(static_cast<long>(system.f_type))};
}

std::optional<Walk> beforeWalk(const QString &folder)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::optional<Stamp> stamp = of(folder);
    if (!stamp)
        return std::nullopt;
    return Walk {*stamp, nanoseconds(now)};
}

bool unchangedSince(const std::optional<Walk> &walk, const std::optional<Stamp> &now)
{
    if (!walk || walk->linksSeen || !now || !now->local || !(walk->stamp == *now))
        return false;
    return walk->startedNs - std::max(now->modifiedNs, now->changedNs) > kTrustedAgeNs;
}

bool needsWalk(const std::optional<Walk> &walk, const QString &folder)
{
    if (!walk || walk->linksSeen || MountTable::isRemote(folder))
        return true;
    return !unchangedSince(walk, of(folder));
}

} // namespace FolderStamp
