#include "platform-windows/codepage.h"

#include <windows.h>

#include <algorithm>

namespace tavo {

void LoadCodePage(CodePage& cp) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        wchar_t w = 0;
        if (MultiByteToWideChar(437, MB_USEGLYPHCHARS, &c, 1, &w, 1) != 1) w = L'?';
        cp.glyph[static_cast<std::size_t>(b)] = w;
    }
    // NUL is an empty cell; DEL's house glyph is not in every glyph table.
    cp.glyph[0] = L' ';
    cp.glyph[0x7F] = static_cast<wchar_t>(0x2302);
    cp.typed.clear();
    for (int b = 32; b < 256; ++b)
        if (b != 0x7F) cp.typed.emplace_back(cp.glyph[static_cast<std::size_t>(b)], static_cast<std::uint8_t>(b));
    std::sort(cp.typed.begin(), cp.typed.end());
}

void TypedByte(const CodePage& cp, wchar_t ch, std::uint8_t& byte, bool& found) {
    const auto at = std::lower_bound(cp.typed.begin(), cp.typed.end(), std::make_pair(ch, std::uint8_t{0}));
    found = at != cp.typed.end() && at->first == ch;
    byte = found ? at->second : 0;
}

}  // namespace tavo
