// The fax list and the arrival watcher.
#include "mainwindow/Form1.h"

#include "dialogs/Form3.h"
#include "faxlist/FaxFiles.h"
#include "faxlist/FaxList.h"
#include "faxlist/SharedState.h"
#include "records/KeyString.h"
#include "widgets/GridControl.h"

#include <utility>

void Form1::LoadFiles()
{
    // The old lists go first, so a reload never holds two lists of every fax at once.
    FaxList::publish({});
    m_list->setRows(2);
    for (int c = 0; c < 4; ++c)
        m_list->setTextMatrix(1, c, QString());
    m_walked = FolderStamp::beforeWalk(Module1::RepositoryPath);
    ++m_loadNumber;

    FaxList::Lists lists = FaxList::load([this](const QString &name, const QStringList &fields) {
        // Cells are passed one by one, so a TAB in a name or a note stays in its cell.
        m_list->AddItem({name, fields.value(KeyString::Sender), fields.value(KeyString::Recipient),
                            fields.value(KeyString::Note)},
            m_list->Rows());
    });
    if (m_walked)
        m_walked->linksSeen = lists.linksSeen;
    FaxList::publish(std::move(lists));
    if (m_list->Rows() > 2)
        m_list->RemoveItem(1);
}

void Form1::timerTick()
{
    if (!m_loaded || m_arrivalOpen || m_walking)
        return;
    // The count of an unchanged folder is the count of its last walk, which the last tick or load
    // already acted on. While a folder cannot serve, every tick looks, so that the notice goes as soon
    // as it can.
    const bool noticeShown
        = m_repositoryError != 0 || m_database.step != SetupCheck::DatabaseFolder::Step::Ready;
    if (!noticeShown && !FolderStamp::needsWalk(m_walked, Module1::RepositoryPath))
        return;
    startWalk();
}

void Form1::startWalk()
{
    m_walking = true;
    m_walkLoadNumber = m_loadNumber;
    m_walk.setFuture(TickWalk::start(
        Module1::RepositoryPath, Module1::FileNames, Module1::FileCount, Module1::DatabasePath));
}

void Form1::walkDone()
{
    m_walking = false;
    const bool again = std::exchange(m_walkAgain, false);
    const TickWalk::Result result = m_walk.future().result();
    // What was wrong with the folders holds whatever load has run since.
    m_repositoryError = result.folderError;
    m_database = result.databaseError == 0
        ? SetupCheck::DatabaseFolder {}
        : SetupCheck::DatabaseFolder {SetupCheck::DatabaseFolder::Step::Write, result.databaseError};
    showSetupNotice();
    // A load since the walk started has listed the folder afresh; the next tick compares with that.
    const bool current = m_walkLoadNumber == m_loadNumber;
    if (current)
        m_walked = result.walked;
    const FaxList::TickAction action = current
        ? FaxList::tickAction(result.scan.count, Module1::FileCount, m_arrivalOpen, m_loaded)
        : FaxList::TickAction::Nothing;
    switch (action) {
    case FaxList::TickAction::Nothing:
        if (again && m_loaded && !m_arrivalOpen)
            startWalk();
        return;
    case FaxList::TickAction::Reload: LoadFiles(); return;
    case FaxList::TickAction::Arrival: arrival(result.scan.firstNew); return;
    }
}

int Form1::CountFiles() const
{
    return FaxFiles::countFaxFiles(Module1::RepositoryPath);
}

QString Form1::GetNewFileName() const
{
    return FaxFiles::firstNewFaxFile(Module1::RepositoryPath, Module1::FileNames);
}

void Form1::Timer1_Timer()
{
    // The folder is walked only when the tick may act on what it finds.
    const bool mayAct = m_loaded && !m_arrivalOpen;
    if (mayAct)
        m_walked = FolderStamp::beforeWalk(Module1::RepositoryPath);
    const int count = mayAct ? CountFiles() : 0;
    switch (FaxList::tickAction(count, Module1::FileCount, m_arrivalOpen, m_loaded)) {
    case FaxList::TickAction::Nothing: return;
    case FaxList::TickAction::Reload: LoadFiles(); return;
    case FaxList::TickAction::Arrival: break;
    }
    arrival(GetNewFileName());
}

void Form1::arrival(const QString &name)
{
    m_arrivalOpen = true;
    Module1::NewFileName = name;
    {
        Form3 dialog(m_services, this);
        dialog.exec();
    }
    Module1::NewFileName.clear();
    m_arrivalOpen = false;
    LoadFiles();
}
