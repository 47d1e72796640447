#include "settings/SetupCheck.h"

#include "files/FileName.h"
#include "files/FolderCheck.h"
#include "settings/IniFile.h"
#include "settings/ProgramPaths.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace SetupCheck {

namespace {

const QString kSettingsName = QStringLiteral("conf.ini");

QString linkTarget(const QString &path)
{
    const QByteArray native = FileName::encode(path);
    char target[PATH_MAX];
    const ssize_t size = ::readlink(native.constData(), target, sizeof target);
    if (size <= 0)
        return {};
    return FileName::decode(QByteArrayView(target, size));
}

} // namespace

SettingsFile checkSettingsFile(const QString &programDir)
{
    SettingsFile found;
    // Listed names keep their stored case even where the file system ignores it. Links that lead
    // nowhere are listed too (as system entries): a conf.ini pointing at a missing file is there, and
    // unreadable.
    const QStringList names
        = QDir(programDir).entryList({kSettingsName}, QDir::Files | QDir::Hidden | QDir::System);
    if (!names.contains(kSettingsName))
        return found;
    const QString path = ProgramPaths::settingsFilePath(programDir);
    found.linkTarget = linkTarget(path);
    // Read through the files layer: a FIFO or a device standing there must not block the start.
    Module1::readIniText(path, &found.result, &found.error);
    found.state = found.result == WholeFile::ReadResult::Read ? SettingsFile::State::Readable
                                                              : SettingsFile::State::Unreadable;
    return found;
}

DatabaseFolder prepareDatabaseFolder(const QString &path)
{
    if (const int error = FolderCheck::createLastLevel(path))
        return {DatabaseFolder::Step::Create, error};
    if (const int error = FolderCheck::forWriting(path))
        return {DatabaseFolder::Step::Write, error};
    return {};
}

} // namespace SetupCheck
