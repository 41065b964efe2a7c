// One frame: what the console wants shown at one moment (the cells, the
// cursor and the border), as the devices, the tests and the screen pictures
// all take it.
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

// What the console holds now, as one frame.
[[nodiscard]] Frame TakeFrame(const Console& con);

}  // namespace tavo
