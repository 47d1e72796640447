#include "dialogs/DetailsSave.h"

#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/ConflictDialog.h"
#include "dialogs/NoteText.h"
#include "faxlist/OwnThread.h"
#include "faxlist/SharedState.h"
#include "files/FileName.h"
#include "records/KeyString.h"
#include "records/RecordFiles.h"
#include "widgets/Controls.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

namespace DetailsSave {

Waiting::Waiting(QWidget *dialog, QList<QWidget *> controls, QLabel *notice)
    : QObject(dialog), m_dialog(dialog), m_notice(notice)
{
    for (QWidget *control : controls)
        m_controls.append(control);
    m_notice->hide();
    m_patience.setSingleShot(true);
    m_patience.setInterval(kPatienceMs);
    connect(&m_patience, &QTimer::timeout, this, [this] {
        m_notice->setText(QStringLiteral("La cartella del database %1 non risponde: si attende che risponda.")
                              .arg(FileName::display(Module1::DatabasePath)));
        m_notice->setToolTip(m_notice->text());
        m_notice->show();
        m_notice->raise();
    });
    dialog->installEventFilter(this);
}

Waiting::~Waiting() = default;

bool Waiting::eventFilter(QObject *watched, QEvent *event)
{
    // The close box waits for the save: closing now would leave its outcome (written, refused, or a
    // question) with no one to see it.
    if (watched == m_dialog && event->type() == QEvent::Close && isLocked()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Waiting::lock()
{
    if (m_locks++ == 0) {
        m_focus = QApplication::focusWidget();
        m_wereEnabled.clear();
        for (const QPointer<QWidget> &control : std::as_const(m_controls)) {
            m_wereEnabled.append(control && control->isEnabled());
            if (control)
                control->setEnabled(false);
        }
    }
    startNotice();
}

void Waiting::unlock()
{
    stopNotice();
    if (--m_locks > 0)
        return;
    for (qsizetype i = 0; i < m_controls.size(); ++i) {
        if (m_controls.at(i) && m_wereEnabled.value(i))
            m_controls.at(i)->setEnabled(true);
    }
    if (m_focus && m_focus->isEnabled() && m_focus->window() == m_dialog)
        m_focus->setFocus();
}

void Waiting::startNotice()
{
    if (m_notices++ == 0)
        m_patience.start();
}

void Waiting::stopNotice()
{
    if (--m_notices > 0)
        return;
    m_patience.stop();
    m_notice->hide();
}

QLabel *noticeLine(QWidget *dialog)
{
    QLabel *notice = Controls::label(dialog, QStringLiteral("busy_notice"), QString(), 9);
    notice->setAccessibleName(QStringLiteral("Avviso"));
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    notice->setAutoFillBackground(true);
    QPalette colours = notice->palette();
    colours.setColor(QPalette::WindowText, QColor(0xA0, 0x00, 0x00));
    notice->setPalette(colours);
    notice->hide();
    return notice;
}

namespace {

// The list in memory takes what was stored at once: the list is read again in the background, and an
// edit started before that is in must start from this save, not from what the record held before it.
void remember(const QString &name, const QStringList &stored)
{
    const qsizetype at = Module1::FileNames.indexOf(name);
    if (at >= 0 && at < Module1::FileKeys.size())
        Module1::FileKeys[at] = KeyString::normalised(stored);
}

// One trip to the database folder for "Salva".
struct Attempt
{
    // A listed fax whose record is the very file this one's is.
    QString sharedWith;
    Module1::MergedSave save;
};

} // namespace

Outcome save(QWidget *dialog, Waiting &waiting, const Services &services, const QString &name,
    QStringList &base, QStringList &mine)
{
    const Module1::Places places = Module1::Places::now();
    // Only the first trip looks for a fax that shares the record: the list does not change meanwhile.
    QStringList listed = Module1::FileNames;
    for (;;) {
        const Attempt attempt = waiting.wait(onOwnThread([places, name, listed, base, mine] {
            Attempt trip;
            if (!listed.isEmpty())
                trip.sharedWith = Module1::SharedRecordOf(places, name, listed);
            if (trip.sharedWith.isEmpty())
                trip.save = Module1::SaveRecordMerged(places, name, base, mine);
            return trip;
        }));
        listed.clear();
        // Saving would write over the other fax's details.
        if (!attempt.sharedWith.isEmpty()) {
            services.messages->critical(dialog, QStringLiteral("Errore Grave!"),
                QStringLiteral("I fax \"%1\" e \"%2\" avrebbero la stessa scheda nel Db, che non distingue le "
                               "maiuscole dalle minuscole: rinominare uno dei due.")
                    .arg(FileName::display(name), FileName::display(attempt.sharedWith)));
            return Outcome::Failed;
        }
        const Module1::MergedSave &result = attempt.save;
        switch (result.outcome) {
        case Module1::MergedSave::Saved:
            remember(name, result.merge.merged);
            return Outcome::Saved;
        case Module1::MergedSave::Failed:
            services.messages->critical(
                dialog, QStringLiteral("Errore Grave!"), QStringLiteral("Errore in scrittura sul Db!"));
            return Outcome::Failed;
        case Module1::MergedSave::Conflict:
            break;
        }
        ConflictDialog question(result.merge.merged, result.theirs, result.merge.conflicts, dialog);
        const bool saveNow = question.exec() == QDialog::Accepted;
        mine = question.chosen();
        base = result.theirs;
        if (!saveNow)
            return Outcome::BackToEditing;
    }
}

Fields::Fields(AutoCompleteComboBox *sender, AutoCompleteComboBox *recipient, QTextEdit *note)
    : m_sender(sender), m_recipient(recipient), m_note(note), m_originalShown(note->document()->toRawText())
{
}

void Fields::show(const QStringList &fields)
{
    const QStringList now = current();
    if (fields.value(KeyString::Note) != now.value(KeyString::Note)) {
        m_originalNote = fields.value(KeyString::Note);
        m_note->setPlainText(m_originalNote);
        m_originalShown = m_note->document()->toRawText();
    }
    // A field that already holds its text is left alone, with its cursor where the user has it.
    if (fields.value(KeyString::Sender) != now.value(KeyString::Sender))
        m_sender->setText(fields.value(KeyString::Sender));
    if (fields.value(KeyString::Recipient) != now.value(KeyString::Recipient))
        m_recipient->setText(fields.value(KeyString::Recipient));
}

QStringList Fields::takeRecord(const QStringList &shown, const QStringList &record)
{
    QStringList fields = current();
    QStringList base = RecordMerge::threeFields(shown);
    for (int field = 0; field < 3; ++field) {
        if (fields.value(field) == base.value(field)) {
            fields[field] = record.value(field);
            base[field] = record.value(field);
        }
    }
    show(fields);
    return base;
}

QStringList Fields::current() const
{
    // The note changes only where it was edited.
    const QString note = NoteText::edited(m_originalNote, m_originalShown, m_note->document()->toRawText());
    return KeyString::split(KeyString::join(note, m_sender->Text(), m_recipient->Text()));
}

} // namespace DetailsSave
