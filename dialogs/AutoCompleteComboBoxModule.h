#pragma once

class AutoCompleteComboBox;

namespace AutoCompleteComboBoxModule {

// Completes the field from the list as the user types. Takes the character code of the key and returns
// the code the box is to process: the key itself to let it through, 0 to swallow it.
int AutoCompleteKeyPress(AutoCompleteComboBox &box, int keyAscii);

} // namespace AutoCompleteComboBoxModule
