#pragma once

#include <QString>

// What kind of file system holds a path.
namespace FileSystem {

// True for network and FUSE file systems (NFS, SMB, sshfs, ...): there a folder's times need not move
// with changes made elsewhere, and every request waits a round trip. False for a local one, and when
// the path cannot be looked up.
bool isRemoteType(long statfsType);
bool isRemote(const QString &path);

} // namespace FileSystem
