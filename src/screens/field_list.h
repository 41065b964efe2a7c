// The column of fields that the category screen and the header and footer
// screens walk through.
#pragma once

#include "app/app.h"
#include "console/field.h"

namespace tavo {

// Edits slots firstSlot .. firstSlot + count - 1 in turn, the field of the
// i-th on row firstRow + i - 1 at column, with the rule's width and
// characters, in colour 14; each edit is kept with its trailing blanks
// removed. Up (Ctrl-E) goes back a field, with a beep on the first; F1 and F10
// leave with ChoiceKey set to that key; any other key that ends the edit goes
// on.
enum FieldListEnd : int {
    ListCompleted,  // the last field was left forwards
    ListLeft,       // F1 or F10 left it
};
FieldListEnd EditFieldList(App& app, int firstSlot, int count, int firstRow, int column, const EntryRule& rule);

}  // namespace tavo
