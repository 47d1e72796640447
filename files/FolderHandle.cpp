/*
 * A FolderHandle owns one folder descriptor and closes it when destroyed or overwritten, while a
 * move hands the descriptor over and leaves -1 behind. open resolves a path as usual, and child
 * works relative to the held descriptor. Every failure goes through failed(), which copies errno
 * into the caller's error and returns an invalid handle.
 */
#include "files/FolderHandle.h"

#include "files/FileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// O_NONBLOCK: a FIFO standing where a folder should be must not hang the caller.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

FolderHandle failed(int *error)
{
    // errno still holds the value from the call that just failed, so nothing may run between that
    // call and this copy.
    if (error)
        *error = errno;
    return {};
}

} // namespace

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle::FolderHandle(FolderHandle &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    if (this != &other) {
        // The self check stops a self-move from closing the descriptor it would then keep.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FolderHandle FolderHandle::open(const QString &path, int *error)
{
    const int fd = ::open(FileName::encode(path).constData(), kFolderFlags);
    if (fd < 0)
        return failed(error);
    if (error)
        *error = 0;
    return FolderHandle(fd);
}

FolderHandle FolderHandle::child(const QByteArray &name, bool create, int *error) const
{
    if (m_fd < 0) {
        errno = EBADF;
        return failed(error);
    }
    bool made = false;
    if (create) {
        // EEXIST means something already stands at `name`, and the openat below decides whether it
        // is a folder.
        made = ::mkdirat(m_fd, name.constData(), 0700) == 0;
        if (!made && errno != EEXIST)
            return failed(error);
    }
    const int fd = ::openat(m_fd, name.constData(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0)
        return failed(error);
    FolderHandle held(fd);
    // Made 0700 so that no one else could use it before it has its permissions; then this folder's.
    struct stat parent
    {
    };
    // Only a folder this call made gets new bits. The mask 07777 keeps the permission, setuid,
    // setgid and sticky bits and drops the file type.
    if (made && ::fstat(m_fd, &parent) == 0)
        ::fchmod(fd, parent.st_mode & 07777);
    if (error)
        *error = 0;
    return held;
}

QString FolderHandle::path() const
{
    // For example, descriptor 7 gives "/proc/self/fd/7/". The path is usable only inside this
    // process and only while this handle holds the descriptor.
    return QStringLiteral("/proc/self/fd/%1/").arg(m_fd);
}
