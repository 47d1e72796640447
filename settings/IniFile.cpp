#include "settings/IniFile.h"

#include "files/WholeFile.h"

#include <QFile>
#include <QFileInfo>

namespace Module1 {

namespace {

// A settings file is a few lines; far longer is not one, and is not read into memory.
constexpr qint64 kSettingsLimit = 64 * 1024 * 1024;

// Creates the file when missing and clears a read-only mark, as every settings access does, then
// reads it whole.
bool readPrepared(const QString &path, QByteArray *content)
{
    WholeFile::ReadResult result;
    *content = WholeFile::read(path, WholeFile::Missing::CreateEmpty, kSettingsLimit, &result);
    if (result != WholeFile::ReadResult::Read)
        return false;
    // Never through a link: only the settings file itself is touched.
    QFile file(path);
    const QFileDevice::Permissions perms = file.permissions();
    if (!QFileInfo(path).isSymLink() && !(perms & QFileDevice::WriteOwner))
        file.setPermissions(perms | QFileDevice::WriteOwner);
    return true;
}

} // namespace

QByteArray asciiLower(QByteArray text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

QByteArray ReadIniValue(const QString &path, const QByteArray &section, const QByteArray &key, bool *ok)
{
    if (ok)
        *ok = false;
    QByteArray content;
    if (!readPrepared(path, &content))
        return {};
    if (ok)
        *ok = true;

    const QByteArray header = '[' + asciiLower(section) + ']';
    const QByteArray entry = asciiLower(key) + '=';

    // Lines end at CR, with an LF right after it belonging to the line end; a lone LF is an
    // ordinary character of its line.
    bool inSection = false;
    qsizetype start = 0;
    const qsizetype size = content.size();
    while (start < size) {
        qsizetype end = content.indexOf('\r', start);
        if (end < 0)
            end = size;
        const QByteArray line = content.sliced(start, end - start);
        start = end + 1;
        if (start < size && content.at(start) == '\n')
            ++start;

        const QByteArray lower = asciiLower(line);
        const bool hasBracket = lower.contains('[');
        if (hasBracket)
            inSection = false;
        if (lower == header)
            inSection = true;
        if (!hasBracket && inSection && lower.startsWith(entry))
            return line.sliced(entry.size());
    }
    return {};
}

QByteArray iniTextWithValue(
    const QByteArray &content, const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    // The leading CR LF lets a header on the first line be found like any other; the trailing "[]"
    // guarantees that a "[" follows every header.
    QByteArray text = "\r\n" + content + "[]";
    const QByteArray search = asciiLower(text);
    const QByteArray sectionPattern = "\r\n[" + asciiLower(section) + "]\r";
    const QByteArray keyPattern = '\n' + asciiLower(key) + '=';

    const qsizetype p = search.indexOf(sectionPattern);
    text.chop(2);
    if (p < 0) {
        text += "\r\n\r\n[" + section + "]\r\n" + key + '=' + value;
    } else {
        // Right after the pattern stands the LF of the header's line end.
        const qsizetype afterHeader = p + sectionPattern.size();
        const qsizetype nextBracket = search.indexOf('[', afterHeader);
        const qsizetype k = search.indexOf(keyPattern, p);
        if (k < 0 || k > nextBracket) {
            text = text.left(afterHeader + 1) + key + '=' + value + "\r\n" + text.mid(afterHeader + 1);
        } else {
            const qsizetype lineEnd = text.indexOf('\r', k);
            const QByteArray rest = lineEnd < 0 ? QByteArray() : text.mid(lineEnd);
            text = text.left(k + 1) + key + '=' + value + rest;
        }
    }

    text.remove(0, 1);
    while (text.contains("\r\n\r\n\r\n"))
        text.replace("\r\n\r\n\r\n", "\r\n\r\n");
    while (!text.isEmpty() && static_cast<unsigned char>(text.back()) <= 13)
        text.chop(1);
    while (!text.isEmpty() && static_cast<unsigned char>(text.front()) <= 13)
        text.remove(0, 1);
    return text + "\r\n";
}

bool WriteIniValue(
    const QString &path, const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    QByteArray content;
    if (!readPrepared(path, &content))
        return false;

    return WholeFile::update(path, iniTextWithValue(content, section, key, value));
}

} // namespace Module1
