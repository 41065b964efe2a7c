// A frame as plain text for people: its characters, and its attributes as
// letters of a legend, for test failures and the pictures.
#pragma once

#include <string>

#include "console/frame.h"

namespace tavo {

// The 25 rows of text, each ended by '\n', trailing blanks kept.
std::string DumpText(const Frame& frame);

// The attribute layer: 25 rows of 80 letters, each '\n'-ended, one letter a
// cell. legend pairs letters with attributes ("w17y1E": w is 0x17, y 0x1E);
// an attribute the legend lacks shows as '?'. An empty legend writes each
// attribute as two hex digits instead (160 a row).
std::string DumpAttributes(const Frame& frame, const std::string& legend);

}  // namespace tavo
