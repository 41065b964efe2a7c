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
// value its screen stores. Store leaves that value in entry; accepted is false
// where the screen refuses the entry (it beeps and asks again). The screens
// and the command line share these, so a value is judged one way.
struct EntryRule {
    int Width;
    int Allowed;
    void (*Store)(std::string& entry, bool& accepted);
};

// Edits value in a field of width cells at (row, column), shown in colour
// with a dash in every empty cell. status receives StatusEnter, StatusEsc, or
// StatusOfScan of the extended key that ended the edit.
void EditField(Console& con, std::string& value, int width, int row, int column, int allowed, int mustFill, int colour,
               std::int16_t& status);

// Where a setting's entry field lies on its screen, and the colour of its text.
struct FieldPlace {
    int Row;
    int Column;
    int Colour;
};
// Edits value in the field of rule at place, as the setting screens do
// (nothing must be filled); the key that ended the edit is in con.KeyStatus.
void EditEntry(Console& con, std::string& value, const EntryRule& rule, const FieldPlace& place);

}  // namespace tavo
