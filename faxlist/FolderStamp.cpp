#include "faxlist/FolderStamp.h"

#include "files/FileName.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <ctime>

namespace FolderStamp {

namespace {

// Timestamps of files are taken from a coarse clock: a change right after a walk started can carry the
// very same time as the one before it. A stamp this close to the walk is not trusted.
constexpr long long kTrustedAgeNs = 1'000'000'000;

bool isLocal(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFE534D42: // SMB2
    case 0xFF534D42: // CIFS
    case 0x65735546: // FUSE (sshfs and others)
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x564C: // NCP
    case 0x7461636F: // OCFS2
    case 0x01161970: // GFS2
    case 0x0BD00BD0: // Lustre
        return false;
    default: return true;
    }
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
        nanoseconds(info.st_mtim), nanoseconds(info.st_ctim), isLocal(static_cast<long>(system.f_type))};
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
    if (!walk || !now || !now->local || !(walk->stamp == *now))
        return false;
    return walk->startedNs - std::max(now->modifiedNs, now->changedNs) > kTrustedAgeNs;
}

} // namespace FolderStamp
