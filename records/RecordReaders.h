#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Reading the records of a whole list. Each record is a small file of its own, and on a network share
// every read waits a round trip: several readers keep many requests in flight.
namespace RecordReaders {

// Called on the calling thread with each name's index and its record's fields, in the order of the
// names, as LoadRecord reads them.
using Visitor = std::function<void(qsizetype index, const QStringList &fields)>;

// Reads the record of every name as LoadRecord does (a missing one is left behind empty). The readers
// never run further ahead of the visitor than a bounded window, so memory stays that of a few
// thousand records whatever the list's length.
void readAll(const QStringList &names, const Visitor &visit);

} // namespace RecordReaders
