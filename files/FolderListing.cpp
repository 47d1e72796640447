/*
 * The folder is opened without blocking and wrapped in a DIR stream. Each name's type comes from
 * the entry, from an fstatat that does not follow links when the entry gives none, and from a
 * following fstatat for links under Links::Follow. The visitor ends the pass early by returning
 * false.
 */
#include "files/FolderListing.h"

#include "files/FileName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace FolderListing {

namespace {

Type fromMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Type::Regular;
    if (S_ISDIR(mode))
        return Type::Folder;
    if (S_ISLNK(mode))
        return Type::Link;
    return Type::Other;
}

struct CloseFolder
{
    void operator()(DIR *folder) const { ::closedir(folder); }
};

} // namespace

bool list(const QString &folder, Links links, const Visitor &visit)
{
    // O_NONBLOCK: a FIFO put where the folder should be must not hang the caller.
    const int fd
        = ::open(FileName::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success fdopendir takes over fd and closedir will close it, so fd is closed by hand only
    // when fdopendir fails.
    const std::unique_ptr<DIR, CloseFolder> entries(::fdopendir(fd));
    if (!entries) {
        ::close(fd);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, so only an errno it set tells the
        // two apart.
        errno = 0;
        const dirent *entry = ::readdir(entries.get());
        if (!entry)
            return errno == 0;
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        Type type = Type::Other;
        switch (entry->d_type) {
        case DT_REG: type = Type::Regular; break;
        case DT_DIR: type = Type::Folder; break;
        case DT_LNK: type = Type::Link; break;
        case DT_UNKNOWN: {
            struct stat info
            {
            };
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = fromMode(info.st_mode);
            break;
        }
        // FIFOs, sockets and devices stay Other.
        default: break;
        }
        if (type == Type::Link && links == Links::Follow) {
            struct stat info
            {
            };
            // Following a dangling link fails, so such a link is reported as Other.
            type = ::fstatat(fd, entry->d_name, &info, 0) == 0 ? fromMode(info.st_mode) : Type::Other;
        }
        // A listing that the visitor stopped still counts as complete.
        if (!visit(name, type))
            return true;
    }
}

} // namespace FolderListing
