#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// How desktops sharing the database folder learn of each other's saves without reloading the list:
// every save leaves a small notice in a hidden folder of the database folder, naming the fax and the
// desktop that saved it. Each desktop lists that folder at every tick, reads the notices it has not seen
// yet and reads again the records they name. Notices are deleted by whichever desktop finds them old
// by the share's own clock, so a desktop that has not looked for longer than that may have missed some.
namespace ChangeNotices {

// The notices folder's name inside the database folder.
inline const QByteArray kFolderName = QByteArrayLiteral(".changes");

// A new id for this running program: random, so that no two desktops share one and no clock is asked.
QByteArray newDesktopId();

// A notice file's name, `desktop` followed by a count of this program's notices, and the notice's text.
bool isNoticeName(QByteArrayView name);
QByteArray noticeText(const QByteArray &desktop, const QString &name);

// The desktop and the fax a notice's text names; false for anything this program would not write.
bool parseNotice(const QByteArray &text, QByteArray *desktop, QString *name);

// Leaves a notice that `desktop` has just saved the record of `name` in `database`. The notices folder
// is made when missing, never through a link standing in its place. False when no notice could be
// left; the save stands all the same.
bool write(const QString &database, const QString &name, const QByteArray &desktop);

// Makes the notices folder of `database` when it is missing, as a save would.
bool prepare(const QString &database);

// What a desktop keeps between two looks at the notices folder.
struct State
{
    // The notices already acted on (own ones, foreign or unreadable ones included).
    QSet<QByteArray> seen;
    // Notices listed once and left for the next look: where a share's client hands back a file's old
    // text for a moment after another client replaced it (SMB), the record is read a tick later.
    QSet<QByteArray> waiting;
    // When the desktop last knew of every save: its last whole listing of the notices folder, a look
    // at the folder's unchanged stamp, or a load of the whole list (clockNs; 0 never).
    qint64 lookedAtNs = 0;
    // When it last deleted old notices (clockNs; 0 never).
    qint64 prunedAtNs = 0;
};

struct Update
{
    QString name;
    QStringList fields; // the record as LoadRecord reads it
};

struct Look
{
    State state;
    // The records named by other desktops' notices, read again, one per fax.
    QList<Update> updates;
    // The folder had not been looked at for so long that notices may have been deleted unseen: every
    // record must be read again.
    bool missed = false;
    // Every notice was listed (or there is no notices folder): false after a failure or at a bound.
    bool complete = false;
    // Why the database folder could not be looked at (an errno value; 0 when it could).
    int error = 0;
};

// A clock that counts on while the machine sleeps and is never set back, in nanoseconds.
qint64 clockNs();

// Whether a desktop that last knew of every save at `lookedAtNs` may have missed notices by `nowNs`.
bool mayHaveMissed(qint64 lookedAtNs, qint64 nowNs);

// One look at the notices folder of `database` by `desktop`, at `nowNs`: lists it, reads the notices
// not seen before (a bounded number each time; the rest at the next look), ignores `desktop`'s own,
// reads again the record of each fax named for which `wanted` is true, and deletes notices gone old by
// the folder's clock. Everything is bounded: a folder of a million entries or a huge notice costs a
// bounded listing and reads nothing unbounded.
Look look(const QString &database, const QByteArray &desktop, const State &before, qint64 nowNs,
    const std::function<bool(const QString &)> &wanted);

} // namespace ChangeNotices

namespace Module1 {

// This running program's id in the notices its saves leave, made when the program starts. The main
// window takes it as its own when it loads, to know its own notices from other desktops'.
inline QByteArray DesktopId = ChangeNotices::newDesktopId();

} // namespace Module1
