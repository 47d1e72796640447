#include "dialogs/NoteText.h"

#include <QList>

namespace NoteText {

namespace {

constexpr char16_t kParagraph = 0x2029;

bool breaksParagraph(char16_t c)
{
    // U+FDD0 and U+FDD1 mark frames inside the editor's document and end a paragraph there too.
    return c == u'\r' || c == u'\n' || c == kParagraph || c == 0xFDD0 || c == 0xFDD1;
}

// The editor's form of `note`, and where in the note each of its characters starts.
QString shown(const QString &note, QList<qsizetype> *starts)
{
    QString text;
    text.reserve(note.size());
    for (qsizetype i = 0; i < note.size();) {
        if (starts)
            starts->append(i);
        const char16_t c = note.at(i).unicode();
        if (c == u'\r' && i + 1 < note.size() && note.at(i + 1) == u'\n') {
            text.append(QChar(kParagraph));
            i += 2;
            continue;
        }
        text.append(breaksParagraph(c) ? QChar(kParagraph) : QChar(c));
        ++i;
    }
    if (starts)
        starts->append(note.size());
    return text;
}

QString asNote(QString text)
{
    return text.replace(QChar(kParagraph), QChar(u'\n'));
}

} // namespace

QString shownForm(const QString &note)
{
    return shown(note, nullptr);
}

QString edited(const QString &original, const QString &shownBefore, const QString &shownNow)
{
    if (shownNow == shownBefore)
        return original;
    QList<qsizetype> starts;
    // An editor that changed the note in a way not foreseen here: its text is all there is.
    if (shown(original, &starts) != shownBefore)
        return asNote(shownNow);

    const qsizetype before = shownBefore.size();
    const qsizetype now = shownNow.size();
    qsizetype prefix = 0;
    while (prefix < before && prefix < now && shownBefore.at(prefix) == shownNow.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before - prefix && suffix < now - prefix
        && shownBefore.at(before - 1 - suffix) == shownNow.at(now - 1 - suffix))
        ++suffix;
    return original.left(starts.at(prefix)) + asNote(shownNow.mid(prefix, now - prefix - suffix))
        + original.mid(starts.at(before - suffix));
}

} // namespace NoteText
