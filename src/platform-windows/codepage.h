// Code page 437 as the console shows and takes it: every byte's glyph in
// UTF-16, the control glyphs included, and typed characters back to bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tavo {

struct CodePage {
    std::array<wchar_t, 256> glyph{};
    // (character, byte) for the bytes a setting may hold, sorted by character.
    std::vector<std::pair<wchar_t, std::uint8_t>> typed;
};

// Fills the table from Windows' own code page 437 with its glyph characters.
void LoadCodePage(CodePage& cp);
// The byte a typed character stands for; found is false where code page 437
// has none, and for the control glyphs, which are for display only.
void TypedByte(const CodePage& cp, wchar_t ch, std::uint8_t& byte, bool& found);

}  // namespace tavo
