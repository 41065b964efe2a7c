// One frame: what the console wants shown at one moment (the cells, the
// cursor and the border), as the terminal writer, the tests and the screen
// pictures all take it, with plain-text readings of it for people.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace tavo {

struct Frame {
    // Row after row: low byte the CP437 character, high byte the attribute.
    std::array<std::uint16_t, kCells> cells{};
    // The cursor, 1-based, always on the screen: after a write past the last
    // cell it stands on that cell, as the hardware cursor would.
    int row = 1;
    int col = 1;
    CursorShape shape{};
    int border = 0;
};

void TakeFrame(const Console& con, Frame& frame);

// The CP437 bytes of length cells from row, col on (cut at the last cell).
void FrameText(const Frame& frame, int row, int col, int length, std::string& text);
void FrameAttribute(const Frame& frame, int row, int col, std::uint8_t& attribute);

// The 25 rows of text, each ended by '\n', trailing blanks kept.
void DumpText(const Frame& frame, std::string& text);

// The attribute layer: 25 rows of 80 letters, each '\n'-ended, one letter a
// cell. legend pairs letters with attributes ("w17y1E": w is 0x17, y 0x1E);
// an attribute the legend lacks shows as '?'. An empty legend writes each
// attribute as two hex digits instead (160 a row).
void DumpAttributes(const Frame& frame, const std::string& legend, std::string& layer);

}  // namespace tavo
