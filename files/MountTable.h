#pragma once

#include <QByteArray>
#include <QString>

// Which file system a path is on, told from the system's table of mounts by the path's text alone:
// asking the file system itself (stat, statfs) is a request to a share's server, which may not answer.
namespace MountTable {

// The type ("ext4", "nfs4", "fuse.sshfs", ...) of the mount whose mount point is the longest leading
// part of `path`, from `mountinfo` in the form of /proc/self/mountinfo; empty when none matches. The path
// is judged by its text alone.
QByteArray typeOf(const QByteArray &path, const QByteArray &mountinfo);

// Network and FUSE file systems by their type's name.
bool isRemoteTypeName(const QByteArray &type);

// `path` (absolute) with its symbolic links followed where they lie on local mounts of `mountinfo`: a
// folder reached through a link into a share is on the share. From a share's mount point on (or an
// automount point's, whose first look may mount a share), the rest is taken as written, since looking
// a name up there is a request to its server. "." and ".." are taken by the text.
QByteArray followLocalLinks(const QByteArray &path, const QByteArray &mountinfo);

// The type of the mount that holds `path`, by this process's mount table (read afresh: a share may be
// mounted after the start), local links followed.
QByteArray typeOf(const QString &path);

// True when `path` is on a network or FUSE mount, as typeOf tells.
bool isRemote(const QString &path);

} // namespace MountTable
