#include "platform-windows/codepage.h"

#include "console/cp437.h"

namespace tavo {

CodePage LoadCodePage() {
    CodePage cp;
    for (int b = 0; b < 256; ++b)
        cp.glyph[static_cast<std::size_t>(b)] = static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    return cp;
}

std::optional<std::uint8_t> TypedByte(wchar_t ch) {
    const std::optional<std::uint8_t> byte = UnicodeToCp437(static_cast<char32_t>(ch));
    if (!byte || *byte < 32 || *byte == 127) return std::nullopt;
    return byte;
}

}  // namespace tavo
