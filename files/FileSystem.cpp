#include "files/FileSystem.h"

#include "files/FileFaults.h"
#include "files/MountTable.h"

#include <sys/vfs.h>

namespace FileSystem {

namespace {
constexpr unsigned long kFuseType = 0x65735546;
}

bool isRemoteType(long statfsType)
{
    switch (static_cast<unsigned long>(statfsType)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFE534D42: // SMB2
    case 0xFF534D42: // CIFS
    case kFuseType: // sshfs and others
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x564C: // NCP
    case 0x7461636F: // OCFS2
    case 0x01161970: // GFS2
    case 0x0BD00BD0: // Lustre
        return true;
    default: return false;
    }
}

bool isRemote(const QString &path)
{
    return MountTable::isRemote(path);
}

int staleContentWindowMs(const QString &path)
{
    if (FileFaults::Injector *faults = FileFaults::installed(); faults && faults->staleWindowMs() >= 0)
        return faults->staleWindowMs();
    const QByteArray type = MountTable::typeOf(path);
    // Measured about a second; a little more, as the client's clock for it starts at its own read.
    return type == "cifs" || type == "smb3" || type == "smbfs" ? 1500 : 0;
}

bool isFuse(int fd, dev_t device)
{
    thread_local struct
    {
        bool known = false;
        dev_t device = 0;
        bool fuse = false;
    } last;
    if (last.known && last.device == device)
        return last.fuse;
    struct statfs system
    {
    };
    if (::fstatfs(fd, &system) != 0)
        return false;
    last = {true, device, static_cast<unsigned long>(system.f_type) == kFuseType};
    return last.fuse;
}

} // namespace FileSystem
