// A key as a value: the PC's pair of a character and a scan code, with a name
// for every extended key the keyboards of this program give.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace tavo {

// Every extended key (character 0) the devices deliver, by its PC scan code:
// the function keys with Shift, Ctrl and Alt, the cursor block with Ctrl and
// Alt, and the Alt keys of the main block.
// clang-format off
#define TAVO_EXTENDED_KEYS(X)                                                                                         \
    X(AltEsc, 1)                                                                                                      \
    X(AltBackspace, 14) X(ShiftTab, 15)                                                                               \
    X(AltQ, 16) X(AltW, 17) X(AltE, 18) X(AltR, 19) X(AltT, 20) X(AltY, 21) X(AltU, 22) X(AltI, 23) X(AltO, 24)       \
    X(AltP, 25) X(AltLeftBracket, 26) X(AltRightBracket, 27) X(AltEnter, 28)                                          \
    X(AltA, 30) X(AltS, 31) X(AltD, 32) X(AltF, 33) X(AltG, 34) X(AltH, 35) X(AltJ, 36) X(AltK, 37) X(AltL, 38)       \
    X(AltSemicolon, 39) X(AltQuote, 40) X(AltBackquote, 41) X(AltBackslash, 43)                                       \
    X(AltZ, 44) X(AltX, 45) X(AltC, 46) X(AltV, 47) X(AltB, 48) X(AltN, 49) X(AltM, 50)                               \
    X(AltComma, 51) X(AltPeriod, 52) X(AltSlash, 53)                                                                  \
    X(F1, 59) X(F2, 60) X(F3, 61) X(F4, 62) X(F5, 63) X(F6, 64) X(F7, 65) X(F8, 66) X(F9, 67) X(F10, 68)              \
    X(Home, 71) X(Up, 72) X(PgUp, 73) X(Left, 75) X(Right, 77) X(End, 79) X(Down, 80) X(PgDn, 81) X(Ins, 82)          \
    X(Del, 83)                                                                                                        \
    X(ShiftF1, 84) X(ShiftF2, 85) X(ShiftF3, 86) X(ShiftF4, 87) X(ShiftF5, 88) X(ShiftF6, 89) X(ShiftF7, 90)          \
    X(ShiftF8, 91) X(ShiftF9, 92) X(ShiftF10, 93)                                                                     \
    X(CtrlF1, 94) X(CtrlF2, 95) X(CtrlF3, 96) X(CtrlF4, 97) X(CtrlF5, 98) X(CtrlF6, 99) X(CtrlF7, 100)                \
    X(CtrlF8, 101) X(CtrlF9, 102) X(CtrlF10, 103)                                                                     \
    X(AltF1, 104) X(AltF2, 105) X(AltF3, 106) X(AltF4, 107) X(AltF5, 108) X(AltF6, 109) X(AltF7, 110)                 \
    X(AltF8, 111) X(AltF9, 112) X(AltF10, 113)                                                                        \
    X(CtrlLeft, 115) X(CtrlRight, 116) X(CtrlEnd, 117) X(CtrlPgDn, 118) X(CtrlHome, 119)                              \
    X(Alt1, 120) X(Alt2, 121) X(Alt3, 122) X(Alt4, 123) X(Alt5, 124) X(Alt6, 125) X(Alt7, 126) X(Alt8, 127)           \
    X(Alt9, 128) X(Alt0, 129) X(AltMinus, 130) X(AltEquals, 131) X(CtrlPgUp, 132)                                     \
    X(F11, 133) X(F12, 134) X(ShiftF11, 135) X(ShiftF12, 136) X(CtrlF11, 137) X(CtrlF12, 138) X(AltF11, 139)          \
    X(AltF12, 140) X(CtrlUp, 141) X(CtrlCentre, 143) X(CtrlDown, 145) X(CtrlIns, 146) X(CtrlDel, 147)                 \
    X(AltHome, 151) X(AltUp, 152) X(AltPgUp, 153) X(AltLeft, 155) X(AltRight, 157) X(AltEnd, 159) X(AltDown, 160)     \
    X(AltPgDn, 161) X(AltIns, 162) X(AltDel, 163) X(AltTab, 165)

// The control characters the screens act on, by name.
#define TAVO_CONTROL_KEYS(X) X(Backspace, 8) X(Tab, 9) X(Enter, 13) X(Esc, 27)
// clang-format on

// One key: an ordinary key has Ch 1..255 and Scan 0 here; an extended key
// has Ch 0 and its scan code. A decoder that knows only these two fields
// builds one as Key{ch, scan}.
struct Key {
    std::uint8_t Ch = 0;
    std::uint8_t Scan = 0;

    static constexpr Key Char(std::uint8_t ch) { return Key{ch, 0}; }
    static constexpr Key Extended(std::uint8_t scan) { return Key{0, scan}; }
    constexpr bool IsExtended() const { return Ch == 0; }
    friend constexpr bool operator==(const Key&, const Key&) = default;

#define TAVO_DECLARE_KEY(name, code) static const Key name;
    TAVO_EXTENDED_KEYS(TAVO_DECLARE_KEY)
    TAVO_CONTROL_KEYS(TAVO_DECLARE_KEY)
#undef TAVO_DECLARE_KEY
};

#define TAVO_DEFINE_EXTENDED_KEY(name, code) inline constexpr Key Key::name = Key::Extended(code);
TAVO_EXTENDED_KEYS(TAVO_DEFINE_EXTENDED_KEY)
#undef TAVO_DEFINE_EXTENDED_KEY
#define TAVO_DEFINE_CONTROL_KEY(name, code) inline constexpr Key Key::name = Key::Char(code);
TAVO_CONTROL_KEYS(TAVO_DEFINE_CONTROL_KEY)
#undef TAVO_DEFINE_CONTROL_KEY

// The name of an extended or control key of the lists above ("F1",
// "CtrlLeft", "Enter"); none for any other key.
[[nodiscard]] std::optional<std::string> KeyName(Key key);
// A key as people read it in a test's failure: its name, a printable
// character in quotes, or the pair in numbers.
[[nodiscard]] std::string DescribeKey(Key key);
// The key as the choice prompts leave it in ChoiceKey: its character, or a
// NUL and the scan code for an extended key.
[[nodiscard]] std::string ChoiceText(Key key);

// How GoogleTest and streams show a key.
void PrintTo(const Key& key, std::ostream* out);
std::ostream& operator<<(std::ostream& out, const Key& key);

}  // namespace tavo
