// The six-line entry screen shared by the header and the footer lines.
#pragma once

#include <string>

#include "app/app.h"

namespace tavo {

// Edits slots firstSlot .. firstSlot + 5 under the given title; left with F1
// or F10 (ChoiceKey set to that key) or by leaving the last line.
void EditTextLines(App& app, const std::string& title, int firstSlot);

}  // namespace tavo
