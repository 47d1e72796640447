// Any settings file, read and rewritten: no crash, no sanitizer report, and a rewritten file always
// tidy: one CR LF at its end, no control character at its start or before that end, no run of more
// than one empty line.
#include "settings/IniFile.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using FuzzSupport::check;
using FuzzSupport::folder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input is the file, then after \x01 bytes the section, the key and the value.
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> parts = input.split('\x01');
    const QByteArray content = parts.value(0);
    const QByteArray section = parts.value(1, "ListWidth");
    const QByteArray key = parts.value(2, "Col1");
    const QByteArray value = parts.value(3, "1500");

    const QString path = folder().filePath(QStringLiteral("conf.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(content);
    file.close();

    Module1::ReadIniValue(path, section, key);
    const QByteArray rewritten = Module1::iniTextWithValue(content, section, key, value);
    check(rewritten.endsWith("\r\n"));
    const QByteArray body = rewritten.chopped(2);
    check(!body.isEmpty());
    check(static_cast<unsigned char>(body.front()) > 13 && static_cast<unsigned char>(body.back()) > 13);
    check(!rewritten.contains("\r\n\r\n\r\n"));

    check(Module1::WriteIniValue(path, section, key, value));
    Module1::ReadIniValue(path, section, key);
    return 0;
}
