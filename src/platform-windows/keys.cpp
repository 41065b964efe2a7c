#include "platform-windows/keys.h"

#include <windows.h>

#include "platform-windows/codepage.h"

namespace tavo {

namespace {
constexpr unsigned long kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr unsigned long kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

void Deliver(KeyPress& press, int& outcome, std::uint8_t ch, std::uint8_t scan) {
    press = KeyPress{ch, scan};
    outcome = KeyDelivered;
}

// F1..F10, F11 and F12 with their Shift, Ctrl and Alt codes.
bool FunctionKey(unsigned scan, bool shift, bool ctrl, bool alt, std::uint8_t& code) {
    if (scan >= 59 && scan <= 68) {
        const unsigned n = scan - 59;
        code = static_cast<std::uint8_t>(alt ? 104 + n : ctrl ? 94 + n : shift ? 84 + n : scan);
        return true;
    }
    if (scan == 87 || scan == 88) {
        const unsigned n = scan - 87;
        code = static_cast<std::uint8_t>(alt ? 139 + n : ctrl ? 137 + n : shift ? 135 + n : 133 + n);
        return true;
    }
    return false;
}

// The cursor block: Home, Up, PgUp, Left, the keypad centre, Right, End,
// Down, PgDn, Ins, Del (scan codes 71..83 but for the keypad's - and +).
bool CursorKey(unsigned scan, bool ctrl, bool alt, std::uint8_t& code) {
    static const std::uint8_t ctrlCodes[13] = {119, 141, 132, 0, 115, 143, 116, 0, 117, 145, 118, 146, 147};
    if (scan < 71 || scan > 83 || scan == 74 || scan == 78) return false;
    if (alt) {
        if (scan == 76) return false;
        code = static_cast<std::uint8_t>(scan + 80);
    } else if (ctrl) {
        code = ctrlCodes[scan - 71];
    } else {
        if (scan == 76) return false;  // the keypad centre gives nothing without Num Lock
        code = static_cast<std::uint8_t>(scan);
    }
    return true;
}

void Character(wchar_t ch, bool shift, KeyPress& press, int& outcome) {
    if (ch == 9 && shift) return Deliver(press, outcome, 0, 15);  // Shift-Tab
    if (ch == 127) return Deliver(press, outcome, 8, 0);          // Ctrl-Backspace
    if (ch < 32) return Deliver(press, outcome, static_cast<std::uint8_t>(ch), 0);
    // Outside code page 437 whatever the pair: one bell for the high half,
    // nothing for the low one.
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        outcome = KeyRefused;
        return;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) return;
    if (const std::optional<std::uint8_t> byte = TypedByte(ch))
        Deliver(press, outcome, *byte, 0);
    else
        outcome = KeyRefused;
}

void Translate(const ConsoleKey& key, KeyPress& press, int& outcome) {
    // A character made on the keypad with Alt held comes with Alt's release.
    if (!key.down) {
        if (key.vk == VK_MENU && key.ch != 0) Character(key.ch, false, press, outcome);
        return;
    }
    const bool alt = (key.state & kAlt) != 0;
    const bool ctrl = (key.state & kCtrl) != 0;
    const bool shift = (key.state & SHIFT_PRESSED) != 0;
    const bool enhanced = (key.state & ENHANCED_KEY) != 0;
    std::uint8_t code = 0;
    if (FunctionKey(key.scan, shift, ctrl, alt, code)) return Deliver(press, outcome, 0, code);
    if (key.ch == 0 || (alt && !ctrl)) {
        // Alt with the keypad's digits composes a character; wait for it.
        if (alt && !ctrl && !enhanced && key.scan >= 71 && key.scan <= 83) return;
        if (CursorKey(key.scan, ctrl, alt && !ctrl, code)) return Deliver(press, outcome, 0, code);
    }
    // Alt with a key of the main block: 0 and its scan code, the digit row
    // from 120 on (AltGr, reported as Ctrl and Alt, types its character).
    if (alt && !ctrl) {
        if (key.scan >= 2 && key.scan <= 13)
            return Deliver(press, outcome, 0, static_cast<std::uint8_t>(key.scan + 118));
        if (key.scan >= 14 && key.scan <= 53 && key.vk != VK_SHIFT && key.vk != VK_CONTROL)
            return Deliver(press, outcome, 0, static_cast<std::uint8_t>(key.scan));
        return;
    }
    if (key.ch == 0) {
        // Some consoles send these keys with their codes but no character.
        const std::uint8_t byVk = key.vk == VK_ESCAPE   ? 27
                                  : key.vk == VK_RETURN ? 13
                                  : key.vk == VK_BACK   ? 8
                                  : key.vk == VK_TAB    ? 9
                                                        : 0;
        if (byVk != 0) Character(byVk, shift, press, outcome);
        return;
    }
    Character(key.ch, shift, press, outcome);
}
}  // namespace

TranslatedKey TranslateKey(const ConsoleKey& key) {
    KeyPress press;
    int outcome = KeyIgnored;
    Translate(key, press, outcome);
    return {static_cast<KeyOutcome>(outcome), press};
}

}  // namespace tavo
