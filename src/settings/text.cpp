/*
 * Cuts blanks off a text in place; a text that is empty or all blanks ends up empty, without
 * failing.
 */
#include "settings/text.h"

namespace tavo {

void TrimTrailingBlanks(std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
}

void TrimBlanks(std::string& text) {
    TrimTrailingBlanks(text);
    const std::size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
}

}  // namespace tavo
