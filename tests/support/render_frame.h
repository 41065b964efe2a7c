// A whole frame in the terminal writer's bytes at once, as the writer's
// tests compare them; the terminal itself sends frames in parts.
#pragma once

#include <string>

#include "platform/writer.h"

namespace tavo {

// Appends to out the bytes that bring the terminal from what it shows to frame.
void RenderFrame(Writer& w, const Frame& frame, std::string& out);

}  // namespace tavo
