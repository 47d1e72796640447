#pragma once

#include "records/KeyString.h"

#include <QStringList>

// The senders or recipients offered by the details dialogs, taken from the listed faxes.
namespace Suggestions {

// The non-empty values of `field` in `fileKeys`, in list order, repeats kept.
QStringList fromKeys(const QStringList &fileKeys, KeyString::Field field);

// Sorts without regard to letter case; items equal that way keep their order.
void sortIgnoringCase(QStringList &items);

// Shrinks each run of identical neighbours (letter case counting) to its first item.
void removeRepeats(QStringList &items);

} // namespace Suggestions
