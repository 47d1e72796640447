#include "files/WholeFile.h"

#include "files/NativePath.h"

#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#else
#include <QFile>
#endif

namespace WholeFile {

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The buffered tail is written by flush(); commit() alone would still rename a file cut short by
    // a full disk, so a failed flush must cancel.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray read(const QString &path, Missing missing, bool *ok)
{
    if (ok)
        *ok = false;
#ifdef Q_OS_UNIX
    // Plain system calls: a list load reads every record, and QFile's bookkeeping per file costs as
    // much again as the reading itself.
    const std::string native = NativePath::of(path).native();
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && missing == Missing::CreateEmpty)
        fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return {};
    QByteArray contents;
    char buffer[4096];
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        contents.append(buffer, static_cast<qsizetype>(got));
    }
    ::close(fd);
    if (failed)
        return {};
#else
    QFile file(path);
    bool opened = file.open(QIODevice::ReadOnly);
    if (!opened && !file.exists() && missing == Missing::CreateEmpty)
        opened = file.open(QIODevice::ReadWrite);
    if (!opened)
        return {};
    QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
#endif
    if (ok)
        *ok = true;
    return contents;
}

} // namespace WholeFile
