#pragma once

#include <QByteArray>
#include <QString>

namespace SamplePdf {

// A small real PDF of `pages` A4 pages, each showing "FAX", `text` and the page number over a few
// lines like a typed letter.
QByteArray make(int pages = 1, const QString &text = QStringLiteral("FAX"));

} // namespace SamplePdf
