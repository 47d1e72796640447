#include "mainwindow/Form1.h"

#include "faxlist/OwnThread.h"
#include "faxlist/SharedState.h"
#include "faxlist/Snapshot.h"
#include "files/FileName.h"
#include "files/FolderCheck.h"
#include "files/MountTable.h"
#include "mainwindow/RowPainting.h"
#include "mainwindow/SetupText.h"
#include "settings/IniFile.h"
#include "settings/ProgramPaths.h"
#include "widgets/Controls.h"
#include "widgets/GridControl.h"
#include "widgets/OuterSize.h"
#include "widgets/PdfViewer.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <utility>

using namespace Controls;

namespace {

const QString kTitle = QStringLiteral("Ventrola");
const QByteArray kWidthSection = "ListWidth";
const QByteArray kWidthKeys[] = {"Col1", "Col2", "Col3", "Col4"};
const QByteArray kFolderSection = "Default";
const QByteArray kDatabaseKey = "path_database";
const QByteArray kRepositoryKey = "path_repository";
// A load shows its progress once it has taken this long; a folder that has given nothing for this long
// is said not to answer.
constexpr qint64 kShowProgressMs = 500;
constexpr qint64 kNotAnsweringMs = 2000;

} // namespace

Form1::Form1(const Services &services, const QString &programDir, QWidget *parent)
    : QWidget(parent), m_services(services), m_programDir(programDir)
{
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(QStringLiteral(":/images/fax.xpm")));
    resize(Twips::size(17085, 8430));
    buildControls();
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    auto *image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(QPixmap(QStringLiteral(":/images/fax.xpm")));
    place(image1, 240, 240, 720, 720);

    auto *label1 = new QLabel(QStringLiteral("Fax in Arrivo"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setFont(verdana(12));
    label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(label1, 1080, 480, 3015, 615);

    auto *line1 = new QFrame(this);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameShape(QFrame::HLine);
    line1->setFrameShadow(QFrame::Plain);
    line1->setGeometry(Twips::toPixels(960), Twips::toPixels(840), Twips::toPixels(5040 - 960), 1);

    m_frame = new QGroupBox(QStringLiteral("Ricerca"), this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setFont(verdana(9.75));
    place(m_frame, 5640, 240, 4455, 975);

    m_search = new QLineEdit(m_frame);
    m_search->setObjectName(QStringLiteral("text_search"));
    m_search->setFont(verdana(9.75));
    place(m_search, 120, 360, 2535, 375);
    m_search->setAccessibleName(QStringLiteral("Testo da cercare"));
    m_search->installEventFilter(this);

    m_command1 = new QToolButton(m_frame);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setIcon(QIcon(QStringLiteral(":/images/search.xpm")));
    m_command1->setIconSize(QSize(22, 22));
    place(m_command1, 2880, 240, 615, 615);
    nameButton(m_command1, QStringLiteral("Cerca"));
    connect(m_command1, &QToolButton::clicked, this, [this] { search(Loading::InBackground); });

    m_command2 = new QToolButton(m_frame);
    m_command2->setObjectName(QStringLiteral("Command2"));
    m_command2->setIcon(QIcon(QStringLiteral(":/images/back.xpm")));
    m_command2->setIconSize(QSize(22, 22));
    m_command2->setEnabled(false);
    place(m_command2, 3720, 240, 615, 615);
    nameButton(m_command2, QStringLiteral("Annulla ricerca"));
    connect(m_command2, &QToolButton::clicked, this, &Form1::cancelSearch);

    // The document picture lies under the viewer and shows in its place while no fax is selected.
    m_image2 = new QLabel(this);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setPixmap(QPixmap(QStringLiteral(":/images/page.xpm")));
    m_image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Under the heading, beside the search frame and above the grid: it covers nothing.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("setup_notice"));
    m_notice->setAccessibleName(QStringLiteral("Avviso"));
    m_notice->setFont(verdana(8));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette noticeColours = m_notice->palette();
    noticeColours.setColor(QPalette::WindowText, QColor(0xA0, 0x00, 0x00));
    m_notice->setPalette(noticeColours);
    place(m_notice, 1080, 870, 4440, 435);
    m_notice->hide();

    // Beside the heading: the notice's place may be taken while a load runs.
    m_loadBar = new QProgressBar(this);
    m_loadBar->setObjectName(QStringLiteral("load_progress"));
    m_loadBar->setAccessibleName(QStringLiteral("Caricamento dei fax"));
    m_loadBar->setFont(verdana(8));
    m_loadBar->setFormat(QStringLiteral("%v di %m"));
    m_loadBar->setTextVisible(true);
    place(m_loadBar, 3240, 450, 2280, 300);
    m_loadBar->hide();

    m_list = new GridControl(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setSpokenName(QStringLiteral("Elenco dei fax"));
    m_list->placement().place(m_layout.listLeft, 1320, m_layout.listWidth, m_layout.listHeight);
    connect(m_list, &GridControl::Click, this, &Form1::List1_Click);
    connect(m_list, &GridControl::DblClick, this, &Form1::List1_DblClick);
    connect(m_list, &GridControl::KeyPress, this, &Form1::List1_KeyPress);
    connect(m_list, &GridControl::MouseUp, this, [this] {
        if (m_list->MouseRow() == 0 && m_list->MouseCol() >= 0)
            SortByColumn(m_list->MouseCol());
    });

    m_viewer = new PdfViewer(this);
    m_viewer->setObjectName(QStringLiteral("PdfViewer1"));
    m_viewer->setSpokenName(QStringLiteral("Anteprima del fax"));
    m_viewer->hide();

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1500);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &Form1::timerTick);

    // A tick a moment after the folder changes, besides the regular ones: the dialog then opens in
    // well under the polling interval. Where the folder cannot be watched (some network shares) the
    // regular ticks still find every fax.
    m_folderWatch = new QFileSystemWatcher(this);
    m_soon = new QTimer(this);
    m_soon->setSingleShot(true);
    m_soon->setInterval(150);
    connect(m_soon, &QTimer::timeout, this, [this] {
        if (!m_loaded || m_arrivalOpen)
            return;
        // A walk already under way may have listed the folder before this change.
        if (m_walking)
            m_walkAgain = true;
        else
            startWalk();
    });
    connect(&m_walk, &QFutureWatcherBase::finished, this, &Form1::walkDone);
    connect(&m_load, &QFutureWatcherBase::finished, this, &Form1::loadDone);
    connect(&m_kept, &QFutureWatcherBase::finished, this, &Form1::keptRowsRead);
    m_watch = new QTimer(this);
    m_watch->setInterval(100);
    connect(m_watch, &QTimer::timeout, this, &Form1::watchBackground);
    connect(m_folderWatch, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (m_timer->isActive())
            m_soon->start();
    });

    applyResize(17085, 8430);
}

QString Form1::settingsPath() const
{
    return ProgramPaths::settingsFilePath(m_programDir);
}

bool Form1::Load(Loading loading)
{
    const QString conf = settingsPath();
    const SetupCheck::SettingsFile settings = SetupCheck::checkSettingsFile(m_programDir);
    if (settings.state == SetupCheck::SettingsFile::State::Missing) {
        m_services.messages->critical(nullptr, kTitle, QStringLiteral("File Configurazione mancante!"));
        return false;
    }
    if (settings.state == SetupCheck::SettingsFile::State::Unreadable) {
        m_services.messages->critical(nullptr, kTitle, SetupText::settingsUnreadable(conf, settings));
        return false;
    }
    restoreColumnWidths();
    Module1::SelectedRow = -1;
    m_sortColumn = -1;
    m_sortOrder = 0;

    bool databaseRead = false;
    bool repositoryRead = false;
    const QByteArray database = Module1::ReadIniValue(conf, kFolderSection, kDatabaseKey, &databaseRead);
    const QByteArray repository
        = Module1::ReadIniValue(conf, kFolderSection, kRepositoryKey, &repositoryRead);
    if (!databaseRead || !repositoryRead) {
        // It could be read a moment ago; say why it cannot now.
        m_services.messages->critical(nullptr, kTitle,
            SetupText::settingsUnreadable(conf, SetupCheck::checkSettingsFile(m_programDir)));
        return false;
    }
    // A missing folder is never taken for "/": the program would list, watch and write the root.
    QByteArrayList missing;
    if (database.isEmpty())
        missing.append(kDatabaseKey);
    if (repository.isEmpty())
        missing.append(kRepositoryKey);
    if (!missing.isEmpty()) {
        m_services.messages->critical(nullptr, kTitle, SetupText::folderKeysMissing(conf, missing));
        return false;
    }
    // The folders keep every byte of the settings, as names do.
    Module1::DatabasePath = ProgramPaths::withTrailingSeparator(FileName::decode(database));
    Module1::RepositoryPath = ProgramPaths::withTrailingSeparator(FileName::decode(repository));

    m_desktopId = Module1::DesktopId;
    if (loading == Loading::InBackground) {
        // The folders may be on a share that does not answer: the window shows at once, and what is
        // wrong with them is said when the first load is in.
        // The ticks start once the first list is in.
        m_started = true;
        m_timer->start();
        const QString cache = ProgramPaths::userCacheFolder();
        m_keptPath = cache.isEmpty()
            ? QString()
            : Snapshot::filePath(cache, Module1::RepositoryPath, Module1::DatabasePath);
        launchLoad(true);
        if (!m_keptPath.isEmpty()) {
            m_kept.setFuture(onOwnThread(
                [path = m_keptPath, repository = Module1::RepositoryPath, database = Module1::DatabasePath] {
                    std::optional<KeptRows> kept;
                    if (std::optional<FaxList::Lists> lists = Snapshot::load(path, repository, database)) {
                        GridModel::Rows rows = gridRows(*lists);
                        kept = KeptRows {std::move(*lists), std::move(rows)};
                    }
                    return kept;
                }));
        }
        return true;
    }

    // Only the last level is created. When that fails, or records cannot be written there, the program
    // still starts, to show the faxes: said once here and kept in the notice.
    m_database = SetupCheck::prepareDatabaseFolder(Module1::DatabasePath);
    if (m_database.step != SetupCheck::DatabaseFolder::Step::Ready)
        m_services.messages->critical(
            nullptr, kTitle, SetupText::databaseFolder(Module1::DatabasePath, m_database));
    // The first load lists the folder on this thread all the same; later looks are the ticks' walks.
    m_repositoryError = FolderCheck::forReading(Module1::RepositoryPath);
    showSetupNotice();

    // Made now on a local disk, so that its stamp tells from the start whether another desktop has
    // saved; a share's is looked at every tick anyway.
    if (m_database.step == SetupCheck::DatabaseFolder::Step::Ready
        && !MountTable::isRemote(Module1::DatabasePath))
        ChangeNotices::prepare(Module1::DatabasePath);
    LoadFiles();
    m_loaded = true;
    m_started = true;
    m_timer->start();
    if (QFileInfo(Module1::RepositoryPath).isDir())
        m_folderWatch->addPath(Module1::RepositoryPath);
    return true;
}

void Form1::showSetupNotice()
{
    struct Problem
    {
        QString sentence;
        QString (*where)(const QString &);
        QString path;
        int error;
    };
    QList<Problem> problems;
    if (m_repositoryError != 0)
        problems.append({SetupText::repositoryFolder(Module1::RepositoryPath, m_repositoryError),
            &SetupText::repositoryNotice, Module1::RepositoryPath, m_repositoryError});
    if (m_database.step != SetupCheck::DatabaseFolder::Step::Ready)
        problems.append({SetupText::databaseFolder(Module1::DatabasePath, m_database),
            &SetupText::databaseNotice, Module1::DatabasePath, m_database.error});
    if (m_notAnswering == FaxList::Progress::Repository && m_repositoryError == 0)
        problems.append({SetupText::notAnswering(SetupText::repositoryNotice(Module1::RepositoryPath)),
            &SetupText::repositoryNotice, Module1::RepositoryPath, ETIMEDOUT});
    if (m_notAnswering == FaxList::Progress::Database
        && m_database.step == SetupCheck::DatabaseFolder::Step::Ready)
        problems.append({SetupText::notAnswering(SetupText::databaseNotice(Module1::DatabasePath)),
            &SetupText::databaseNotice, Module1::DatabasePath, ETIMEDOUT});
    QStringList sentences;
    for (const Problem &problem : problems)
        sentences.append(problem.sentence);
    const QString text = sentences.join(u'\n');
    if (text == m_notice->toolTip() && m_notice->isHidden() == text.isEmpty())
        return;

    // The notice has room for two short lines: which folder, where and why, in a few words. A path too
    // long for its line gives way in its middle, never the words around it; a lone problem that does
    // not fit one line puts its cause on the second. The whole sentences are the tooltip and the
    // description.
    const QFontMetrics metrics(m_notice->font());
    const int width = m_notice->width();
    const auto fitted = [&](const Problem &problem, const QString &after) {
        const int room = std::max(0, width - metrics.horizontalAdvance(problem.where(QString()) + after));
        return problem.where(metrics.elidedText(FileName::display(problem.path), Qt::ElideMiddle, room))
            + after;
    };
    QStringList lines;
    for (const Problem &problem : problems) {
        const QString why = SetupText::cause(problem.error) + u'.';
        const QString oneLine = problem.where(problem.path) + QStringLiteral(": ") + why;
        if (problems.size() == 1 && metrics.horizontalAdvance(oneLine) > width)
            lines << fitted(problem, QStringLiteral(":")) << why;
        else
            lines << fitted(problem, QStringLiteral(": ") + why);
    }
    m_notice->setText(lines.join(u'\n'));
    m_notice->setToolTip(text);
    m_notice->setAccessibleDescription(text);
    m_notice->setVisible(!text.isEmpty());
}

void Form1::restoreColumnWidths()
{
    // The user's own file first: where the program folder's conf.ini is not the user's to rewrite, the
    // widths of the last close are there.
    const QString user = ProgramPaths::userSettingsFilePath();
    const QByteArray userText = user.isEmpty() ? QByteArray() : Module1::readIniText(user);
    const QString conf = settingsPath();
    for (int c = 0; c < 4; ++c) {
        QByteArray stored = Module1::iniValue(userText, kWidthSection, kWidthKeys[c]);
        if (stored.isEmpty())
            stored = Module1::ReadIniValue(conf, kWidthSection, kWidthKeys[c]);
        if (stored.isEmpty())
            continue;
        if (const std::optional<int> width = parseStoredWidth(stored))
            m_list->setColWidth(c, *width);
    }
}

void Form1::saveColumnWidths()
{
    // Into conf.ini where this user may rewrite it in place; otherwise into the user's own file, so that
    // the administrator's conf.ini is never handed to every user. The user's file, read first at the
    // next start, is kept up to date wherever it exists.
    const QString conf = settingsPath();
    const QString user = ProgramPaths::userSettingsFilePath();
    QStringList targets;
    if (ProgramPaths::mayRewriteInPlace(conf)) {
        targets.append(conf);
        if (!user.isEmpty() && QFileInfo::exists(user))
            targets.append(user);
    } else if (!user.isEmpty()) {
        QDir().mkpath(QFileInfo(user).path());
        targets.append(user);
    } else {
        m_services.messages->critical(this, kTitle, SetupText::widthsNotSaved(conf, EACCES));
        return;
    }
    for (const QString &target : targets) {
        // Each write replaces the whole file; one that fails leaves the previous settings whole, and
        // errno tells why.
        for (int c = 0; c < 4; ++c) {
            errno = 0;
            if (!Module1::WriteIniValue(
                    target, kWidthSection, kWidthKeys[c], QByteArray::number(m_list->ColWidth(c)))) {
                m_services.messages->critical(this, kTitle, SetupText::widthsNotSaved(target, errno));
                break;
            }
        }
    }
}

void Form1::watchBackground()
{
    int notAnswering = FaxList::Progress::None;
    if (m_loading) {
        const qsizetype total = m_progress->total.load(std::memory_order_relaxed);
        const qsizetype read = m_progress->read.load(std::memory_order_relaxed);
        if (m_loadClock.elapsed() >= kShowProgressMs) {
            // Until the folder is listed its size is not known: the bar counts the faxes found.
            if (total < 0) {
                m_loadBar->setFormat(QStringLiteral("%v fax"));
                m_loadBar->setRange(0, 0);
                m_loadBar->setValue(0);
            } else {
                m_loadBar->setFormat(QStringLiteral("%v di %m"));
                m_loadBar->setRange(0, static_cast<int>(std::max<qsizetype>(total, 1)));
                m_loadBar->setValue(static_cast<int>(read));
            }
            m_loadBar->setVisible(true);
        }
        const qsizetype steps = m_progress->listed.load(std::memory_order_relaxed) + read;
        if (steps != m_lastProgress) {
            m_lastProgress = steps;
            m_sinceProgress.start();
        } else if (m_sinceProgress.elapsed() >= kNotAnsweringMs) {
            notAnswering = m_progress->folder.load(std::memory_order_relaxed);
        }
    }
    if (notAnswering == FaxList::Progress::None && m_walking && m_walkClock.elapsed() >= kNotAnsweringMs)
        notAnswering = FaxList::Progress::Repository;
    if (notAnswering != m_notAnswering) {
        m_notAnswering = notAnswering;
        showSetupNotice();
    }
    if (!m_loading && !m_walking)
        m_watch->stop();
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (m_started) {
        m_timer->stop();
        m_soon->stop();
        saveColumnWidths();
        m_loaded = false;
        m_started = false;
    }
    event->accept();
}

void Form1::applyResize(double outerWidth, double outerHeight)
{
    applyMainResizeRule(m_layout, outerWidth, outerHeight);
    m_list->placement().place(m_layout.listLeft, 1320, m_layout.listWidth, m_layout.listHeight);
    m_viewer->placement().place(m_layout.viewerLeft, 120, m_layout.viewerWidth, m_layout.viewerHeight);
    place(m_image2, m_layout.image2Left, 4320, 480, m_layout.image2Height);
}

void Form1::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the window's free area clears the selection, not a label or picture on it.
    if (!childAt(event->position().toPoint()))
        Form_Click();
    QWidget::mouseReleaseEvent(event);
}

bool Form1::event(QEvent *event)
{
    if (OuterSize::mayHaveChanged(event->type())) {
        const QRect outer = frameGeometry();
        applyResize(Twips::fromPixels(outer.width()), Twips::fromPixels(outer.height()));
    }
    return QWidget::event(event);
}
