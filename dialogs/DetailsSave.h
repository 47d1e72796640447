#pragma once

#include "widgets/OffThread.h"
#include "widgets/Platform.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class AutoCompleteComboBox;
class QLabel;
class QTextEdit;
class QWidget;

// "Salva" of either details dialog: stores what the user changed, keeps what other desktops saved
// meanwhile, asks where both changed one field, and says when the record could not be written.
namespace DetailsSave {

// A details dialog while a record of it is read or written off the window's thread: the dialog keeps
// painting, its controls are locked and it cannot be closed, so a save is neither pressed twice nor
// left behind unseen; once the database folder has kept it waiting a while, a line says so.
class Waiting final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Waiting)

public:
    // `controls` are locked while a wait lasts; `notice` is the line, hidden until it is needed.
    Waiting(QWidget *dialog, QList<QWidget *> controls, QLabel *notice);
    ~Waiting() override;

    // The result of `future`, waited for with the dialog locked.
    template<typename Result> Result wait(const QFuture<Result> &future)
    {
        if (future.isFinished())
            return future.result();
        lock();
        const Result result = OffThread::wait(future);
        unlock();
        return result;
    }

    // Shows the line, should `future` keep the dialog waiting, until it has finished; nothing is locked.
    template<typename Result> void sayWhileSlow(const QFuture<Result> &future)
    {
        if (future.isFinished())
            return;
        startNotice();
        auto *watcher = new QFutureWatcher<Result>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            stopNotice();
            watcher->deleteLater();
        });
        watcher->setFuture(future);
    }

    bool isLocked() const { return m_locks > 0; }

    // How long the folder may keep the dialog waiting before the line appears.
    static constexpr int kPatienceMs = 2000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lock();
    void unlock();
    void startNotice();
    void stopNotice();

    QWidget *m_dialog;
    QList<QPointer<QWidget>> m_controls;
    QList<bool> m_wereEnabled;
    QPointer<QWidget> m_focus;
    QLabel *m_notice;
    QTimer m_patience;
    int m_locks = 0;
    int m_notices = 0;
};

enum class Outcome {
    Saved,
    Failed, // "Errore in scrittura sul Db!" was shown; the dialog keeps what was typed
    BackToEditing, // the user looked at another desktop's values and went back to the fields
};

// `base` is what the dialog's fields started from and `mine` what they hold now (key-string order,
// each without "|"). After a question both are brought up to date: `base` becomes the record as the
// other desktop left it and `mine` what the user now has (their pick where asked, the other desktop's
// value where only it changed a field), so the dialog shows `mine` and a later "Salva" starts again.
// The record is read and written off the window's thread while `waiting` holds the dialog.
Outcome save(QWidget *dialog, Waiting &waiting, const Services &services, const QString &name,
    QStringList &base, QStringList &mine);

// The line under a details dialog's fields that says the database folder is not answering.
QLabel *noticeLine(QWidget *dialog);

// The three fields of a details dialog as one record's worth of text.
class Fields
{
public:
    Fields(AutoCompleteComboBox *sender, AutoCompleteComboBox *recipient, QTextEdit *note);

    // Fills the fields. The note is put in only where it differs from what the editor holds, since
    // the editor's own line breaks are not the note's.
    void show(const QStringList &fields);
    // What the fields hold, in key-string order, each without "|".
    QStringList current() const;
    // A record read after the fields were first shown with `shown`: each field still showing that
    // takes the record's value, and one the user has typed into keeps it. Returns what the user's view
    // of each field began from: the record's value where it was filled in, `shown` where it was not, so
    // that a record that differs there is asked about rather than written over.
    QStringList takeRecord(const QStringList &shown, const QStringList &record);

private:
    AutoCompleteComboBox *m_sender;
    AutoCompleteComboBox *m_recipient;
    QTextEdit *m_note;
    // The note as last put in, and as the editor showed it then.
    QString m_originalNote;
    QString m_originalShown;
};

} // namespace DetailsSave
