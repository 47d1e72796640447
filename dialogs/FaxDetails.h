#pragma once

#include <QString>
#include <QStringList>

// What the two details dialogs share: suggestions from the listed faxes and the key string they store.
namespace FaxDetails {

enum class Part { Sender = 1, Recipient = 2 };

// The non-empty senders or recipients of `fileKeys`, in list order, repeats kept.
QStringList suggestions(const QStringList &fileKeys, Part part);

// Sorts without regard to letter case; items equal that way keep their order.
void sortIgnoringCase(QStringList &items);

// Shrinks each run of identical neighbours (letter case counting) to its first item.
void removeRepeats(QStringList &items);

// note|sender|recipient, each field without any "|" of its own.
QString keyString(QString note, QString sender, QString recipient);

// Placements in twips of the new-fax dialog's controls that follow its size.
struct NewFaxLayout
{
    double frameLeft = 135;
    double frameWidth = 5055;
    double viewerLeft = 5280;
    double viewerWidth = 7335;
    double viewerHeight = 8535;
    double saveTop = 7650;
    double cancelTop = 7650;
};

// The new-fax dialog's resize rule for an outer size W × H in twips; an assignment that would make a
// width or height negative is skipped on its own.
void applyNewFaxResizeRule(NewFaxLayout &layout, double outerWidth, double outerHeight);

} // namespace FaxDetails
