// Code page 437 as the console shows and takes it: every byte's glyph in
// UTF-16 (all of them lie in its first plane), from the console's own table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tavo {

struct CodePage {
    std::array<wchar_t, 256> glyph{};
};

[[nodiscard]] CodePage LoadCodePage();
// The byte a typed character stands for; none where code page 437 has none,
// and for the control glyphs, which are for display only.
[[nodiscard]] std::optional<std::uint8_t> TypedByte(wchar_t ch);

}  // namespace tavo
