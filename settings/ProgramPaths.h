#pragma once

#include <QString>

namespace ProgramPaths {

// The settings file beside the executable.
QString settingsFilePath(const QString &programDir);

// True when the program folder holds a plain, readable file named exactly "conf.ini"; another
// letter case or a folder of that name does not count.
bool hasSettingsFile(const QString &programDir);

// The folder path with the native separator appended where missing; "" becomes the separator alone.
QString withTrailingSeparator(const QString &path);

} // namespace ProgramPaths
