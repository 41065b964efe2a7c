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

// Edits value in a field of width cells at (row, column), shown in colour
// with a dash in every empty cell. status receives StatusEnter, StatusEsc, or
// StatusOfScan of the extended key that ended the edit.
void EditField(Console& con, std::string& value, int width, int row, int column, int allowed, int mustFill, int colour,
               std::int16_t& status);

}  // namespace tavo
