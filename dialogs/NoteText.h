#pragma once

#include <QString>

// A note edited in a text editor. The editor turns every line break (CR LF, CR, LF, U+2029) into one
// paragraph break of its own, so the text it holds is not the note that was put in. What the user
// left alone is taken from the original; only what changed comes from the editor.
namespace NoteText {

// The editor's raw text (its paragraph breaks as U+2029) for a note put in with setPlainText().
QString shownForm(const QString &note);

// The note after editing: `shownBefore` is the editor's raw text right after `original` was put in,
// `shownNow` its raw text now. Unchanged text keeps the original's characters; the changed middle
// is taken from the editor, with each paragraph break as LF.
QString edited(const QString &original, const QString &shownBefore, const QString &shownNow);

} // namespace NoteText
