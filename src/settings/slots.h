// Everything the program knows about each of the kSlots settings, one row a slot:
// the screens, the command line, the check, the report and the completion
// take a setting's name, default, kind and entry rule from here alone.
#pragma once

#include <string>

#include "console/field.h"

namespace tavo {

// How a setting's value is given.
enum SlotKind : int {
    TypedSlot,    // typed into an entry field, under its rule
    TruthSlot,    // "TRUE" or "FALSE", chosen by a letter on its screen
    HeadingSlot,  // one of the three heading characters, set together by a style letter
};

struct SlotRow {
    int Slot;             // its number, 1 to kSlots: the row's place in the table
    const char* Name;     // as scripts call it, "SalesCategory1" ... "FooterLine6"
    const char* Default;  // what ApplyDefaults stores
    SlotKind Kind;
    const char* Label;  // its line's start in the settings report
    // For a typed slot, its field's width and mask and the Store that turns
    // the typed text into the value its screen keeps; empty for the others.
    EntryRule Entry;
    const char* Words;  // the rule as a refusal states it
};

// The row of slot n, n from 1 to kSlots.
const SlotRow& SlotRowOf(int n);
// The rule of typed slot n's entry field.
const EntryRule& EntryOf(int n);

}  // namespace tavo
