#pragma once

#include <QString>
#include <QStringList>

// The text a record stores: note, "|", sender, "|", recipient.
namespace KeyString {

enum Field { Note = 0, Sender = 1, Recipient = 2 };

// The key string of three fields, each without any "|" of its own.
QString join(QString note, QString sender, QString recipient);

// Every field, split at each "|"; "" has no field at all.
QStringList split(const QString &keys);

// Field `n` alone, cut out without splitting the rest; "" when the key string has no such field.
QString field(const QString &keys, int n);

// The three fields as read, each "" when missing and anything after the third dropped, joined again.
QString normalised(const QStringList &fields);

} // namespace KeyString
