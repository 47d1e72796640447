#include "settings/ProgramPaths.h"

#include "files/WholeFile.h"

#include <QDir>

namespace ProgramPaths {

namespace {
const QString kSettingsName = QStringLiteral("conf.ini");
// Enough to tell that the file can be read; a longer one is readable too.
constexpr qint64 kSettingsCheckLimit = 64 * 1024;
} // namespace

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
    // Read through the files layer: a FIFO or a device standing there must not block the start.
    WholeFile::ReadResult result;
    WholeFile::read(settingsFilePath(programDir), WholeFile::Missing::Fail, kSettingsCheckLimit, &result);
    return result == WholeFile::ReadResult::Read || result == WholeFile::ReadResult::TooLarge;
}

QString withTrailingSeparator(const QString &path)
{
    const QChar separator = QDir::separator();
    if (path.isEmpty() || path.back() != separator)
        return path + separator;
    return path;
}

} // namespace ProgramPaths
