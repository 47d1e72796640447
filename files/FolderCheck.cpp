/*
 * Each check first opens the path as a folder, so that a path that is not a folder fails with its
 * own errno. It then asks access() for the wanted permissions. createLastLevel only makes the
 * final level.
 */
#include "files/FolderCheck.h"

#include "files/FileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace FolderCheck {

namespace {

int check(const QString &path, int access)
{
    const QByteArray native = FileName::encode(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return ::access(native.constData(), access) == 0 ? 0 : errno;
}

} // namespace

int forReading(const QString &path)
{
    return check(path, R_OK | X_OK);
}

int forWriting(const QString &path)
{
    return check(path, R_OK | W_OK | X_OK);
}

int createLastLevel(const QString &path)
{
    // EEXIST counts as success, and forReading or forWriting then judge whatever stands there.
    if (::mkdir(FileName::encode(path).constData(), 0777) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

} // namespace FolderCheck
