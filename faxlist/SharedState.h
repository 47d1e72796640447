#pragma once

#include <QString>
#include <QStringList>

// The program's shared state, held for the life of the process.
namespace Module1 {

// Folders set once by start-up; each ends in the native separator, so a file name is appended directly.
inline QString DatabasePath;
inline QString RepositoryPath;

// Parallel lists of the fax names and key strings of the last load, in enumeration order; with no fax
// each holds one empty string.
inline QStringList FileNames {QString()};
inline QStringList FileKeys {QString()};
inline int FileCount = 0;

// The fax handed to the new-fax dialog, "" at every other time.
inline QString NewFileName;

// The grid row painted as selected, -1 for none.
inline int SelectedRow = -1;

} // namespace Module1
