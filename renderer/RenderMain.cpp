// ventrola-render: parses and draws one PDF for the viewer, in a process of its own. A fax is a file
// that a stranger sent; whatever it does to the PDF engine (endless loops, huge pages, allocations
// that fail) stays in this process, which the viewer bounds in time and memory and kills at will.
#include "widgets/PdfRenderProtocol.h"

#include <QBuffer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

using namespace PdfRenderProtocol;

bool readExactly(void *data, size_t size)
{
    auto *at = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::read(STDIN_FILENO, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool writeExactly(const void *data, size_t size)
{
    const auto *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t done = ::write(STDOUT_FILENO, at, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        at += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool send(std::initializer_list<quint32> words)
{
    for (const quint32 word : words) {
        if (!writeExactly(&word, sizeof word))
            return false;
    }
    return true;
}

// The page drawn at `width` on white. A page whose stated size makes no sense is drawn as a blank
// A4 page; one far taller than wide is squeezed to kMaxAspect.
QImage drawPage(QPdfDocument &document, int page, int width)
{
    const QSizeF points = document.pagePointSize(page);
    double ratio = std::sqrt(2.0);
    if (points.width() > 0 && points.height() > 0 && std::isfinite(points.height() / points.width()))
        ratio = points.height() / points.width();
    const int height = std::clamp(static_cast<int>(std::lround(width * ratio)), 1, width * int(kMaxAspect));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (points.width() > 0 && points.height() > 0) {
        const QImage drawn = document.render(page, QSize(width, height));
        QPainter painter(&image);
        painter.drawImage(0, 0, drawn);
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    // No display is needed, nor wanted, to draw into images.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    quint32 magic = 0, width = 0, maxPages = 0;
    quint64 length = 0;
    if (!readExactly(&magic, sizeof magic) || magic != kMagic || !readExactly(&width, sizeof width)
        || !readExactly(&maxPages, sizeof maxPages) || !readExactly(&length, sizeof length))
        return 2;
    if (width == 0 || width > kMaxWidth || length > kMaxPdfBytes)
        return 2;
    QByteArray pdf(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (!readExactly(pdf.data(), static_cast<size_t>(length)))
        return 2;

    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    QEventLoop loaded;
    QObject::connect(&document, &QPdfDocument::statusChanged, &loaded, [&](QPdfDocument::Status status) {
        if (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error)
            loaded.quit();
    });
    document.load(&buffer);
    if (document.status() == QPdfDocument::Status::Loading)
        loaded.exec();
    if (document.status() != QPdfDocument::Status::Ready) {
        const bool password = document.error() == QPdfDocument::Error::IncorrectPassword;
        send({Failed, password ? Password : Damaged, Done});
        return 0;
    }

    const int pages = document.pageCount();
    if (!send({Opened, static_cast<quint32>(std::max(pages, 0))}))
        return 1;
    for (int page = 0; page < pages && page < static_cast<int>(maxPages); ++page) {
        const QImage image = drawPage(document, page, static_cast<int>(width));
        if (!send({Page, static_cast<quint32>(page), static_cast<quint32>(image.width()),
                static_cast<quint32>(image.height())}))
            return 1;
        for (int y = 0; y < image.height(); ++y) {
            if (!writeExactly(image.constScanLine(y), static_cast<size_t>(image.width()) * 4))
                return 1;
        }
    }
    send({Done});
    return 0;
}
