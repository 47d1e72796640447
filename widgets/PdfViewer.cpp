#include "widgets/PdfViewer.h"

#include "faxlist/OwnThread.h"
#include "files/FileName.h"
#include "files/MountTable.h"
#include "files/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {
// A fax server writes in bursts; wait for a pause before reading the file again.
constexpr int kRetryDelayMs = 250;
// On a share, how often a fax that cannot be shown yet is read again.
constexpr int kSharePollMs = 2000;
// How long a read may keep the viewer blank before a line says the folder is not answering.
constexpr int kPatienceMs = 2000;
// A fax is a few pages; a file beyond this is not read into memory for the preview.
constexpr qint64 kLargestFax = 256 * 1024 * 1024;
// Drawn pages kept for documents shown lately, in bytes of pixels.
constexpr qsizetype kDrawnBudget = 64 * 1024 * 1024;
constexpr int kPageGap = 6;
constexpr int kRedrawSlack = 8;

qsizetype pixelBytes(const QList<QImage> &pages)
{
    qsizetype bytes = 0;
    for (const QImage &page : pages)
        bytes += page.sizeInBytes();
    return bytes;
}
} // namespace

PdfViewer::PdfViewer(QWidget *parent)
    : QWidget(parent),
      TwipPlaced(this),
      m_scroll(new QScrollArea(this)),
      m_pages(new QWidget),
      m_pageLayout(new QVBoxLayout(m_pages)),
      m_message(new QLabel(this)),
      m_stack(new QStackedLayout(this)),
      m_watcher(new QFileSystemWatcher(this)),
      m_retry(new QTimer(this)),
      m_resized(new QTimer(this)),
      m_patience(new QTimer(this))
{
    m_pageLayout->setContentsMargins(kPageGap, kPageGap, kPageGap, kPageGap);
    m_pageLayout->setSpacing(kPageGap);
    m_pageLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_scroll->setWidget(m_pages);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Focus on the viewer is focus on the document, so the keys scroll it.
    setFocusProxy(m_scroll);
    m_scroll->installEventFilter(this);
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(m_message);

    m_retry->setSingleShot(true);
    m_retry->setInterval(kRetryDelayMs);
    connect(m_retry, &QTimer::timeout, this, &PdfViewer::reload);
    connect(&m_read, &QFutureWatcherBase::finished, this, &PdfViewer::readDone);
    m_patience->setSingleShot(true);
    m_patience->setInterval(kPatienceMs);
    connect(m_patience, &QTimer::timeout, this, [this] {
        if (isShowingDocument())
            return;
        const QString folder = m_path.left(m_path.lastIndexOf(u'/') + 1);
        showMessage(tr("La cartella dei fax %1 non risponde: il fax sarà mostrato appena risponde.")
                        .arg(FileName::display(folder)));
    });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_retry, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_retry, qOverload<>(&QTimer::start));
    // The pages are drawn again at the new width once resizing pauses.
    m_resized->setSingleShot(true);
    m_resized->setInterval(150);
    connect(m_resized, &QTimer::timeout, this, [this] {
        // A few pixels either way, as a window frame arriving adds, are not worth drawing again.
        if (!m_bytes.isEmpty() && std::abs(pageWidth() - m_width) > kRedrawSlack)
            draw();
    });
}

PdfViewer::~PdfViewer() = default;

void PdfViewer::LoadFile(const QString &path)
{
    if (path != m_path) {
        // What was shown is another fax, whatever this one's read brings and however long it takes.
        delete m_job;
        m_bytes.clear();
        clearPages();
        m_stack->setCurrentWidget(m_scroll);
        // Read from the system's table of mounts: asking the file system itself could wait on the share.
        m_remote = MountTable::isRemote(path);
    }
    m_path = path;
    m_retry->stop();
    m_retry->setInterval(m_remote ? kSharePollMs : kRetryDelayMs);
    reload();
}

bool PdfViewer::isShowingDocument() const
{
    return m_stack->currentWidget() == m_scroll && m_shown;
}

QString PdfViewer::message() const
{
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}

void PdfViewer::setSpokenName(const QString &name)
{
    m_scroll->setAccessibleName(name);
}

void PdfViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_resized->start();
}

bool PdfViewer::eventFilter(QObject *watched, QEvent *event)
{
    // The arrows and the page keys scroll by themselves; Home and End go to either end of the fax.
    if (watched == m_scroll && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        if (key == Qt::Key_Home || key == Qt::Key_End) {
            bar->setValue(key == Qt::Key_Home ? bar->minimum() : bar->maximum());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int PdfViewer::pageWidth() const
{
    // The viewer's own width, which its placement sets at once; the scroll area follows it only once
    // its layout has run.
    const int room = width() - m_scroll->verticalScrollBar()->sizeHint().width() - 2 * kPageGap - 4;
    return std::clamp(room, 16, 2000);
}

void PdfViewer::reload()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    watch();
    m_readAgain = false;
    m_reading = true;
    m_patience->start();
    m_read.setFuture(onOwnThread([path = m_path] {
        Read read;
        read.path = path;
        read.bytes = WholeFile::read(path, WholeFile::Missing::Fail, kLargestFax, &read.result);
        return read;
    }));
}

void PdfViewer::readDone()
{
    m_reading = false;
    m_patience->stop();
    const Read read = m_read.result();
    // Another fax was asked for meanwhile, or this one changed: only a read begun after that counts.
    if (m_readAgain || read.path != m_path) {
        reload();
        return;
    }
    const WholeFile::ReadResult result = read.result;
    const QByteArray &bytes = read.bytes;
    if (result != WholeFile::ReadResult::Read) {
        delete m_job;
        m_bytes.clear();
        if (m_remote)
            m_retry->start();
        switch (result) {
        case WholeFile::ReadResult::Missing: showMessage(tr("Il fax non è più nella cartella.")); break;
        case WholeFile::ReadResult::TooLarge:
        case WholeFile::ReadResult::NotRegular: showMessage(tr("Impossibile visualizzare il fax.")); break;
        default: showMessage(tr("Impossibile leggere il fax.")); break;
        }
        return;
    }
    if (bytes == m_bytes && (isShowingDocument() || m_job))
        return;
    m_bytes = bytes;
    m_key = qHash(m_bytes);
    draw();
}

void PdfViewer::draw()
{
    delete m_job;
    clearPages();
    m_width = pageWidth();
    for (const Drawn &drawn : std::as_const(m_drawn)) {
        if (drawn.key == m_key && drawn.size == m_bytes.size() && drawn.width == m_width) {
            m_pageCount = drawn.pageCount;
            for (const QImage &page : drawn.pages)
                addPage(page);
            return;
        }
    }

    ++m_renderCount;
    m_job = new PdfRenderJob(m_bytes, m_width, this);
    connect(m_job, &PdfRenderJob::opened, this, [this](int count) {
        m_pageCount = count;
        if (count == 0)
            showMessage(tr("Impossibile visualizzare il fax."));
    });
    connect(m_job, &PdfRenderJob::pageDrawn, this, [this](int, const QImage &image) {
        m_drawing.append(image);
        addPage(image);
    });
    connect(m_job, &PdfRenderJob::failed, this, [this](PdfRenderJob::Failure failure) {
        m_job->deleteLater();
        switch (failure) {
        case PdfRenderJob::Failure::Password: showMessage(tr("Il fax è protetto da una password.")); break;
        case PdfRenderJob::Failure::Damaged:
            showMessage(tr("Fax incompleto o danneggiato: verrà mostrato appena leggibile."));
            if (m_remote)
                m_retry->start();
            break;
        case PdfRenderJob::Failure::Unshowable: showMessage(tr("Impossibile visualizzare il fax.")); break;
        }
    });
    connect(m_job, &PdfRenderJob::finished, this, [this] {
        m_job->deleteLater();
        remember();
    });
}

void PdfViewer::remember()
{
    if (m_drawing.isEmpty())
        return;
    m_drawn.prepend(Drawn {m_key, m_bytes.size(), m_width, m_pageCount, m_drawing});
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_drawn.size(); ++i) {
        kept += pixelBytes(m_drawn.at(i).pages);
        if (kept > kDrawnBudget && i > 0) {
            m_drawn.resize(i);
            break;
        }
    }
}

void PdfViewer::clearPages()
{
    m_shown = false;
    m_pageCount = 0;
    m_drawing.clear();
    while (QLayoutItem *item = m_pageLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void PdfViewer::addPage(const QImage &image)
{
    auto *page = new QLabel(m_pages);
    page->setAccessibleName(tr("Pagina %1").arg(m_pageLayout->count() + 1));
    page->setPixmap(QPixmap::fromImage(image));
    page->setFixedSize(image.size());
    m_pageLayout->addWidget(page);
    if (m_shown)
        return;
    // The first page: the document is on screen, from its top.
    m_shown = true;
    m_stack->setCurrentWidget(m_scroll);
    m_scroll->verticalScrollBar()->setValue(0);
    emit documentShown();
}

void PdfViewer::watch()
{
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    // Watching a path on a share looks it up there, on this thread, and would tell nothing anyway.
    if (m_path.isEmpty() || m_remote)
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
    clearPages();
    m_message->setText(text);
    m_stack->setCurrentWidget(m_message);
}
