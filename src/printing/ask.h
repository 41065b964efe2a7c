// The question that the paper and envelope screens ask until its answer is
// accepted.
#pragma once

#include <span>
#include <string>

#include "console/field.h"
#include "console/toolkit.h"

namespace tavo {

// Draws the prompt lines in promptColour, then an empty field of the rule's
// width at (row, column) in colour 15, again and again until the rule accepts
// the entry, beeping at each refusal. Whichever key ends the field, the entry
// counts. Gives the accepted text as the rule left it.
[[nodiscard]] std::string AskUntilAccepted(Console& con, std::span<const ScreenLine> prompt, int promptColour, int row,
                                           int column, const EntryRule& rule);

}  // namespace tavo
