#pragma once

#include <QString>

namespace ProgramPaths {

// The settings file beside the executable.
QString settingsFilePath(const QString &programDir);

// The user's own settings file, which keeps the column widths where the program folder's conf.ini is
// not this user's to rewrite: conf.ini in the folder ventrola of $XDG_CONFIG_HOME (~/.config by
// default). "" when neither variable names an absolute folder.
QString userSettingsFilePath();

// The folder of this user's own cache of the program: ventrola in $XDG_CACHE_HOME (~/.cache by
// default). "" when neither variable names an absolute folder.
QString userCacheFolder();

// True when this user may rewrite the settings file at `path` where it stands: a file that the user may
// write, and not a symbolic link, whose target (the administrator's file) would be written through.
bool mayRewriteInPlace(const QString &path);

// The folder path with the native separator appended where missing; "" becomes the separator alone.
QString withTrailingSeparator(const QString &path);

} // namespace ProgramPaths
