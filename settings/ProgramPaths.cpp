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

QString userSettingsFilePath()
{
    // As the XDG base directories have it: a relative XDG_CONFIG_HOME is ignored. The bytes of the
    // variables are kept, as a path's are.
    QString config = FileName::decode(qgetenv("XDG_CONFIG_HOME"));
    if (!config.startsWith(QDir::separator())) {
        const QString home = FileName::decode(qgetenv("HOME"));
        if (!home.startsWith(QDir::separator()))
            return {};
        config = withTrailingSeparator(home) + QStringLiteral(".config");
    }
    return withTrailingSeparator(config) + kUserFolder + QDir::separator() + kSettingsName;
}

QString userCacheFolder()
{
    QString cache = FileName::decode(qgetenv("XDG_CACHE_HOME"));
    if (!cache.startsWith(QDir::separator())) {
        const QString home = FileName::decode(qgetenv("HOME"));
        if (!home.startsWith(QDir::separator()))
            return {};
        cache = withTrailingSeparator(home) + QStringLiteral(".cache");
    }
    return withTrailingSeparator(cache) + kUserFolder;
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
