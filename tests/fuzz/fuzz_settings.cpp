// Any settings file, read and rewritten: no crash, no sanitizer report, and a rewritten file always
// tidy: one line end at its end (LF for a file of LF line ends, else CR LF), no control character at its
// start or before that end, no run of more than one empty line; in a file of LF line ends, the reader
// finds what the writer set.
#include "settings/IniFile.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using FuzzSupport::check;
using FuzzSupport::folder;

namespace {

bool isPlainName(const QByteArray &name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool isPlainValue(const QByteArray &value)
{
    return std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= ' ' && c <= '~' && c != '['; });
}

} // namespace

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
    // A file without a CR, whose lines LF ends, is rewritten with LF; any other with CR LF.
    const bool lfOnly = !content.contains('\r') && content.contains('\n');
    const QByteArray eol = lfOnly ? QByteArray("\n") : QByteArray("\r\n");
    check(rewritten.endsWith(eol));
    const QByteArray body = rewritten.chopped(eol.size());
    check(!body.isEmpty());
    check(static_cast<unsigned char>(body.front()) > 13 && static_cast<unsigned char>(body.back()) > 13);
    check(!rewritten.contains(eol + eol + eol));
    if (lfOnly && isPlainName(section) && isPlainName(key) && isPlainValue(value)) {
        // What the writer set is what the reader finds, and the file stays one of LF line ends.
        check(!rewritten.contains('\r'));
        check(Module1::iniValue(rewritten, section, key) == value);
    }

    check(Module1::WriteIniValue(path, section, key, value));
    Module1::ReadIniValue(path, section, key);
    return 0;
}
