#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Building the fax list from the repository folder and the records, and the arrival watcher's decision.
namespace FaxList {

// The names and key strings of one load, in enumeration order.
struct Lists
{
    QStringList names;
    QStringList keys;
    // A fax-named symbolic link was listed (see FolderStamp::Walk).
    bool linksSeen = false;
};

// Called once per fax, in enumeration order, with its name and its record's fields as read (possibly
// none, possibly more than three).
using RowVisitor = std::function<void(const QString &name, const QStringList &fields)>;

// Lists the fax files of RepositoryPath and reads the record of each, handing every fax to `row` as it
// is read, so the caller fills its rows without a second copy of the list. Each key string is
// normalised to three fields.
Lists load(const RowVisitor &row);

// Sets FileNames, FileKeys and FileCount from one load: with no fax, one empty element each and 0.
void publish(Lists lists);

// A row of a fax that another desktop has just saved. All in key-string order: `shown` what the row's
// cells hold, `loaded` what the list last read for the fax, `saved` its record now; `typing` the field
// whose cell the user is typing in, or -1. A cell that holds typing not stored yet, or is being typed
// in, keeps its text, and that field of what counts as read stays as it was, so that a later "Salva"
// still weighs the user's change against the record the user saw; every other cell and field takes the
// saved value.
struct RowUpdate
{
    QStringList shown;
    QStringList loaded;
};
RowUpdate rowAfterSave(
    const QStringList &shown, const QStringList &loaded, const QStringList &saved, int typing);

enum class TickAction { Nothing, Reload, Arrival };

// One tick: nothing before the first load or while the new-fax dialog is open (a second arrival
// must not start under it); an arrival when the folder holds more faxes than the last load listed, a
// reload when it holds fewer.
TickAction tickAction(int count, int fileCount, bool dialogOpen, bool loaded);

} // namespace FaxList
