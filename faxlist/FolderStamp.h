#pragma once

#include <QString>

#include <optional>

// Whether the repository folder can have changed since it was last walked, without walking it again.
// On a local file system a folder's modification and change times move with every name added, removed
// or renamed in it; on network and FUSE file systems they need not, as changes made elsewhere may not
// reach them, so there every tick walks.
namespace FolderStamp {

struct Stamp
{
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    // A local file system whose times are fine enough to tell one change from the next (not FAT's two
    // seconds): only then can an unchanged stamp stand for an unchanged folder.
    bool local = false;
    bool operator==(const Stamp &) const = default;
};

// A walk: the folder's stamp taken just before it, and the time then.
struct Walk
{
    Stamp stamp;
    long long startedNs = 0;
    // The walk met a link named like a fax: what it points to can arrive elsewhere, which the folder's
    // stamp does not show, so such a folder is walked every time.
    bool linksSeen = false;
};

// The folder's stamp now; nothing when it cannot be looked up.
std::optional<Stamp> of(const QString &folder);

// Takes the stamp for a walk about to start.
std::optional<Walk> beforeWalk(const QString &folder);

// True when walking the folder now would list what `walk` listed: it is on a local file system, its
// stamp is the same, and that stamp was old enough when the walk started that a change within the same
// clock tick of the file system cannot hide behind it.
bool unchangedSince(const std::optional<Walk> &walk, const std::optional<Stamp> &now);

// For the window's thread: whether the folder needs walking now. The folder itself is asked only when
// the mount table says it is on a local file system; a share is walked every time anyway, and asking
// it could wait on a server that does not answer.
bool needsWalk(const std::optional<Walk> &walk, const QString &folder);

} // namespace FolderStamp
