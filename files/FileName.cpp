/*
 * Maps Linux name bytes to QString and back without loss. decode keeps valid UTF-8 as characters
 * and turns each other byte b into the lone code unit U+DC00 + b. encode turns those units back
 * into their bytes, and display hides them. Both directions take a fast path through Qt's UTF-8
 * conversion when there is nothing to escape.
 */
#include "files/FileName.h"

#include <algorithm>

namespace FileName {

namespace {

// Raw bytes run from 0x80 to 0xFF only, so their units run from U+DC80 to U+DCFF: the byte 0xE9
// becomes U+DCE9.
constexpr char16_t kRawByteBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at`, and its code point; 0 when it is not one (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, beyond U+10FFFF).
int utf8Sequence(const unsigned char *bytes, qsizetype size, qsizetype at, char32_t *point)
{
    const unsigned char lead = bytes[at];
    int length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    // The lead byte gives the length: 110xxxxx means two bytes, 1110xxxx three and 11110xxx four.
    // Continuation bytes and 0xF8 to 0xFF start nothing.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > size)
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = bytes[at + i];
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // An overlong form such as C0 80 decodes to 0, which is below 0x80, so it is refused and kept
    // as two raw bytes, which encode writes back unchanged.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *point = value;
    return length;
}

void appendUtf8(QByteArray &out, char32_t point)
{
    if (point < 0x80) {
        out.append(static_cast<char>(point));
    } else if (point < 0x800) {
        out.append(static_cast<char>(0xC0 | (point >> 6)));
        out.append(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.append(static_cast<char>(0xE0 | (point >> 12)));
        out.append(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (point >> 18)));
        out.append(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

} // namespace

QString decode(QByteArrayView bytes)
{
    // Nearly every name is valid UTF-8; Qt's own conversion is much faster than the loop below.
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    QString name;
    name.reserve(size);
    for (qsizetype at = 0; at < size;) {
        const unsigned char byte = data[at];
        if (byte < 0x80) {
            name.append(QChar(byte));
            ++at;
            continue;
        }
        char32_t point = 0;
        const int length = utf8Sequence(data, size, at, &point);
        if (length == 0) {
            // For example, the bytes 41 E9 42 give "A", U+DCE9, "B".
            name.append(QChar(static_cast<char16_t>(kRawByteBase + byte)));
            ++at;
            continue;
        }
        // A code point above U+FFFF becomes a surrogate pair here.
        name.append(QString::fromUcs4(&point, 1));
        at += length;
    }
    return name;
}

QByteArray encode(QStringView name)
{
    // Without surrogates the text has no raw-byte units and no characters above U+FFFF, so Qt's
    // UTF-8 conversion gives the same bytes.
    const bool plain = std::none_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); });
    if (plain)
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, name.at(i + 1).unicode()));
            ++i;
        } else if (unit >= kRawByteBase + 0x80 && unit <= kRawByteBase + 0xFF) {
            bytes.append(static_cast<char>(unit - kRawByteBase));
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(bytes, 0xFFFD);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString display(const QString &text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (!unit.isSurrogate())
            continue;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // Copied only when there is something to replace: most texts have nothing.
        if (shown.isNull())
            shown = text;
        // The copy has the same length, so i indexes it as it does text.
        shown[i] = QChar::ReplacementCharacter;
    }
    return shown.isNull() ? text : shown;
}

} // namespace FileName
