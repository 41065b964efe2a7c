// Pictures of the screen: the 25x80 cells drawn as SVG in the PC colours,
// each cell's code page 437 glyph as Unicode text in a monospace font.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace tavo {

// What a picture shows of the console: the cells, the border colour and
// the cursor.
struct Screen {
    std::array<std::uint16_t, kCells> Cells{};
    int Border = 0;
    int Row = 1;
    int Col = 1;
    CursorShape Shape{};
};

void TakeScreen(const Console& con, Screen& screen);
// The SVG document of the screen; title names it for readers of the file.
void RenderScreenSvg(const Screen& screen, const std::string& title, std::string& svg);

}  // namespace tavo
