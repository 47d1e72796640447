#pragma once

#include "records/RecordMerge.h"
#include "records/Repository.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// One record file per fax in the database folder: the fax's file name with ".rsx" appended, holding
// the key string "note|sender|recipient".
namespace Module1 {

// The folders a record routine works in, as they stood when it was asked for. A save that runs off the
// window's thread takes them along, so it never reads the shared state while a list load changes it.
struct Places
{
    QString database;
    QString repository;
    std::optional<Repository::Identity> repositoryLoaded;
    // DatabasePath, RepositoryPath and RepositoryLoaded as they are now.
    static Places now();
};

// True for a plain file name: not empty, not "." or "..", no folder separator.
bool isPlainFileName(const QString &name);

// The record path of a fax under DatabasePath.
QString recordPath(const QString &name);
QString recordPath(const Places &places, const QString &name);

// The serialised property bag holding `keys`, and the "keys" value read back from one; a missing,
// empty, unparsable or foreign content has no "keys" and reads as "".
QByteArray recordContents(const QString &keys);
QString keysFromContents(const QByteArray &contents);

// Replaces the record of `name` with `keys`, then purges the records whose fax is gone. False when the
// name is not a plain file name, the write failed (the previous record is then intact) or the purge
// failed.
bool SaveRecord(const QString &name, const QString &keys);

// A save from a dialog while other desktops may save the same fax: see records/RecordMerge.h.
struct MergedSave
{
    enum Outcome { Saved, Conflict, Failed };
    Outcome outcome = Failed;
    // The record's three fields at the last look; `merge` says what was stored, or which fields both
    // sides changed.
    QStringList theirs;
    RecordMerge::Result merge;
};

// Stores, field by field, `mine` where it differs from `base` and otherwise the record as it is at the
// moment of saving; purges as SaveRecord does. Conflict, with nothing written, where the record changed
// a field since `base` that `mine` changed too, to another value.
MergedSave SaveRecordMerged(const QString &name, const QStringList &base, const QStringList &mine);
MergedSave SaveRecordMerged(
    const Places &places, const QString &name, const QStringList &base, const QStringList &mine);

// The listed fax other than `name` whose record is the very file that `name`'s record is: a database
// folder that folds letter case (exFAT, some SMB shares) gives Fattura.pdf and fattura.pdf one record.
// Empty when there is none.
QString SharedRecordOf(const QString &name, const QStringList &listed);
QString SharedRecordOf(const Places &places, const QString &name, const QStringList &listed);

// The record's three fields as it is now ("" each when missing or unreadable), without creating it.
QStringList PeekRecord(const QString &name);
QStringList PeekRecord(const Places &places, const QString &name);

// The fields of the record of `name`, split at every "|"; empty when the record is missing, empty or
// unreadable. A missing record is created empty, so every listed fax has a record file.
QStringList LoadRecord(const QString &name);
// The same, also telling when the record was last modified (nanoseconds since the epoch; 0 unknown).
QStringList LoadRecord(const QString &name, qint64 *modifiedNs);

// The record of `name` in the database folder `database`, read as LoadRecord reads it; nothing when it
// could not be read at all (a share that does not answer), which an empty record is not.
std::optional<QStringList> ReadRecordIn(const QString &database, const QString &name);

// Deletes the record files (names ending exactly in ".rsx") whose fax has left the repository folder.
// Nothing is deleted when the repository folder cannot be read, is not the folder the last list load
// walked (a share swapped for its mount point), or lists no fax at all. False when a deletion failed.
bool PurgeRecords();
bool PurgeRecords(const Places &places);

// Whole-file access; the file is closed before they return.
bool WriteFileContents(const QByteArray &contents, const QString &path);
QByteArray ReadFileContents(const QString &path, bool *ok = nullptr, qint64 *modifiedNs = nullptr);

} // namespace Module1
