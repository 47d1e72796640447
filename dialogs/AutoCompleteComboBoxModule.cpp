/*
 * Completes the box's field from its sorted list as characters are typed. The text typed so far is
 * matched against the list, and the rest of the first match is left selected so that the next key
 * replaces it. Control codes handle Backspace and Enter without matching.
 */
#include "dialogs/AutoCompleteComboBoxModule.h"

#include "dialogs/AutoCompleteComboBox.h"
#include "widgets/KeyCodes.h"

namespace AutoCompleteComboBoxModule {

namespace {

void ShowDropDown(AutoCompleteComboBox &box)
{
    box.showDropDown();
}

} // namespace

int AutoCompleteKeyPress(AutoCompleteComboBox &box, int keyAscii)
{
    int result = 0;
    const int start = box.SelStart();
    const int length = box.SelLength();

    // Backspace with a selection cuts at the selection start, dropping the completed tail. Enter
    // returns 13, so the box passes it on. Any other control code is swallowed.
    if (keyAscii < 32) {
        box.setSelLength(0);
        if (keyAscii == 8) {
            QString text = box.Text();
            if (length != 0)
                text = text.left(start);
            else if (!text.isEmpty())
                text.chop(1);
            box.setText(text);
            box.setSelStart(static_cast<int>(box.Text().size()));
        } else if (keyAscii == 13) {
            box.setSelStart(static_cast<int>(box.Text().size()));
            result = 13;
        }
        return result;
    }

    // The typed text is rebuilt from the field: a key lands at the end, or replaces everything from
    // the selection start on.
    const QString typed
        = (length != 0 ? box.Text().left(start) : box.Text()) + KeyCodes::characterText(keyAscii);
    ShowDropDown(box);
    if (box.selectString(typed) < 0) {
        box.setText(typed);
        box.setSelLength(0);
        box.setSelStart(static_cast<int>(box.Text().size()));
    } else {
        // For example, with "Rossi" in the list, typing "ro" puts "Rossi" in the field with the
        // cursor at 2 and "ssi" selected.
        box.setSelStart(static_cast<int>(typed.size()));
        box.setSelLength(static_cast<int>(box.Text().size()) - box.SelStart());
    }
    return result;
}

} // namespace AutoCompleteComboBoxModule
