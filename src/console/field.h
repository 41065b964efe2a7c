// The text entry field and its line editor.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace tavo {

// Character classes for the allowed mask.
enum CharClass : int {
    ClassLetters = 1,
    ClassDigits = 2,
    ClassOther = 4,
    ClassHigh = 16,
    ClassSpace = 32,
    ClassAll = -1,
};

// Whether a field with this allowed mask takes the character c as typed
// (only the mask's low byte counts).
bool FieldAdmits(int allowed, std::uint8_t c);

// A setting's entry field and the rule that turns its typed text into the
// value its screen stores. Store leaves that value in entry and returns false
// where the screen refuses the entry (it beeps and asks again). The screens
// and the command line share these, so a value is judged one way.
struct EntryRule {
    int Width;
    int Allowed;
    bool (*Store)(std::string& entry);
};

// What an edit of a field gives: the edited text, and StatusEnter, StatusEsc
// or StatusOfScan of the extended key that ended it.
struct FieldEdit {
    std::string Value;
    std::int16_t Status;
};
// Edits value in a field of width cells at (row, column), shown in colour
// with a dash in every empty cell.
[[nodiscard]] FieldEdit EditField(Console& con, const std::string& value, int width, int row, int column, int allowed,
                                  int mustFill, int colour);

// Where a setting's entry field lies on its screen, and the colour of its text.
struct FieldPlace {
    int Row;
    int Column;
    int Colour;
};
// Edits value in the field of rule at place, as the setting screens do
// (nothing must be filled), and gives the edited text; the key that ended
// the edit is in con.KeyStatus, where the screen reads it.
[[nodiscard]] std::string EditEntry(Console& con, const std::string& value, const EntryRule& rule,
                                    const FieldPlace& place);

}  // namespace tavo
