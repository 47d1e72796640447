#include "widgets/PdfViewer.h"

#include "files/FileName.h"
#include "files/WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QStackedLayout>
#include <QTimer>

namespace {
// A fax server writes in bursts; wait for a pause before reading the file again.
constexpr int kRetryDelayMs = 250;
// A fax is a few pages; a file beyond this is not read into memory for the preview.
constexpr qint64 kLargestFax = 256 * 1024 * 1024;
} // namespace

PdfViewer::PdfViewer(QWidget *parent)
    : QWidget(parent),
      TwipPlaced(this),
      m_document(new QPdfDocument(this)),
      m_view(new QPdfView(this)),
      m_message(new QLabel(this)),
      m_stack(new QStackedLayout(this)),
      m_buffer(new QBuffer(this)),
      m_watcher(new QFileSystemWatcher(this)),
      m_retry(new QTimer(this))
{
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Focus on the viewer is focus on the document, so the keys scroll it.
    setFocusProxy(m_view);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_message);

    m_retry->setSingleShot(true);
    m_retry->setInterval(kRetryDelayMs);
    connect(m_retry, &QTimer::timeout, this, &PdfViewer::reload);
    connect(m_document, &QPdfDocument::statusChanged, this, &PdfViewer::onStatusChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_retry, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_retry, qOverload<>(&QTimer::start));
}

PdfViewer::~PdfViewer()
{
    // The document may still read from the buffer while it closes.
    m_document->close();
}

void PdfViewer::LoadFile(const QString &path)
{
    m_path = path;
    m_retry->stop();
    reload();
}

bool PdfViewer::isShowingDocument() const
{
    return m_stack->currentWidget() == m_view && m_document->status() == QPdfDocument::Status::Ready;
}

int PdfViewer::pageCount() const
{
    return m_document->pageCount();
}

QString PdfViewer::message() const
{
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}

void PdfViewer::reload()
{
    watch();
    WholeFile::ReadResult result;
    const QByteArray bytes = WholeFile::read(m_path, WholeFile::Missing::Fail, kLargestFax, &result);
    if (result != WholeFile::ReadResult::Read) {
        m_shown = false;
        m_bytes.clear();
        m_document->close();
        switch (result) {
        case WholeFile::ReadResult::Missing: showMessage(tr("Il fax non è più nella cartella.")); break;
        case WholeFile::ReadResult::TooLarge:
        case WholeFile::ReadResult::NotRegular: showMessage(tr("Impossibile visualizzare il fax.")); break;
        default: showMessage(tr("Impossibile leggere il fax.")); break;
        }
        return;
    }
    if (bytes == m_bytes && isShowingDocument())
        return;

    m_shown = false;
    m_document->close();
    m_buffer->close();
    m_bytes = bytes;
    m_buffer->setData(m_bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    onStatusChanged();
}

void PdfViewer::onStatusChanged()
{
    switch (m_document->status()) {
    case QPdfDocument::Status::Error:
        if (m_document->error() == QPdfDocument::Error::IncorrectPassword)
            showMessage(tr("Il fax è protetto da una password."));
        else
            showMessage(tr("Fax incompleto o danneggiato: verrà mostrato appena leggibile."));
        break;
    case QPdfDocument::Status::Ready:
        if (m_stack->currentWidget() == m_view && m_shown)
            break;
        m_shown = true;
        m_stack->setCurrentWidget(m_view);
        // A shorter document after a longer one would otherwise stay on a page it does not have.
        m_view->pageNavigator()->jump(0, {}, 0);
        emit documentShown();
        break;
    default: break;
    }
}

void PdfViewer::watch()
{
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (m_path.isEmpty())
        return;
    const QFileInfo info(m_path);
    // The file tells of writes to it, and of its removal or replacement; only while it is missing does
    // the folder have to tell of it appearing. Watching the folder always would re-read the shown fax
    // at every arrival. A name that is not UTF-8 cannot be handed to the watcher: its folder stands in.
    const bool nameable = FileName::encode(m_path) == QFile::encodeName(m_path);
    if (nameable && info.exists())
        m_watcher->addPath(info.absoluteFilePath());
    else
        m_watcher->addPath(info.absolutePath());
}

void PdfViewer::showMessage(const QString &text)
{
    m_message->setText(text);
    m_stack->setCurrentWidget(m_message);
}
