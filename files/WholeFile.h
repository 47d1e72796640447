#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes; each call opens and closes its file.
namespace WholeFile {

// Replaces the file at `path` with `bytes` atomically: written beside it, then renamed over it. False
// when any step failed; the previous file is then untouched.
bool write(const QString &path, const QByteArray &bytes);

enum class Missing { Fail, CreateEmpty };

// The bytes of the file at `path`. A missing file is an error, or is created empty and read as such.
// `ok` says whether the file was read whole.
QByteArray read(const QString &path, Missing missing, bool *ok = nullptr);

} // namespace WholeFile
