#pragma once

#include <QByteArray>
#include <QString>

namespace WholeFile {

// Replaces the file at `path` with `bytes` atomically: written beside it, then renamed over it. False
// when any step failed; the previous file is then untouched.
bool write(const QString &path, const QByteArray &bytes);

} // namespace WholeFile
