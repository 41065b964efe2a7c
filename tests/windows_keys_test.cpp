// Console key events to PC key pairs: the scan code and the character as the
// console reports them, with Shift, Ctrl and Alt from the control-key state.
#include <windows.h>

#include "console/console.h"
#include "harness.h"
#include "platform-windows/codepage.h"
#include "platform-windows/keys.h"

namespace tavo::test {
namespace {

constexpr unsigned long kShift = SHIFT_PRESSED;
constexpr unsigned long kCtrl = LEFT_CTRL_PRESSED;
constexpr unsigned long kAlt = LEFT_ALT_PRESSED;
// Windows reports AltGr as left Ctrl with right Alt, so a translation that looked at Ctrl or Alt
// alone would take a typed @ for a command key.
constexpr unsigned long kAltGr = LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED;
// The grey keys share their scan codes with the keypad; this flag is what tells them apart, as
// between grey Ins and the keypad key that composes a character under Alt.
constexpr unsigned long kGrey = ENHANCED_KEY;
constexpr unsigned long kNumLock = NUMLOCK_ON;

// One console event and the pair it must give. The event holds, in order, whether the key went
// down, its virtual key, its scan code, its character and the control-key state.
struct KeyCase {
    const char* name;
    ConsoleKey event;
    // KeyRefused is for a character that cannot be typed in the code page, KeyIgnored for an event
    // that is no key of its own. A surrogate pair gives one of each, so a character outside the
    // page is refused once, not twice.
    int outcome;
    // The expected character and scan code count only where the outcome is KeyDelivered; the zeros
    // in the other rows are not compared.
    std::uint8_t ch;
    std::uint8_t scan;
};

// A key with a character gives that character and scan 0; a key without one gives character 0 and
// a scan code, which the modifiers shift. F1 is 59 plain, 84 with Shift and 94 with Ctrl; Alt-F10
// goes from 68 to 113 and Alt-1 from 2 to 120, while Alt-X keeps its 45. Shift-Left stays a plain
// Left, but Shift-Tab becomes 0 and 15. Releases are ignored except Alt's when it carries a
// composed character.
const KeyCase kKeys[] = {
    {"letter", {true, 'A', 30, L'a', 0}, KeyDelivered, 'a', 0},
    {"shifted letter", {true, 'A', 30, L'A', kShift}, KeyDelivered, 'A', 0},
    {"digit", {true, '1', 2, L'1', 0}, KeyDelivered, '1', 0},
    {"Enter", {true, VK_RETURN, 28, L'\r', 0}, KeyDelivered, 13, 0},
    {"keypad Enter", {true, VK_RETURN, 28, L'\r', kGrey}, KeyDelivered, 13, 0},
    {"Esc", {true, VK_ESCAPE, 1, 27, 0}, KeyDelivered, 27, 0},
    {"Esc without its character, as Wine sends it", {true, VK_ESCAPE, 1, 0, 0}, KeyDelivered, 27, 0},
    {"Enter without its character", {true, VK_RETURN, 28, 0, 0}, KeyDelivered, 13, 0},
    {"Backspace", {true, VK_BACK, 14, 8, 0}, KeyDelivered, 8, 0},
    {"Ctrl-Backspace", {true, VK_BACK, 14, 127, kCtrl}, KeyDelivered, 8, 0},
    {"Tab", {true, VK_TAB, 15, 9, 0}, KeyDelivered, 9, 0},
    {"Shift-Tab", {true, VK_TAB, 15, 9, kShift}, KeyDelivered, 0, 15},
    {"Ctrl-S", {true, 'S', 31, 19, kCtrl}, KeyDelivered, 19, 0},
    {"Ctrl-C", {true, 'C', 46, 3, kCtrl}, KeyDelivered, 3, 0},
    {"F1", {true, VK_F1, 59, 0, 0}, KeyDelivered, 0, 59},
    {"F10", {true, VK_F10, 68, 0, 0}, KeyDelivered, 0, 68},
    {"Shift-F1", {true, VK_F1, 59, 0, kShift}, KeyDelivered, 0, 84},
    {"Ctrl-F1", {true, VK_F1, 59, 0, kCtrl}, KeyDelivered, 0, 94},
    {"Alt-F10", {true, VK_F10, 68, 0, kAlt}, KeyDelivered, 0, 113},
    {"F11", {true, VK_F11, 87, 0, 0}, KeyDelivered, 0, 133},
    {"F12", {true, VK_F12, 88, 0, 0}, KeyDelivered, 0, 134},
    {"grey Home", {true, VK_HOME, 71, 0, kGrey}, KeyDelivered, 0, ScanHome},
    {"grey Up", {true, VK_UP, 72, 0, kGrey}, KeyDelivered, 0, ScanUp},
    {"grey PgUp", {true, VK_PRIOR, 73, 0, kGrey}, KeyDelivered, 0, ScanPgUp},
    {"grey Left", {true, VK_LEFT, 75, 0, kGrey}, KeyDelivered, 0, ScanLeft},
    {"grey Right", {true, VK_RIGHT, 77, 0, kGrey}, KeyDelivered, 0, ScanRight},
    {"grey End", {true, VK_END, 79, 0, kGrey}, KeyDelivered, 0, ScanEnd},
    {"grey Down", {true, VK_DOWN, 80, 0, kGrey}, KeyDelivered, 0, ScanDown},
    {"grey PgDn", {true, VK_NEXT, 81, 0, kGrey}, KeyDelivered, 0, ScanPgDn},
    {"grey Ins", {true, VK_INSERT, 82, 0, kGrey}, KeyDelivered, 0, ScanIns},
    {"grey Del", {true, VK_DELETE, 83, 0, kGrey}, KeyDelivered, 0, ScanDel},
    {"keypad Left without Num Lock", {true, VK_LEFT, 75, 0, 0}, KeyDelivered, 0, ScanLeft},
    {"Shift-Left", {true, VK_LEFT, 75, 0, kGrey | kShift}, KeyDelivered, 0, ScanLeft},
    {"Ctrl-Left", {true, VK_LEFT, 75, 0, kGrey | kCtrl}, KeyDelivered, 0, ScanCtrlLeft},
    {"Ctrl-Right", {true, VK_RIGHT, 77, 0, kGrey | kCtrl}, KeyDelivered, 0, ScanCtrlRight},
    {"Ctrl-End", {true, VK_END, 79, 0, kGrey | kCtrl}, KeyDelivered, 0, ScanCtrlEnd},
    {"Ctrl-Home", {true, VK_HOME, 71, 0, kGrey | kCtrl}, KeyDelivered, 0, 119},
    {"Ctrl-PgUp", {true, VK_PRIOR, 73, 0, kGrey | kCtrl}, KeyDelivered, 0, 132},
    {"Ctrl-PgDn", {true, VK_NEXT, 81, 0, kGrey | kCtrl}, KeyDelivered, 0, 118},
    {"Alt-grey Left", {true, VK_LEFT, 75, 0, kGrey | kAlt}, KeyDelivered, 0, 155},
    {"keypad 7 with Num Lock", {true, VK_NUMPAD7, 71, L'7', kNumLock}, KeyDelivered, '7', 0},
    {"keypad . with Num Lock", {true, VK_DECIMAL, 83, L'.', kNumLock}, KeyDelivered, '.', 0},
    {"Alt-X", {true, 'X', 45, L'x', kAlt}, KeyDelivered, 0, 45},
    {"Alt-1", {true, '1', 2, L'1', kAlt}, KeyDelivered, 0, 120},
    {"Alt-0", {true, '0', 11, L'0', kAlt}, KeyDelivered, 0, 129},
    {"AltGr types its character", {true, 'Q', 16, L'@', kAltGr}, KeyDelivered, '@', 0},
    {"accented letter", {true, 0, 0, L'\u00e9', 0}, KeyDelivered, 0x82, 0},
    {"box drawing", {true, 0, 0, L'\u2554', 0}, KeyDelivered, 0xC9, 0},
    {"sharp s", {true, 0, 0, L'\u00df', 0}, KeyDelivered, 0xE1, 0},
    {"euro sign: not in the code page", {true, 0, 0, L'\u20ac', 0}, KeyRefused, 0, 0},
    {"smiley glyph: display only", {true, 0, 0, L'\u263a', 0}, KeyRefused, 0, 0},
    {"house glyph: display only", {true, 0, 0, L'\u2302', 0}, KeyRefused, 0, 0},
    {"high half of a pair", {true, 0, 0, static_cast<wchar_t>(0xD83D), 0}, KeyRefused, 0, 0},
    {"low half of a pair", {true, 0, 0, static_cast<wchar_t>(0xDE00), 0}, KeyIgnored, 0, 0},
    {"release", {false, 'A', 30, L'a', 0}, KeyIgnored, 0, 0},
    {"Shift alone", {true, VK_SHIFT, 42, 0, kShift}, KeyIgnored, 0, 0},
    {"Ctrl alone", {true, VK_CONTROL, 29, 0, kCtrl}, KeyIgnored, 0, 0},
    {"Alt alone", {true, VK_MENU, 56, 0, kAlt}, KeyIgnored, 0, 0},
    {"Caps Lock", {true, VK_CAPITAL, 58, 0, 0}, KeyIgnored, 0, 0},
    {"a key with no codes", {true, 0, 0, 0, 0}, KeyIgnored, 0, 0},
    {"keypad centre without Num Lock", {true, VK_CLEAR, 76, 0, 0}, KeyIgnored, 0, 0},
    {"Alt with a keypad digit composes", {true, VK_INSERT, 82, 0, kAlt}, KeyIgnored, 0, 0},
    {"the composed character comes with Alt's release", {false, VK_MENU, 56, L'\u00e9', 0}, KeyDelivered, 0x82, 0},
};

TEST(WindowsKeys, EventsToKeyPairs) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        // The event is the only argument, so a row must carry all that its translation depends on.
        const TranslatedKey translated = TranslateKey(c.event);
        const KeyPress& press = translated.Press;
        EXPECT_EQ(translated.Outcome, c.outcome);
        if (c.outcome == KeyDelivered) {
            EXPECT_EQ(press.ch, c.ch);
            EXPECT_EQ(press.scan, c.scan);
        }
    }
}

TEST(WindowsKeys, EveryByteASettingMayHoldIsTypedBackToItself) {
    const CodePage cp = LoadCodePage();
    // The counter is an int because an eight-bit one would wrap to 0 before reaching 256 and never
    // end the loop. Bytes below 32 are left out, as their glyphs, such as the smiley, are for
    // display only.
    for (int b = 32; b < 256; ++b) {
        // Byte 127 shows the house glyph, which the table above expects to be refused as typed
        // input.
        if (b == 127) continue;
        const std::optional<std::uint8_t> byte = TypedByte(cp.glyph[static_cast<std::size_t>(b)]);
        // Stops at the first byte without an answer, since the next line reads the optional's
        // value.
        ASSERT_TRUE(byte) << "byte " << b;
        EXPECT_EQ(*byte, b);
    }
}

}  // namespace
}  // namespace tavo::test
