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
    return iniValue(content, section, key);
}

QByteArray readIniText(const QString &path, WholeFile::ReadResult *result, int *error)
{
    return WholeFile::read(path, WholeFile::Missing::Fail, kSettingsLimit, result, nullptr, error);
}

QByteArray iniValue(const QByteArray &content, const QByteArray &section, const QByteArray &key)
{
    const QByteArray header = '[' + asciiLower(section) + ']';
    const QByteArray entry = asciiLower(key) + '=';

    // Lines end at CR, with an LF right after it belonging to the line end; a lone LF is an
    // ordinary character of its line. Only where no CR stands anywhere does an LF end a line.
    const char lineEnd = content.contains('\r') ? '\r' : '\n';
    bool inSection = false;
    qsizetype start = 0;
    const qsizetype size = content.size();
    while (start < size) {
        qsizetype end = content.indexOf(lineEnd, start);
        if (end < 0)
            end = size;
        const QByteArray line = content.sliced(start, end - start);
        start = end + 1;
        if (lineEnd == '\r' && start < size && content.at(start) == '\n')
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
    // A file written with LF alone is rewritten in the same way, so that its lines stay lines; any
    // other keeps CR LF.
    const bool lfOnly = !content.contains('\r') && content.contains('\n');
    const QByteArray eol = lfOnly ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
    const char lineEnd = eol.front();

    // The leading line end lets a header on the first line be found like any other; the trailing "[]"
    // guarantees that a "[" follows every header.
    QByteArray text = eol + content + "[]";
    const QByteArray search = asciiLower(text);
    const QByteArray sectionPattern = eol + '[' + asciiLower(section) + ']' + lineEnd;
    const QByteArray keyPattern = '\n' + asciiLower(key) + '=';

    const qsizetype p = search.indexOf(sectionPattern);
    text.chop(2);
    if (p < 0) {
        text += eol + eol + '[' + section + ']' + eol + key + '=' + value;
    } else {
        // With CR LF, the header pattern ends at the CR and the LF after it belongs to the header's line.
        const qsizetype afterHeader = p + sectionPattern.size();
        const qsizetype headerLine = lfOnly ? afterHeader : afterHeader + 1;
        const qsizetype nextBracket = search.indexOf('[', afterHeader);
        const qsizetype k = search.indexOf(keyPattern, p);
        if (k < 0 || k > nextBracket) {
            text = text.left(headerLine) + key + '=' + value + eol + text.mid(headerLine);
        } else {
            const qsizetype keyLineEnd = text.indexOf(lineEnd, k + 1);
            const QByteArray rest = keyLineEnd < 0 ? QByteArray() : text.mid(keyLineEnd);
            text = text.left(k + 1) + key + '=' + value + rest;
        }
    }

    text.remove(0, 1);
    const QByteArray threeEnds = eol + eol + eol;
    const QByteArray twoEnds = eol + eol;
    while (text.contains(threeEnds))
        text.replace(threeEnds, twoEnds);
    while (!text.isEmpty() && static_cast<unsigned char>(text.back()) <= 13)
        text.chop(1);
    while (!text.isEmpty() && static_cast<unsigned char>(text.front()) <= 13)
        text.remove(0, 1);
    return text + eol;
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
