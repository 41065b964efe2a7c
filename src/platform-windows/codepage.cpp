#include "platform-windows/codepage.h"

#include "console/cp437.h"

namespace tavo {

CodePage LoadCodePage() {
    CodePage cp;
    for (int b = 0; b < 256; ++b) {
        char32_t code = 0;
        Cp437ToUnicode(static_cast<std::uint8_t>(b), code);
        cp.glyph[static_cast<std::size_t>(b)] = static_cast<wchar_t>(code);
    }
    return cp;
}

std::optional<std::uint8_t> TypedByte(wchar_t ch) {
    std::uint8_t byte = 0;
    bool found = false;
    UnicodeToCp437(static_cast<char32_t>(ch), byte, found);
    if (!found || byte < 32 || byte == 127) return std::nullopt;
    return byte;
}

}  // namespace tavo
