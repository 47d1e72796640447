#pragma once

#include "widgets/Platform.h"

#include <QStringList>

class AutoCompleteComboBox;
class QTextEdit;
class QWidget;

// "Salva" of either details dialog: stores what the user changed, keeps what other desktops saved
// meanwhile, asks where both changed one field, and says when the record could not be written.
namespace DetailsSave {

enum class Outcome {
    Saved,
    Failed, // "Errore in scrittura sul Db!" was shown; the dialog keeps what was typed
    BackToEditing, // the user looked at another desktop's values and went back to the fields
};

// `base` is what the dialog's fields started from and `mine` what they hold now (key-string order,
// each without "|"). After a question both are brought up to date: `base` becomes the record as the
// other desktop left it and `mine` what the user now has (their pick where asked, the other desktop's
// value where only it changed a field), so the dialog shows `mine` and a later "Salva" starts again.
Outcome save(QWidget *dialog, const Services &services, const QString &name, QStringList &base, QStringList &mine);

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

private:
    AutoCompleteComboBox *m_sender;
    AutoCompleteComboBox *m_recipient;
    QTextEdit *m_note;
    // The note as last put in, and as the editor showed it then.
    QString m_originalNote;
    QString m_originalShown;
};

} // namespace DetailsSave
