#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// A file name on Linux is bytes, and fax servers write names that are not UTF-8. In the program a name
// is a QString that holds every byte: valid UTF-8 as its characters, any other byte b (0x80 to 0xFF) as
// the lone code unit U+DC00 + b. Encoding gives back the very same bytes, so a path built from a
// listed name names that file and no other. Such code units are never shown: display() shows U+FFFD.
namespace FileName {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView name);

// The text as a widget may show it: each code unit that stands for a raw byte (or any other lone
// surrogate) becomes U+FFFD.
QString display(const QString &text);

} // namespace FileName
