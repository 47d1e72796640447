#pragma once

#include <QList>
#include <QStringList>

// Two desktops may change one fax's details at the same time. A save keeps, field by field, what the
// user changed since the dialog opened and otherwise what the record holds now; only where both sides
// changed a field, to different values, is there a question for the user.
namespace RecordMerge {

// The three fields in key-string order (note, sender, recipient), each "" when missing.
using Fields = QStringList;

struct Result
{
    Fields merged; // what to store; where a field is in conflict it holds the user's value
    QList<int> conflicts; // the fields both sides changed differently, in key-string order
};

// `base` is what the user started from, `mine` what the dialog holds now, `theirs` the record now.
Result merge(const Fields &base, const Fields &mine, const Fields &theirs);

// Exactly three fields: missing ones "", any beyond the third dropped.
Fields threeFields(const QStringList &fields);

} // namespace RecordMerge
