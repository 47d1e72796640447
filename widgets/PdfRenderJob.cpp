/*
 * Runs the render helper as a child process under CPU-time, address-space and core-size limits,
 * sends it one request and turns its stream of answers into signals. The constructor starts the
 * deadline and the process, writes a header of magic word, width, page limit and 64-bit length
 * followed by the PDF, then closes the write side. Output piles up in m_answer, and readAnswer
 * takes whole records off its front, leaving a partial one for the next read or for onExited. The
 * m_over flag, shared by every ending, lets at most one of failed or finished be emitted.
 */
#include "widgets/PdfRenderJob.h"

#include "renderer/PdfRenderProtocol.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>

#include <cstring>

using namespace PdfRenderProtocol;

namespace {

// Copies a native-order word from offset `at`, returning false while too few bytes have arrived so
// the caller waits for more output; memcpy avoids any alignment assumption.
bool takeWord(QByteArray &answer, qsizetype at, quint32 *word)
{
    if (answer.size() < at + qsizetype(sizeof(quint32)))
        return false;
    std::memcpy(word, answer.constData() + at, sizeof(quint32));
    return true;
}

void limitChild()
{
    // Runs in the child between fork and exec: system calls only.
    rlimit cpu {PdfRenderJob::kSeconds, PdfRenderJob::kSeconds + 1};
    // The soft limit sends SIGXCPU after kSeconds of CPU; the hard limit, one second later, kills.
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for itself; its builds go without.
    rlimit space {PdfRenderJob::kAddressSpace, PdfRenderJob::kAddressSpace};
    setrlimit(RLIMIT_AS, &space);
#endif
    // A helper that crashes leaves no core file.
    rlimit core {0, 0};
    setrlimit(RLIMIT_CORE, &core);
}

} // namespace

QString PdfRenderJob::helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ventrola-render");
}

PdfRenderJob::PdfRenderJob(const QByteArray &pdf, int width, QObject *parent)
    : QObject(parent), m_deadline(new QTimer(this)), m_width(std::clamp(width, 1, int(kMaxWidth)))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { fail(Failure::Unshowable); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PdfRenderJob::readAnswer);
    connect(&m_process, &QProcess::finished, this, &PdfRenderJob::onExited);
    // A crash also ends in QProcess::finished, which onExited turns into a failure; only a helper
    // that never started needs handling here.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(Failure::Unshowable);
    });
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.setChildProcessModifier(&limitChild);
    // Started before the process, so a slow start counts against the same kSeconds.
    m_deadline->start(kSeconds * 1000);
    m_process.start(helperPath(), {}, QIODevice::ReadWrite | QIODevice::Unbuffered);

    QByteArray request;
    const quint32 words[] = {kMagic, static_cast<quint32>(m_width), static_cast<quint32>(kMaxPages)};
    request.append(reinterpret_cast<const char *>(words), sizeof words);
    const quint64 length = static_cast<quint64>(pdf.size());
    request.append(reinterpret_cast<const char *>(&length), sizeof length);
    m_process.write(request);
    m_process.write(pdf);
    // The end of input tells the helper the whole PDF has been sent.
    m_process.closeWriteChannel();
}

PdfRenderJob::~PdfRenderJob()
{
    m_over = true;
    // With m_over set and the signals cut, killing the helper here emits nothing to a
    // half-destroyed receiver.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void PdfRenderJob::fail(Failure failure)
{
    if (m_over)
        return;
    m_over = true;
    m_deadline->stop();
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
    emit failed(failure);
}

void PdfRenderJob::readAnswer()
{
    m_answer.append(m_process.readAllStandardOutput());
    while (!m_over) {
        quint32 kind = 0;
        if (!takeWord(m_answer, 0, &kind))
            return;
        qsizetype used = 0;
        if (kind == Opened) {
            quint32 count = 0;
            if (!takeWord(m_answer, 4, &count))
                return;
            used = 8;
            // At most 2^20 pages are taken from the helper's count.
            m_pageCount = static_cast<int>(std::min<quint32>(count, 1u << 20));
            emit opened(m_pageCount);
        } else if (kind == Page) {
            quint32 index = 0, width = 0, height = 0;
            if (!takeWord(m_answer, 4, &index) || !takeWord(m_answer, 8, &width)
                || !takeWord(m_answer, 12, &height))
                return;
            // Only the size asked for, within the bounds, is ever allocated.
            if (width != static_cast<quint32>(m_width) || height == 0 || height > width * kMaxAspect
                || m_pageCount < 0 || index >= static_cast<quint32>(m_pageCount)) {
                // m_pageCount is still -1 before Opened, so a page arriving first fails here.
                fail(Failure::Unshowable);
                return;
            }
            // For example, 800 by 1100 pixels gives 3,520,000 bytes, after a 16-byte header.
            const qsizetype bytes = qsizetype(width) * qsizetype(height) * 4;
            if (m_answer.size() < 16 + bytes)
                return;
            QImage image(int(width), int(height), QImage::Format_RGB32);
            // Copied one scan line at a time so the image's own stride is honoured.
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(
                    image.scanLine(y), m_answer.constData() + 16 + qsizetype(y) * width * 4, width * 4);
            used = 16 + bytes;
            emit pageDrawn(static_cast<int>(index), image);
        } else if (kind == Failed) {
            quint32 reason = 0;
            if (!takeWord(m_answer, 4, &reason))
                return;
            fail(reason == Password ? Failure::Password : Failure::Damaged);
            return;
        } else if (kind == Done) {
            m_over = true;
            m_deadline->stop();
            emit finished();
            return;
        } else {
            fail(Failure::Unshowable);
            return;
        }
        // Drops the record just handled; the loop goes on with whatever follows.
        m_answer.remove(0, used);
    }
}

void PdfRenderJob::onExited()
{
    // What it wrote before it ended still counts; an end without "Done" does not.
    readAnswer();
    // A no-op when Done has already set m_over.
    fail(Failure::Unshowable);
}
