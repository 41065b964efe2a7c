// Code page 437 as the console shows and takes it: every byte's glyph in
// UTF-16 (all of them lie in its first plane), from the console's own table.
#pragma once

#include <array>
#include <cstdint>

namespace tavo {

struct CodePage {
    std::array<wchar_t, 256> glyph{};
};

void LoadCodePage(CodePage& cp);
// The byte a typed character stands for; found is false where code page 437
// has none, and for the control glyphs, which are for display only.
void TypedByte(wchar_t ch, std::uint8_t& byte, bool& found);

}  // namespace tavo
