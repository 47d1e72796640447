#pragma once

#include "files/WholeFile.h"

#include <QByteArray>
#include <QString>

// conf.ini is handled as bytes: section and key names match with only A-Z folded, every other
// byte (a UTF-8 path, a byte-order mark) passes through unchanged. Lines end at CR, with an LF right
// after it belonging to the line end and any other LF an ordinary character; a file without a single
// CR, as a heredoc or printf writes it, has its lines ended by LF.
namespace Module1 {

// The value of the first entry line `key=` inside section `[section]`, or "" when there is none.
// A missing file is created empty. `ok`, when given, is false when the file could not be created
// or read; the result is then "".
QByteArray ReadIniValue(
    const QString &path, const QByteArray &section, const QByteArray &key, bool *ok = nullptr);

// Sets one key of one section, appending the section or inserting the key at the top of the section
// when missing, and tidies blank lines. The file is replaced atomically where its folder allows it and
// that keeps its owner and links; otherwise it is rewritten in place. False when it could not be read
// or written.
bool WriteIniValue(
    const QString &path, const QByteArray &section, const QByteArray &key, const QByteArray &value);

// The whole text of a settings file, never creating it; `result` and `error` (an errno value) say why
// nothing was read.
QByteArray readIniText(const QString &path, WholeFile::ReadResult *result = nullptr, int *error = nullptr);

// The pure lookup behind ReadIniValue.
QByteArray iniValue(const QByteArray &content, const QByteArray &section, const QByteArray &key);

// The pure text transformation behind WriteIniValue. A text whose lines end in LF alone keeps them.
QByteArray iniTextWithValue(
    const QByteArray &content, const QByteArray &section, const QByteArray &key, const QByteArray &value);

// Lower-cases A-Z only.
QByteArray asciiLower(QByteArray text);

} // namespace Module1
