#pragma once

#include <QString>

// Whether a folder named in the settings can serve: each check answers with the errno value that
// stands in the way (ENOENT, EACCES, ENOTDIR when the path is no folder, ...), or 0. A path whose last
// level is a link is followed; a FIFO standing there does not block.
namespace FolderCheck {

// Its names can be listed and its files opened.
int forReading(const QString &path);

// Files can be created in it, besides.
int forWriting(const QString &path);

// Creates the last level of `path` when nothing stands there: 0 when it was created or something
// already stood there (the checks above say whether that serves).
int createLastLevel(const QString &path);

} // namespace FolderCheck
