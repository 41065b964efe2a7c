/*
 * Fills the glyph table for display and turns typed characters back into bytes, both through the
 * console's conversions.
 */
#include "platform-windows/codepage.h"

#include "console/cp437.h"

namespace tavo {

void LoadCodePage(CodePage& cp) {
    // An int counter, since a std::uint8_t would wrap before reaching 256.
    for (int b = 0; b < 256; ++b) {
        char32_t code = 0;
        Cp437ToUnicode(static_cast<std::uint8_t>(b), code);
        cp.glyph[static_cast<std::size_t>(b)] = static_cast<wchar_t>(code);
    }
}

void TypedByte(wchar_t ch, std::uint8_t& byte, bool& found) {
    UnicodeToCp437(static_cast<char32_t>(ch), byte, found);
    if (found && (byte < 32 || byte == 127)) found = false;
    if (!found) byte = 0;
}

}  // namespace tavo
