#pragma once

#include "files/WholeFile.h"
#include "widgets/PdfRenderJob.h"
#include "widgets/Twips.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class QFileSystemWatcher;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

// Shows one PDF. The file is read once into memory, on a thread of its own (the folder may be a share
// that stops answering; then a line says so), so it stays free for its writer and what is shown is what
// was read; its pages are drawn by the render helper in a process of its own, at the width the
// viewer has, so a hostile file can neither stall nor crash the window. When the file cannot be shown
// (missing, incomplete, damaged, too large) a short line says so, and the file is watched so that it
// appears by itself once it is complete.
class PdfViewer final : public QWidget, public TwipPlaced
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PdfViewer)

public:
    explicit PdfViewer(QWidget *parent = nullptr);
    ~PdfViewer() override;

    // Shows the PDF at `path` in place of the previous one.
    void LoadFile(const QString &path);

    QString path() const { return m_path; }
    bool isShowingDocument() const;
    int pageCount() const { return m_shown ? m_pageCount : 0; }
    QString message() const;
    // Documents drawn by the helper since this viewer was made; a document shown again from what was
    // already drawn does not count.
    int renderCount() const { return m_renderCount; }
    // True while the file is still being read, or the helper is still drawing its pages.
    bool isDrawing() const { return m_reading || !m_job.isNull(); }

    // The name a screen reader says for the viewer; its scrolling pages are what takes the focus.
    void setSpokenName(const QString &name);

signals:
    void documentShown();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Pages already drawn, kept for documents shown lately so that showing one again costs nothing.
    struct Drawn
    {
        size_t key = 0;
        qsizetype size = 0;
        int width = 0;
        int pageCount = 0;
        QList<QImage> pages;
    };

    // What one read of the file brought.
    struct Read
    {
        QString path;
        WholeFile::ReadResult result = WholeFile::ReadResult::Failed;
        QByteArray bytes;
    };

    void reload();
    void readDone();
    void watch();
    void draw();
    void showMessage(const QString &text);
    void clearPages();
    void addPage(const QImage &image);
    void remember();
    int pageWidth() const;

    QScrollArea *m_scroll;
    QWidget *m_pages;
    QVBoxLayout *m_pageLayout;
    QLabel *m_message;
    QStackedLayout *m_stack;
    QFileSystemWatcher *m_watcher;
    QTimer *m_retry;
    QTimer *m_resized;
    QTimer *m_patience;
    QFutureWatcher<Read> m_read;
    // One read at a time: a share that stopped answering holds one thread, however often the user
    // clicks. A read asked for meanwhile runs when it returns.
    bool m_reading = false;
    bool m_readAgain = false;
    // A share tells nothing of changes through the watcher: there a fax not shown yet is read again now
    // and then instead.
    bool m_remote = false;
    QPointer<PdfRenderJob> m_job;
    QString m_path;
    QByteArray m_bytes;
    size_t m_key = 0;
    int m_width = 0;
    int m_pageCount = 0;
    int m_renderCount = 0;
    bool m_shown = false;
    QList<QImage> m_drawing;
    QList<Drawn> m_drawn;
};
