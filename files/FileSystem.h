#pragma once

#include <QString>

#include <sys/types.h>

// What kind of file system holds a path.
namespace FileSystem {

// True for network and FUSE file systems (NFS, SMB, sshfs, ...): there a folder's times need not move
// with changes made elsewhere, and every request waits a round trip. False for a local one. isRemote
// tells it from the system's table of mounts (files/MountTable) without asking the file system, which
// on a share that stopped answering would wait.
bool isRemoteType(long statfsType);
bool isRemote(const QString &path);

// How long a client of the file system at `path` may still hand back a file's old text after another
// client renamed a new one over it: SMB/CIFS keeps a second's worth (even with actimeo=0); 0 for the
// others, whose reads here see the server's file. Told from the table of mounts, as isRemote.
int staleContentWindowMs(const QString &path);

// True when the open file `fd`, on the device `device`, is on a FUSE file system. Asking a FUSE file
// system is a request to it (with sshfs a round trip to the server), so the answer for the last device
// is kept, per thread.
bool isFuse(int fd, dev_t device);

} // namespace FileSystem
