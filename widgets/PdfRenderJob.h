#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QProcess>

class QTimer;

// One PDF drawn by the render helper, a process of its own under a time and a memory limit. The pages
// arrive one by one; a helper that overruns its time is killed, and one that dies, or answers
// anything but the protocol, ends the job as unshowable.
class PdfRenderJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PdfRenderJob)

public:
    enum class Failure { Damaged, Password, Unshowable };

    // The limits of one helper: wall time (also as CPU time), and address space.
    static constexpr int kSeconds = 10;
    static constexpr qint64 kAddressSpace = 1024LL * 1024 * 1024;
    static constexpr int kMaxPages = 100;

    // The helper beside the program.
    static QString helperPath();

    PdfRenderJob(const QByteArray &pdf, int width, QObject *parent = nullptr);
    ~PdfRenderJob() override;

    int width() const { return m_width; }

signals:
    void opened(int pageCount);
    void pageDrawn(int index, const QImage &image);
    void failed(PdfRenderJob::Failure failure);
    void finished();

private:
    void readAnswer();
    void fail(Failure failure);
    void onExited();

    QProcess m_process;
    QTimer *m_deadline;
    QByteArray m_answer;
    int m_width;
    int m_pageCount = -1;
    bool m_over = false;
};
