#pragma once

#include "faxlist/FaxList.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The rows of the last load, kept by each desktop in its own cache, so that a start shows the list at
// once while every record is read again behind it. Never a file that several desktops write: each
// user's cache is theirs alone. What a snapshot holds is only shown until the records are read.
namespace Snapshot {

// The file for these two folders in `cacheFolder`: one per pair of folders.
QString filePath(const QString &cacheFolder, const QString &repository, const QString &database);

// The file's contents for one load's names and key strings.
QByteArray encode(const QString &repository, const QString &database, const FaxList::Lists &lists);

// The lists a file holds, when it is whole, was written for these two folders and names only faxes;
// anything else (cut short, changed, another program's, another pair of folders) reads as nothing.
std::optional<FaxList::Lists> decode(
    const QByteArray &bytes, const QString &repository, const QString &database);

// Writes and reads the file; the folder is created when missing. Reading never takes more than a
// bounded number of bytes.
bool save(const QString &path, const QString &repository, const QString &database,
    const FaxList::Lists &lists);
std::optional<FaxList::Lists> load(const QString &path, const QString &repository, const QString &database);

} // namespace Snapshot
