// The fax list and the arrival watcher.
#include "mainwindow/Form1.h"

#include "dialogs/Form3.h"
#include "faxlist/FaxFiles.h"
#include "faxlist/SharedState.h"
#include "mainwindow/GridControl.h"
#include "records/RecordFiles.h"

#include <QStringBuilder>

namespace {
// Shared by every fax without details, rather than one copy each.
const QString kNoDetails = QStringLiteral("||");
} // namespace

void Form1::LoadFiles()
{
    using namespace Module1;
    // The old lists go first, so a reload never holds two lists of every fax at once.
    FileNames = QStringList {QString()};
    FileKeys = QStringList {QString()};
    FileCount = 0;
    m_list->setRows(2);
    for (int c = 0; c < 4; ++c)
        m_list->setTextMatrix(1, c, QString());

    QStringList names;
    FaxFiles::forEachFaxFile(RepositoryPath, [&names](const QString &name) {
        names.append(name);
        return true;
    });
    const int count = static_cast<int>(names.size());
    QStringList keys;
    keys.reserve(count);
    for (const QString &name : std::as_const(names)) {
        const QStringList fields = LoadRecord(name);
        const QString note = fields.value(0);
        const QString sender = fields.value(1);
        const QString recipient = fields.value(2);
        // Cells are passed one by one, so a TAB in a name or a note stays in its cell.
        m_list->AddItem({name, sender, recipient, note}, m_list->Rows());
        keys.append(fields.isEmpty() ? kNoDetails : QString(note % u'|' % sender % u'|' % recipient));
    }

    if (count > 0) {
        FileCount = count;
        FileNames = std::move(names);
        FileKeys = std::move(keys);
    }
    if (m_list->Rows() > 2)
        m_list->RemoveItem(1);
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
    // Nothing before the first load, and nothing while a new fax is being described: ticks keep
    // falling due under the modal dialog and must not start a second arrival.
    if (!m_loaded || m_arrivalOpen)
        return;
    const int count = CountFiles();
    if (count > Module1::FileCount) {
        m_arrivalOpen = true;
        Module1::NewFileName = GetNewFileName();
        {
            Form3 dialog(m_services, this);
            dialog.exec();
        }
        Module1::NewFileName.clear();
        m_arrivalOpen = false;
        LoadFiles();
    } else if (count < Module1::FileCount) {
        LoadFiles();
    }
}
