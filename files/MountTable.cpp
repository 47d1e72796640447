#include "files/MountTable.h"

#include "files/FileName.h"
#include "files/WholeFile.h"

#include <QList>

#include <unistd.h>

namespace MountTable {

namespace {

// Mount points write a space, a tab, a line break and a backslash as three octal digits.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                text.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        text.append(field.at(i));
    }
    return text;
}

// `point` holds `path`: the same, or a leading part of it ending at a separator.
bool holds(const QByteArray &point, const QByteArray &path)
{
    if (point == "/")
        return path.startsWith('/');
    return path.startsWith(point) && (path.size() == point.size() || path.at(point.size()) == '/');
}

} // namespace

QByteArray typeOf(const QByteArray &path, const QByteArray &mountinfo)
{
    QByteArray best;
    qsizetype bestLength = -1;
    for (const QByteArray &line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 5 || dash + 1 >= fields.size())
            continue;
        const QByteArray point = unescaped(fields.at(4));
        // Later lines are later mounts: one over the same point hides the earlier.
        if (holds(point, path) && point.size() >= bestLength) {
            bestLength = point.size();
            best = fields.at(dash + 1);
        }
    }
    return best;
}

bool isRemoteTypeName(const QByteArray &type)
{
    static const QList<QByteArray> remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "ceph", "9p",
        "afs", "coda", "glusterfs", "lustre", "ocfs2", "gfs2", "davfs", "fuse", "fuseblk"};
    return type.startsWith("fuse.") || remote.contains(type);
}

QByteArray followLocalLinks(const QByteArray &path, const QByteArray &mountinfo)
{
    // As the kernel does, a path leads through a bounded number of links.
    constexpr int kMostLinks = 40;
    if (!path.startsWith('/'))
        return path;
    int links = 0;
    QList<QByteArray> rest = path.split('/');
    QByteArray done;
    while (!rest.isEmpty()) {
        const QByteArray part = rest.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            done.truncate(std::max<qsizetype>(done.lastIndexOf('/'), 0));
            continue;
        }
        const QByteArray next = done + '/' + part;
        // A share is not looked into, nor an automount point, whose first look may mount one.
        const QByteArray type = typeOf(next, mountinfo);
        if (isRemoteTypeName(type) || type == "autofs") {
            done = next;
            for (const QByteArray &later : std::as_const(rest)) {
                if (!later.isEmpty())
                    done += '/' + later;
            }
            break;
        }
        char target[4096];
        const ssize_t length = links < kMostLinks ? ::readlink(next.constData(), target, sizeof target) : -1;
        if (length <= 0 || length == sizeof target) {
            done = next;
            continue;
        }
        ++links;
        const QByteArray to(target, length);
        if (to.startsWith('/'))
            done.clear();
        rest = to.split('/') + rest;
    }
    return done.isEmpty() ? QByteArrayLiteral("/") : done;
}

QByteArray typeOf(const QString &path)
{
    // A small file the kernel makes on the spot: reading it never waits on a share.
    const QByteArray table
        = WholeFile::read(QStringLiteral("/proc/self/mountinfo"), WholeFile::Missing::Fail, 4 * 1024 * 1024);
    return typeOf(followLocalLinks(FileName::encode(path), table), table);
}

bool isRemote(const QString &path)
{
    return isRemoteTypeName(typeOf(path));
}

} // namespace MountTable
