#pragma once

#include "widgets/Twips.h"

#include <QByteArray>
#include <QWidget>

class QBuffer;
class QFileSystemWatcher;
class QLabel;
class QPdfDocument;
class QPdfView;
class QStackedLayout;
class QTimer;

// Shows one PDF. The document is read from the file's bytes held in memory, so the file stays free for
// its writer and a file that changes afterwards cannot stall the rendering. When the file cannot be
// shown yet (missing, incomplete, damaged) a short line says so, and the file is watched so that it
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
    int pageCount() const;
    QString message() const;

signals:
    void documentShown();

private:
    void reload();
    void watch();
    void showMessage(const QString &text);
    void onStatusChanged();

    QPdfDocument *m_document;
    QPdfView *m_view;
    QLabel *m_message;
    QStackedLayout *m_stack;
    QBuffer *m_buffer;
    QByteArray m_bytes;
    QFileSystemWatcher *m_watcher;
    QTimer *m_retry;
    QString m_path;
    bool m_shown = false;
};
