#include "platform-windows/keys.h"

#include <windows.h>

#include "platform-windows/codepage.h"

namespace tavo {

namespace {
constexpr unsigned long kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr unsigned long kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

[[nodiscard]] TranslatedKey Deliver(std::uint8_t ch, std::uint8_t scan) { return {KeyDelivered, KeyPress{ch, scan}}; }

[[nodiscard]] TranslatedKey Refused() { return {KeyRefused, KeyPress{}}; }

// F1..F10, F11 and F12 with their Shift, Ctrl and Alt codes.
[[nodiscard]] std::optional<std::uint8_t> FunctionKey(unsigned scan, bool shift, bool ctrl, bool alt) {
    if (scan >= 59 && scan <= 68) {
        const unsigned n = scan - 59;
        return static_cast<std::uint8_t>(alt ? 104 + n : ctrl ? 94 + n : shift ? 84 + n : scan);
    }
    if (scan == 87 || scan == 88) {
        const unsigned n = scan - 87;
        return static_cast<std::uint8_t>(alt ? 139 + n : ctrl ? 137 + n : shift ? 135 + n : 133 + n);
    }
    return std::nullopt;
}

// The cursor block: Home, Up, PgUp, Left, the keypad centre, Right, End,
// Down, PgDn, Ins, Del (scan codes 71..83 but for the keypad's - and +).
[[nodiscard]] std::optional<std::uint8_t> CursorKey(unsigned scan, bool ctrl, bool alt) {
    static const std::uint8_t ctrlCodes[13] = {119, 141, 132, 0, 115, 143, 116, 0, 117, 145, 118, 146, 147};
    if (scan < 71 || scan > 83 || scan == 74 || scan == 78) return std::nullopt;
    if (alt) {
        if (scan == 76) return std::nullopt;
        return static_cast<std::uint8_t>(scan + 80);
    }
    if (ctrl) return ctrlCodes[scan - 71];
    if (scan == 76) return std::nullopt;  // the keypad centre gives nothing without Num Lock
    return static_cast<std::uint8_t>(scan);
}

[[nodiscard]] TranslatedKey Character(wchar_t ch, bool shift) {
    if (ch == 9 && shift) return Deliver(0, 15);  // Shift-Tab
    if (ch == 127) return Deliver(8, 0);          // Ctrl-Backspace
    if (ch < 32) return Deliver(static_cast<std::uint8_t>(ch), 0);
    // Outside code page 437 whatever the pair: one bell for the high half,
    // nothing for the low one.
    if (ch >= 0xD800 && ch <= 0xDBFF) return Refused();
    if (ch >= 0xDC00 && ch <= 0xDFFF) return {};
    if (const std::optional<std::uint8_t> byte = TypedByte(ch)) return Deliver(*byte, 0);
    return Refused();
}
}  // namespace

TranslatedKey TranslateKey(const ConsoleKey& key) {
    // A character made on the keypad with Alt held comes with Alt's release.
    if (!key.down) {
        if (key.vk == VK_MENU && key.ch != 0) return Character(key.ch, false);
        return {};
    }
    const bool alt = (key.state & kAlt) != 0;
    const bool ctrl = (key.state & kCtrl) != 0;
    const bool shift = (key.state & SHIFT_PRESSED) != 0;
    const bool enhanced = (key.state & ENHANCED_KEY) != 0;
    if (const auto code = FunctionKey(key.scan, shift, ctrl, alt)) return Deliver(0, *code);
    if (key.ch == 0 || (alt && !ctrl)) {
        // Alt with the keypad's digits composes a character; wait for it.
        if (alt && !ctrl && !enhanced && key.scan >= 71 && key.scan <= 83) return {};
        if (const auto code = CursorKey(key.scan, ctrl, alt && !ctrl)) return Deliver(0, *code);
    }
    // Alt with a key of the main block: 0 and its scan code, the digit row
    // from 120 on (AltGr, reported as Ctrl and Alt, types its character).
    if (alt && !ctrl) {
        if (key.scan >= 2 && key.scan <= 13) return Deliver(0, static_cast<std::uint8_t>(key.scan + 118));
        if (key.scan >= 14 && key.scan <= 53 && key.vk != VK_SHIFT && key.vk != VK_CONTROL)
            return Deliver(0, static_cast<std::uint8_t>(key.scan));
        return {};
    }
    if (key.ch == 0) {
        // Some consoles send these keys with their codes but no character.
        const std::uint8_t byVk = key.vk == VK_ESCAPE   ? 27
                                  : key.vk == VK_RETURN ? 13
                                  : key.vk == VK_BACK   ? 8
                                  : key.vk == VK_TAB    ? 9
                                                        : 0;
        if (byVk != 0) return Character(byVk, shift);
        return {};
    }
    return Character(key.ch, shift);
}

}  // namespace tavo
