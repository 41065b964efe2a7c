// Pictures of the screen: the 25x80 cells drawn as SVG in the PC colours,
// each cell's code page 437 glyph as Unicode text in a monospace font.
#pragma once

#include <string>

#include "console/frame.h"

namespace tavo {

// The SVG document of the screen; title names it for readers of the file.
void RenderScreenSvg(const Frame& frame, const std::string& title, std::string& svg);

}  // namespace tavo
