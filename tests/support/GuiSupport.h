#pragma once

#include "faxlist/SharedState.h"
#include "mainwindow/Platform.h"

#include <QStringList>

namespace TestSupport {

// Records message boxes instead of showing them.
class RecordingMessages final : public MessageBoxes
{
public:
    void critical(QWidget *, const QString &title, const QString &text) override
    {
        shown.append(title + u'|' + text);
    }
    QStringList shown;
};

// Records the files handed to the desktop instead of opening them.
class RecordingOpener final : public DesktopOpener
{
public:
    void open(const QString &path) override { opened.append(path); }
    QStringList opened;
};

// Puts the shared state back to what a new process starts with.
inline void resetSharedState()
{
    Module1::DatabasePath.clear();
    Module1::RepositoryPath.clear();
    Module1::FileNames = QStringList{QString()};
    Module1::FileKeys = QStringList{QString()};
    Module1::FileCount = 0;
    Module1::NewFileName.clear();
    Module1::SelectedRow = -1;
}

} // namespace TestSupport
