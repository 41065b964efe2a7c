// Blanks around a setting's text: the loader and the screens remove them.
#pragma once

#include <string>

namespace tavo {

// Removes the trailing blanks (code 32); other characters stay.
void TrimTrailingBlanks(std::string& text);
// Removes the leading and the trailing blanks.
void TrimBlanks(std::string& text);

}  // namespace tavo
