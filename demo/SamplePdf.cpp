/*
 * Draws a mock typed fax with QPainter onto a QPdfWriter that writes into an in-memory buffer,
 * then returns the finished PDF bytes.
 */
#include "demo/SamplePdf.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace SamplePdf {

QByteArray make(int pages, const QString &text)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dpi one device unit is one point, so the rectangles below are in points on A4.
        writer.setResolution(72);
        writer.setTitle(text);
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            QFont font = painter.font();
            font.setPointSize(22);
            painter.setFont(font);
            painter.drawText(QRect(40, 60, 500, 40), Qt::AlignLeft, QStringLiteral("FAX"));
            font.setPointSize(12);
            painter.setFont(font);
            painter.drawText(QRect(40, 120, 500, 30), Qt::AlignLeft, text + u' ' + QString::number(page + 1));
            for (int line = 0; line < 18; ++line)
                painter.drawLine(40, 180 + line * 28, 40 + 480 - (line % 4) * 60, 180 + line * 28);
        }
    }
    return buffer.data();
}

} // namespace SamplePdf
