#pragma once

#include <QByteArray>
#include <QString>

// Which file system a path is on, told from the system's table of mounts by the path's text alone:
// asking the file system itself (stat, statfs) is a request to a share's server, which may not answer.
namespace MountTable {

// The type ("ext4", "nfs4", "fuse.sshfs", ...) of the mount whose mount point is the longest leading
// part of `path`, from `mountinfo` in the form of /proc/self/mountinfo; empty when none matches. A path
// that reaches a share through a symbolic link is judged by its text, like the rest.
QByteArray typeOf(const QByteArray &path, const QByteArray &mountinfo);

// Network and FUSE file systems by their type's name.
bool isRemoteTypeName(const QByteArray &type);

// True when `path` is on a network or FUSE mount by this process's mount table (read afresh: a share
// may be mounted after the start).
bool isRemote(const QString &path);

} // namespace MountTable
