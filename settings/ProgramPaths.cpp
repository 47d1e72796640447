#include "settings/ProgramPaths.h"

#include "files/FileName.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace ProgramPaths {

namespace {
const QString kSettingsName = QStringLiteral("conf.ini");
const QString kUserFolder = QStringLiteral("ventrola");
} // namespace

QString settingsFilePath(const QString &programDir)
{
    return withTrailingSeparator(programDir) + kSettingsName;
}

namespace {

// The program's folder in an XDG base directory: `variable`, or `fallback` under $HOME. As the XDG base
// directories have it, a relative value is ignored. The bytes of the variables are kept, as a path's are.
QString userFolder(const char *variable, const QString &fallback)
{
    QString base = FileName::decode(qgetenv(variable));
    if (!base.startsWith(QDir::separator())) {
        const QString home = FileName::decode(qgetenv("HOME"));
        if (!home.startsWith(QDir::separator()))
            return {};
        base = withTrailingSeparator(home) + fallback;
    }
    return withTrailingSeparator(base) + kUserFolder;
}

} // namespace

QString userSettingsFilePath()
{
    const QString folder = userFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    return folder.isEmpty() ? QString() : folder + QDir::separator() + kSettingsName;
}

QString userCacheFolder()
{
    return userFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

bool mayRewriteInPlace(const QString &path)
{
    const QByteArray native = FileName::encode(path);
    struct stat info
    {
    };
    return ::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode)
        && ::access(native.constData(), W_OK) == 0;
}

QString withTrailingSeparator(const QString &path)
{
    const QChar separator = QDir::separator();
    if (path.isEmpty() || path.back() != separator)
        return path + separator;
    return path;
}

} // namespace ProgramPaths
