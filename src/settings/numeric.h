// The number a setting's text stands for, used where a screen checks a range.
#pragma once

#include <string>

namespace tavo {

// The longest leading part of text that reads as a decimal number (optional
// sign, digits, at most one point) counts; a text without one is worth 0.
// Independent of the locale; no exponents, no hex, no inf or nan.
[[nodiscard]] double NumericValue(const std::string& text);

}  // namespace tavo
