#pragma once

#include "demo/SamplePdf.h"
#include "faxlist/SharedState.h"
#include "mainwindow/RowPainting.h"
#include "records/Repository.h"
#include "support/TestSupport.h"
#include "widgets/Platform.h"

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
    Module1::FileNames = QStringList {QString()};
    Module1::FileKeys = QStringList {QString()};
    Module1::FileCount = 0;
    Module1::NewFileName.clear();
    Module1::SelectedRow = -1;
    Module1::RepositoryLoaded.reset();
    Module1::RowsConfirmed = true;
}

} // namespace TestSupport

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace TestSupport {

// Runs `run`, which may open modal dialogs of type D; each one is handed once to `drive`, which must
// close it, or rejected when no driver is given. Returns how many such dialogs opened.
template<typename D>
int withModalDialogs(const std::function<void()> &run, const std::function<void(D *)> &drive = {})
{
    int opened = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        if (!dialog || dialog->property("driven").toBool())
            return;
        dialog->setProperty("driven", true);
        ++opened;
        if (drive)
            drive(dialog);
        // A driver stopped by a failed check must not leave exec() waiting.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    run();
    return opened;
}

// Gives `widget` the keyboard focus and waits until it has it: on a busy machine a window just shown
// may not be active yet, and keys sent before then reach nothing.
[[nodiscard]] inline bool focusOn(QWidget *widget)
{
    QWidget *window = widget->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([widget] { return widget->hasFocus() && QApplication::focusWidget(); });
}

} // namespace TestSupport

#include "mainwindow/Form1.h"

#include <QTemporaryDir>

#include <filesystem>

namespace TestSupport {

// A program folder whose conf.ini names a database folder inside it and a repository folder of its own.
struct ProgramFolder
{
    QTemporaryDir program;
    QTemporaryDir repository;

    ProgramFolder() = default;
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;
    // QDir cannot remove a name that is not UTF-8: the folders go byte for byte first.
    ~ProgramFolder()
    {
        std::error_code error;
        for (const QTemporaryDir *dir : {&program, &repository})
            std::filesystem::remove_all(QFile::encodeName(dir->path()).toStdString(), error);
    }

    QString database() const { return program.filePath(QStringLiteral("db")); }
    QString fax(const QString &name) const { return repository.filePath(name); }
    bool addFax(const QString &name, const QByteArray &bytes) const { return writeFile(fax(name), bytes); }

    bool writeSettings() const
    {
        return writeFile(program.filePath(QStringLiteral("conf.ini")),
            "[Default]\r\npath_database=" + database().toUtf8()
                + "\r\npath_repository=" + repository.path().toUtf8() + "\r\n");
    }

    // The main window started on this folder as the program starts it, with its timer stopped: the
    // tests call ticks one at a time. Null when start-up failed.
    std::unique_ptr<Form1> startMainWindow(const Services &services) const
    {
        resetSharedState();
        if (!writeSettings())
            return nullptr;
        auto form = std::make_unique<Form1>(services, program.path());
        if (!form->Load())
            return nullptr;
        form->Timer1()->stop();
        return form;
    }
};

} // namespace TestSupport
