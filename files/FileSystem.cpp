#include "files/FileSystem.h"

#include "files/FileName.h"

#include <sys/vfs.h>

namespace FileSystem {

bool isRemoteType(long statfsType)
{
    switch (static_cast<unsigned long>(statfsType)) {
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
        return true;
    default: return false;
    }
}

bool isRemote(const QString &path)
{
    struct statfs system
    {
    };
    return ::statfs(FileName::encode(path).constData(), &system) == 0
        && isRemoteType(static_cast<long>(system.f_type));
}

} // namespace FileSystem
