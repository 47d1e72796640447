#include "renderer/RenderProcess.h"

#include "renderer/PdfRenderProtocol.h"

#include <QBuffer>
#include <QEventLoop>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

namespace RenderProcess {

namespace {

// A one-page PDF with a line of text in a font it does not embed, assembled with a correct
// cross-reference table so that the engine reads it without repairing it.
QByteArray firstPage()
{
    const QByteArray content = "BT /F1 24 Tf 20 40 Td (Ventrola) Tj ET 0 0 1 rg 10 10 50 5 re f";
    const QByteArray objects[]
        = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
            " /Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 6\n0000000000 65535 f \n";
    int number = 0;
    for (const QByteArray &object : objects) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype start = pdf.size();
    return pdf + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(start)
        + "\n%%EOF\n";
}

// Draws our own page once, so that what Qt and the engine set up lazily on the first document (the
// engine itself, fonts, the raster engine and its thread pool) is set up before the filter. The
// engine lives while any document does, so this one stays, closed, as long as `keeper`.
void drawFirstPage(QObject *keeper)
{
    QByteArray pdf = firstPage();
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    auto *document = new QPdfDocument(keeper);
    if (load(*document, &buffer))
        drawPage(*document, 0, 200);
    document->close();
}

} // namespace

std::unique_ptr<QGuiApplication> startLockedIn(int &argc, char **argv, Sandbox::Log log)
{
    const Sandbox::Kernel kernel = Sandbox::askKernel();
    if (!Sandbox::lockFiles(kernel, log))
        return nullptr;
    // No display is needed, nor wanted, to draw into images; nor anything of the desktop session
    // (display, session bus, input method, a platform theme that loads a toolkit): a connection
    // open at the filter would stay usable to a fax.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORMTHEME",
             "QT_IM_MODULE", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"})
        qunsetenv(name);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    drawFirstPage(app.get());
    if (!Sandbox::lockCalls(kernel, log))
        return nullptr;
    return app;
}

bool load(QPdfDocument &document, QIODevice *bytes)
{
    QEventLoop loaded;
    QObject::connect(&document, &QPdfDocument::statusChanged, &loaded, [&](QPdfDocument::Status status) {
        if (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error)
            loaded.quit();
    });
    document.load(bytes);
    if (document.status() == QPdfDocument::Status::Loading)
        loaded.exec();
    return document.status() == QPdfDocument::Status::Ready;
}

QImage drawPage(QPdfDocument &document, int page, int width)
{
    const QSizeF points = document.pagePointSize(page);
    double ratio = std::sqrt(2.0);
    if (points.width() > 0 && points.height() > 0 && std::isfinite(points.height() / points.width()))
        ratio = points.height() / points.width();
    const int height = std::clamp(
        static_cast<int>(std::lround(width * ratio)), 1, width * int(PdfRenderProtocol::kMaxAspect));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (points.width() > 0 && points.height() > 0) {
        const QImage drawn = document.render(page, QSize(width, height));
        QPainter painter(&image);
        painter.drawImage(0, 0, drawn);
    }
    return image;
}

} // namespace RenderProcess
