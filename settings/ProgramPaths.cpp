#include "settings/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ProgramPaths {

namespace {
const QString kSettingsName = QStringLiteral("conf.ini");
}

QString settingsFilePath(const QString &programDir)
{
    return withTrailingSeparator(programDir) + kSettingsName;
}

bool hasSettingsFile(const QString &programDir)
{
    // Listed names keep their stored case even where the file system ignores it.
    const QStringList names
        = QDir(programDir).entryList({kSettingsName}, QDir::Files | QDir::Hidden | QDir::System);
    if (!names.contains(kSettingsName))
        return false;
    QFile file(settingsFilePath(programDir));
    return QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly);
}

QString withTrailingSeparator(const QString &path)
{
    const QChar separator = QDir::separator();
    if (path.isEmpty() || path.back() != separator)
        return path + separator;
    return path;
}

} // namespace ProgramPaths
