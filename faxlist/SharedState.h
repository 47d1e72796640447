#pragma once

#include "records/Folders.h"

#include <QString>
#include <QStringList>

// The fax list's part of the program's shared state, held for the life of the process. The folders are
// in records/Folders.h; the selected grid row belongs to the main window (mainwindow/RowPainting.h).
namespace Module1 {

// Parallel lists of the fax names and key strings of the last load, in enumeration order; with no fax
// each holds one empty string.
inline QStringList FileNames {QString()};
inline QStringList FileKeys {QString()};
inline int FileCount = 0;

// False while the lists are the ones kept from an earlier start, shown before the records are read:
// what they say of a fax may be out of date.
inline bool RowsConfirmed = true;

// The fax handed to the new-fax dialog, "" at every other time.
inline QString NewFileName;

} // namespace Module1
