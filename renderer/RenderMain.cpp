// ventrola-render: parses and draws one PDF for the viewer, in a process of its own. A fax is a file
// that a stranger sent; whatever it does to the PDF engine (endless loops, huge pages, allocations
// that fail, code of its own) stays in this process, which the viewer bounds in time and memory and
// kills at will, and which has locked itself in before it reads the fax (renderer/Sandbox.h).
#include "renderer/RenderProcess.h"
#include "renderer/PdfRenderProtocol.h"

#include <QBuffer>
#include <QPdfDocument>

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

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

// The viewer discards the helper's standard error: what the desktop's administrator should know
// goes to the system log. Each line opens and closes the log's socket, so that none is left open
// at the filter.
void toSystemLog(const char *line)
{
    openlog("ventrola-render", LOG_PID, LOG_USER);
    syslog(LOG_WARNING, "%s", line);
    closelog();
    std::fprintf(stderr, "%s\n", line);
}

} // namespace

int main(int argc, char *argv[])
{
    const auto app = RenderProcess::startLockedIn(argc, argv, &toSystemLog);
    if (!app)
        return 3;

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
    if (!RenderProcess::load(document, &buffer)) {
        const bool password = document.error() == QPdfDocument::Error::IncorrectPassword;
        send({Failed, password ? Password : Damaged, Done});
        return 0;
    }

    const int pages = document.pageCount();
    if (!send({Opened, static_cast<quint32>(std::max(pages, 0))}))
        return 1;
    for (int page = 0; page < pages && page < static_cast<int>(maxPages); ++page) {
        const QImage image = RenderProcess::drawPage(document, page, static_cast<int>(width));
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
