#include "platform/keys.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <optional>

#include "console/cp437.h"

namespace tavo {

namespace {
constexpr char kEsc = '\x1b';
// No key sends a sequence longer than this; a longer one is garbage.
constexpr std::size_t kLongestSequence = 32;
// Nor does a terminal report a text longer than this.
constexpr std::size_t kLongestReport = 256;

// The keys that come as sequences, with their PC keys plain and with
// Shift, Ctrl and Alt (Shift leaves the cursor keys as they are).
enum NavKey {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Home,
    Up,
    PgUp,
    Left,
    Right,
    End,
    Down,
    PgDn,
    Ins,
    Del
};
struct PcKeys {
    Key Plain, Shift, Ctrl, Alt;
};
// clang-format off
const PcKeys kNavKeys[] = {
    {Key::F1, Key::ShiftF1, Key::CtrlF1, Key::AltF1},
    {Key::F2, Key::ShiftF2, Key::CtrlF2, Key::AltF2},
    {Key::F3, Key::ShiftF3, Key::CtrlF3, Key::AltF3},
    {Key::F4, Key::ShiftF4, Key::CtrlF4, Key::AltF4},
    {Key::F5, Key::ShiftF5, Key::CtrlF5, Key::AltF5},
    {Key::F6, Key::ShiftF6, Key::CtrlF6, Key::AltF6},
    {Key::F7, Key::ShiftF7, Key::CtrlF7, Key::AltF7},
    {Key::F8, Key::ShiftF8, Key::CtrlF8, Key::AltF8},
    {Key::F9, Key::ShiftF9, Key::CtrlF9, Key::AltF9},
    {Key::F10, Key::ShiftF10, Key::CtrlF10, Key::AltF10},
    {Key::F11, Key::ShiftF11, Key::CtrlF11, Key::AltF11},
    {Key::F12, Key::ShiftF12, Key::CtrlF12, Key::AltF12},
    {Key::Home, Key::Home, Key::CtrlHome, Key::AltHome},
    {Key::Up, Key::Up, Key::CtrlUp, Key::AltUp},
    {Key::PgUp, Key::PgUp, Key::CtrlPgUp, Key::AltPgUp},
    {Key::Left, Key::Left, Key::CtrlLeft, Key::AltLeft},
    {Key::Right, Key::Right, Key::CtrlRight, Key::AltRight},
    {Key::End, Key::End, Key::CtrlEnd, Key::AltEnd},
    {Key::Down, Key::Down, Key::CtrlDown, Key::AltDown},
    {Key::PgDn, Key::PgDn, Key::CtrlPgDn, Key::AltPgDn},
    {Key::Ins, Key::Ins, Key::CtrlIns, Key::AltIns},
    {Key::Del, Key::Del, Key::CtrlDel, Key::AltDel},
};

// The characters the PC has an Alt key for: the letters, the digits, the
// punctuation keys, and Enter, Backspace, Tab and Esc.
struct AltChar {
    char ch;
    Key alt;
};
const AltChar kAltChars[] = {
    {'q', Key::AltQ}, {'w', Key::AltW}, {'e', Key::AltE}, {'r', Key::AltR}, {'t', Key::AltT}, {'y', Key::AltY},
    {'u', Key::AltU}, {'i', Key::AltI}, {'o', Key::AltO}, {'p', Key::AltP},
    {'a', Key::AltA}, {'s', Key::AltS}, {'d', Key::AltD}, {'f', Key::AltF}, {'g', Key::AltG}, {'h', Key::AltH},
    {'j', Key::AltJ}, {'k', Key::AltK}, {'l', Key::AltL},
    {'z', Key::AltZ}, {'x', Key::AltX}, {'c', Key::AltC}, {'v', Key::AltV}, {'b', Key::AltB}, {'n', Key::AltN},
    {'m', Key::AltM},
    {'1', Key::Alt1}, {'2', Key::Alt2}, {'3', Key::Alt3}, {'4', Key::Alt4}, {'5', Key::Alt5}, {'6', Key::Alt6},
    {'7', Key::Alt7}, {'8', Key::Alt8}, {'9', Key::Alt9}, {'0', Key::Alt0},
    {'-', Key::AltMinus}, {'=', Key::AltEquals}, {'[', Key::AltLeftBracket}, {']', Key::AltRightBracket},
    {';', Key::AltSemicolon}, {'\'', Key::AltQuote}, {'`', Key::AltBackquote}, {'\\', Key::AltBackslash},
    {',', Key::AltComma}, {'.', Key::AltPeriod}, {'/', Key::AltSlash},
    {'\r', Key::AltEnter}, {'\b', Key::AltBackspace}, {'\t', Key::AltTab}, {kEsc, Key::AltEsc},
};
// clang-format on

// The xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8; the
// kitty keyboard protocol's Caps Lock 64 and Num Lock 128 change no key)
// applied to a key; none (Key{}) where the parameter is no modifier at all.
Key ModifiedKey(const PcKeys& keys, int modifier) {
    if (modifier < 1 || modifier > 256) return Key{};
    const int bits = (modifier - 1) & ~(64 | 128);
    if (bits > 15) return Key{};
    if (bits & (2 | 8)) return keys.Alt;
    if (bits & 4) return keys.Ctrl;
    if (bits & 1) return keys.Shift;
    return keys.Plain;
}
Key ModifiedKey(int nav, int modifier) { return ModifiedKey(kNavKeys[nav], modifier); }

// What the PC gives for a key pressed with Alt: an extended key, or none
// (Key{}) where it has no code for the combination.
Key AltOf(Key k) {
    if (k.IsExtended()) {
        for (const PcKeys& s : kNavKeys)
            if (s.Plain == k) return s.Alt;
        return Key{};
    }
    char c = static_cast<char>(k.Ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const AltChar& a : kAltChars)
        if (a.ch == c) return a.alt;
    return Key{};
}

bool StartsAt(const std::string& p, std::size_t at, const char* s) {
    const std::size_t n = std::strlen(s);
    return p.size() - at >= n && p.compare(at, n, s) == 0;
}

// p from at is a proper start of whole: whole may still be on its way.
bool CutOf(const std::string& p, std::size_t at, const char* whole) {
    const std::size_t n = p.size() - at;
    return n < std::strlen(whole) && p.compare(at, n, whole, n) == 0;
}

// ESC [ digits [; digits], not yet ended: the start of a cursor report.
bool CutOfCursorReport(const std::string& p, std::size_t at) {
    if (p.size() - at < 2) return true;
    if (p[at + 1] != '[') return false;
    bool semicolon = false;
    for (std::size_t i = at + 2; i < p.size(); ++i) {
        if (p[i] == ';' && !semicolon) {
            semicolon = true;
            continue;
        }
        if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
}

// The answers still to come: those the device awaits and those it has had
// from pasted text.
int StatusOwed(const KeyDecoder& d) { return d.StatusAwaited + d.StatusAgain; }
int CursorOwed(const KeyDecoder& d) { return d.CursorAwaited + d.CursorAgain; }

// Whether the bytes from at are the start of an answer owed, cut by the link.
bool OwedAnswerCut(const KeyDecoder& d, const std::string& p, std::size_t at) {
    if (StatusOwed(d) > 0 && (CutOf(p, at, "\x1b[0n") || CutOf(p, at, "\x1b[3n"))) return true;
    return CursorOwed(d) > 0 && CutOfCursorReport(p, at);
}

enum class Got { More, Key, Unknown, Reply, PasteStart };

// One piece of input at the start of the pending bytes.
struct Parsed {
    Got got = Got::More;
    std::size_t length = 0;
    Key key;
    TerminalReply reply;
};

// Key{} is no key: the input is refused.
Parsed KeyAt(std::size_t length, Key key) {
    Parsed r;
    r.got = key == Key{} ? Got::Unknown : Got::Key;
    r.length = length;
    r.key = key;
    return r;
}

Parsed Other(std::size_t length, Got got, ReplyKind kind = ReplyKind::Report) {
    Parsed r;
    r.got = got;
    r.length = length;
    r.reply.Kind = kind;
    return r;
}

// The numbers of a parameter string ("1;5"); none where it is not one.
std::optional<std::vector<int>> Numbers(const std::string& params) {
    std::vector<int> n;
    if (params.empty()) return n;
    int value = 0;
    bool digits = false;
    for (char c : params) {
        if (c == ';') {
            n.push_back(digits ? value : 1);
            value = 0;
            digits = false;
        } else if (c >= '0' && c <= '9') {
            value = value < 10000 ? value * 10 + (c - '0') : value;
            digits = true;
        } else {
            return std::nullopt;
        }
    }
    n.push_back(digits ? value : 1);
    return n;
}

int TildeKey(int code) {
    switch (code) {
        case 1:
        case 7: return Home;
        case 2: return Ins;
        case 3: return Del;
        case 4:
        case 8: return End;
        case 5: return PgUp;
        case 6: return PgDn;
        case 23: return F11;
        case 24: return F12;
        default: break;
    }
    if (code >= 11 && code <= 15) return F1 + (code - 11);
    if (code >= 17 && code <= 21) return F6 + (code - 17);
    return -1;
}

// rxvt's Shift-F3..F10.
int RxvtShiftedF(int code) {
    const int codes[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i)
        if (codes[i] == code) return F3 + i;
    return -1;
}

// The modifier of a cursor or function key: none (1), the legacy lone one,
// or 1;m; no modifier at all for other parameters.
std::optional<int> LetterModifier(const std::vector<int>& n) {
    if (n.empty()) return 1;
    if (n.size() == 1) return n[0];
    if (n.size() == 2 && n[0] == 1) return n[1];
    return std::nullopt;
}

// The kitty keyboard protocol's functional keys that the PC has: the
// keypad's own codes, and those no PC key answers at all (the lock and
// modifier keys alone, reported in some modes).
// clang-format off
const struct {
    int code;
    Key key;  // an extended one: the navigation key, with the modifiers to come
} kKittyKeypad[] = {
    {57399, Key::Char('0')}, {57400, Key::Char('1')}, {57401, Key::Char('2')}, {57402, Key::Char('3')},
    {57403, Key::Char('4')}, {57404, Key::Char('5')}, {57405, Key::Char('6')}, {57406, Key::Char('7')},
    {57407, Key::Char('8')}, {57408, Key::Char('9')}, {57409, Key::Char('.')}, {57410, Key::Char('/')},
    {57411, Key::Char('*')}, {57412, Key::Char('-')}, {57413, Key::Char('+')}, {57414, Key::Enter},
    {57415, Key::Char('=')}, {57416, Key::Char(',')},
    {57417, Key::Left}, {57418, Key::Right}, {57419, Key::Up},  {57420, Key::Down}, {57421, Key::PgUp},
    {57422, Key::PgDn}, {57423, Key::Home},  {57424, Key::End}, {57425, Key::Ins},  {57426, Key::Del},
};
// clang-format on

// The row of the navigation keys whose plain key is plain.
const PcKeys* NavRow(Key plain) {
    for (const PcKeys& s : kNavKeys)
        if (s.Plain == plain) return &s;
    return nullptr;
}

bool KittySilent(int code) { return (code >= 57358 && code <= 57363) || (code >= 57441 && code <= 57452); }

// ESC [ code[:alternates] [; modifiers[:event]] [; text] u: a key of the
// kitty keyboard protocol, Esc and the Alt and Ctrl keys among them.
Parsed CsiU(const std::string& params, std::size_t length) {
    Parsed r = Other(length, Got::Unknown);
    // Fields between ';', each of parts between ':'; an empty part is 1.
    std::vector<std::vector<int>> fields(1, std::vector<int>(1, 0));
    bool digits = false;
    for (char c : params) {
        if (c == ';' || c == ':') {
            if (!digits) fields.back().back() = 1;
            if (c == ';') fields.emplace_back();
            fields.back().push_back(0);
            digits = false;
        } else if (c >= '0' && c <= '9') {
            int& v = fields.back().back();
            v = v < 100000 ? v * 10 + (c - '0') : v;
            digits = true;
        } else {
            return r;
        }
    }
    if (!digits) fields.back().back() = 1;
    if (params.empty() || params[0] == ';' || params[0] == ':') return r;
    const int field[3] = {fields[0][0], fields.size() > 1 ? fields[1][0] : 1,
                          fields.size() > 1 && fields[1].size() > 1 ? fields[1][1] : 1};  // code, modifiers, event
    const int code = field[0];
    const int bits = (field[1] > 0 ? field[1] - 1 : 0) & ~(64 | 128);  // Caps Lock and Num Lock change no key
    // A release is no key press; nor is a lock or modifier key on its own.
    if (field[2] == 3 || KittySilent(code)) {
        return Other(length, Got::Reply);
    }
    const bool alt = (bits & (2 | 32)) != 0;
    const bool ctrl = (bits & 4) != 0;
    Key key;
    if (code == 27 || code == 13 || code == 9 || code == 127) {
        key = Key::Char(static_cast<std::uint8_t>(code == 127 ? 8 : code));
    } else if (code >= 32 && code <= 126) {
        key = Key::Char(static_cast<std::uint8_t>((bits & 1) && code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code));
    } else {
        for (const auto& kp : kKittyKeypad) {
            if (kp.code != code) continue;
            if (kp.key.IsExtended()) {
                return KeyAt(length, ModifiedKey(*NavRow(kp.key), 1 + (alt ? 2 : 0) + (ctrl ? 4 : 0)));
            }
            key = kp.key;
        }
        if (key == Key{}) return r;
    }
    if (alt) {
        return KeyAt(length, AltOf(key));
    }
    if (ctrl) {
        // The PC's Ctrl with a key: the letters' control codes, Ctrl-[ ] \ and
        // Ctrl-Enter, Ctrl-Backspace; no other.
        const char c = static_cast<char>(key.Ch);
        if (c >= 'a' && c <= 'z')
            key = Key::Char(static_cast<std::uint8_t>(c - 'a' + 1));
        else if (c >= 'A' && c <= 'Z')
            key = Key::Char(static_cast<std::uint8_t>(c - 'A' + 1));
        else if (c == '[' || c == '\\' || c == ']')
            key = Key::Char(static_cast<std::uint8_t>(c - '[' + 27));
        else if (c == '\r')
            key = Key::Char(10);
        else if (c == '\b')
            key = Key::Char(127);
        else
            return r;
    }
    if (key == Key::Tab && (bits & 1)) {
        return KeyAt(length, Key::ShiftTab);
    }
    return KeyAt(length, key);
}

Parsed CsiMeaning(const KeyDecoder& d, const std::string& params, bool intermediates, char final, std::size_t length) {
    Parsed r = Other(length, Got::Unknown);
    // The private parameters are the terminal's reports, never keys.
    if (!params.empty() && std::strchr("<=>?", params[0]) != nullptr) {
        const bool flags = params[0] == '?' && final == 'u' && !intermediates;
        return Other(length, Got::Reply, flags ? ReplyKind::KeyboardFlags : ReplyKind::Report);
    }
    if (intermediates) return r;
    if (final == 'u') {
        return CsiU(params, length);
    }
    const std::optional<std::vector<int>> numbers = Numbers(params);
    if (!numbers) return r;
    const std::vector<int>& n = *numbers;
    if (final == 'n') {
        const bool status = params == "0" || params == "3";
        return Other(length, Got::Reply, status ? ReplyKind::Status : ReplyKind::Report);
    }
    if (final == 'R' && n.size() == 2 && (CursorOwed(d) > 0 || n[0] != 1)) {
        // Shift-F3 is ESC [1;2R too: a cursor report only while one is awaited.
        r = Other(length, Got::Reply, CursorOwed(d) > 0 ? ReplyKind::CursorPosition : ReplyKind::Report);
        r.reply.Row = n[0];
        r.reply.Col = n[1];
        return r;
    }
    if (std::strchr("ctxy", final) != nullptr || ((final == 'I' || final == 'O') && n.empty())) {
        return Other(length, Got::Reply);
    }
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        if (n.empty() || n.size() > 2) return r;
        int modifier = 1;
        int key = TildeKey(n[0]);
        if (final == '~') modifier = n.size() == 2 ? n[1] : 1;
        if (final == '^') modifier = 5;
        if (final == '$') modifier = 2;
        if (final == '@') modifier = 6;
        if (key < 0 && (key = RxvtShiftedF(n[0])) >= 0) modifier = 2;
        if (key >= 0) r = KeyAt(length, ModifiedKey(key, modifier));
        return r;
    }
    const char* const letters = "ABCDHFPQRS";
    const int letterKeys[] = {Up, Down, Right, Left, Home, End, F1, F2, F3, F4};
    const char* at = std::strchr(letters, final);
    const std::optional<int> letterModifier = LetterModifier(n);
    if (final == 'P' && n.empty() && !d.EscapesDisambiguated) {
        r = KeyAt(length, Key::Del);  // st, outside keypad-transmit mode; F1 where the kitty protocol is on
    } else if (at != nullptr && letterModifier) {
        r = KeyAt(length, ModifiedKey(letterKeys[at - letters], *letterModifier));
    } else if (final >= 'a' && final <= 'd' && n.empty()) {
        r = KeyAt(length, ModifiedKey(letterKeys[final - 'a'], 1));  // rxvt's Shift with the arrows
    } else if (final == 'Z' && letterModifier) {
        r = KeyAt(length, Key::ShiftTab);
    } else if (final == 'J' && n.empty()) {
        r = KeyAt(length, Key::CtrlEnd);  // st, outside keypad-transmit mode
    } else if (final == 'h' && n.size() == 1 && n[0] == 4) {
        r = KeyAt(length, Key::Ins);  // st, outside keypad-transmit mode
    }
    return r;
}

// ESC [ ... : a control sequence, from at.
Parsed ParseCsi(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut) {
    Parsed r;
    std::size_t i = at + 2;
    if (i < p.size() && p[i] == '[') {  // the Linux console's F1..F5
        if (i + 1 >= p.size()) {
            if (timedOut) r = Other(p.size() - at, Got::Unknown);
            return r;
        }
        const char f = p[i + 1];
        r = Other(4, Got::Unknown);
        if (f >= 'A' && f <= 'E') r = KeyAt(4, kNavKeys[F1 + (f - 'A')].Plain);
        return r;
    }
    const std::size_t paramsFrom = i;
    while (i < p.size() && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
    const std::size_t paramsTo = i;
    // rxvt ends its Shift forms with '$', elsewhere a byte within a sequence.
    const bool rxvtShift = i < p.size() && p[i] == '$' && (i == paramsFrom || p[paramsFrom] < 0x3C);
    while (!rxvtShift && i < p.size() && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
    if (i == p.size()) {
        if (i - at > kLongestSequence) r = Other(i - at, Got::Unknown);
        if (!timedOut) return r;
        if (i == at + 2) return KeyAt(2, Key::AltLeftBracket);
        return Other(i - at, Got::Unknown);
    }
    const auto b = static_cast<unsigned char>(p[i]);
    // A byte that cannot stand in a sequence breaks it: what came before it
    // is dropped, and the byte is read anew.
    if ((b < 0x40 || b > 0x7E) && !rxvtShift) {
        return Other(i - at, Got::Unknown);
    }
    if (i + 1 - at > kLongestSequence) {
        return Other(i + 1 - at, Got::Unknown);
    }
    return CsiMeaning(d, p.substr(paramsFrom, paramsTo - paramsFrom), paramsTo != i, static_cast<char>(b), i + 1 - at);
}

// ESC O ... : the application cursor keys, F1..F4 and the keypad.
Parsed ParseSs3(const std::string& p, std::size_t at, bool timedOut) {
    Parsed r;
    std::size_t i = at + 2;
    int modifier = 0;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9' && i - at < 4) modifier = modifier * 10 + (p[i++] - '0');
    if (i == p.size()) {
        if (!timedOut) return r;
        if (i == at + 2) return KeyAt(2, Key::AltO);  // Alt-Shift-O
        return Other(i - at, Got::Unknown);
    }
    const char f = p[i];
    if (f < 0x40 || f > 0x7E) {
        return Other(i - at, Got::Unknown);
    }
    const std::size_t length = i + 1 - at;
    if (modifier == 0) modifier = 1;
    r = Other(length, Got::Unknown);
    const char* const letters = "ABCDHFPQRS";
    const int letterKeys[] = {Up, Down, Right, Left, Home, End, F1, F2, F3, F4};
    const char* const ctrlArrows = "abcd";  // rxvt
    const int ctrlKeys[] = {Up, Down, Right, Left};
    // The application keypad: Enter, the digits and . + - * / = ,
    const char* const keypad = "MpqrstuvwxynkmjoXl";
    const char* const keypadChars = "\r0123456789.+-*/=,";
    if (const char* k = std::strchr(letters, f)) {
        r = KeyAt(length, ModifiedKey(letterKeys[k - letters], modifier));
    } else if (const char* c = std::strchr(ctrlArrows, f)) {
        r = KeyAt(length, ModifiedKey(ctrlKeys[c - ctrlArrows], 5));
    } else if (const char* kp = std::strchr(keypad, f)) {
        r = KeyAt(length, Key::Char(static_cast<std::uint8_t>(keypadChars[kp - keypad])));
    }
    return r;
}

// A string the terminal reports, from at: ESC, its introducer and a text
// that ends with ESC \\ (or BEL, where bellEnds). Got::More while it may still grow;
// cut short for good or longer than any report, its bytes so far are
// dropped as unknown.
struct ReportString {
    Parsed parsed;     // Got::Reply, of kind Report, where it came whole
    std::string body;  // its text, between the introducer and the end
};

ReportString ReadReportString(const std::string& p, std::size_t at, bool bellEnds, bool timedOut) {
    ReportString r;
    std::size_t i = at + 2;
    while (i < p.size() && i - at <= kLongestReport && !(bellEnds && p[i] == '\a') && p[i] != kEsc) ++i;
    const bool bell = bellEnds && i < p.size() && p[i] == '\a';
    const bool st = i + 1 < p.size() && p[i] == kEsc && p[i + 1] == '\\';
    if (!bell && !st) {
        const bool more = i - at <= kLongestReport && (i == p.size() || (p[i] == kEsc && i + 1 == p.size()));
        if (!more || timedOut) r.parsed = Other((more ? p.size() : i) - at, Got::Unknown);
        return r;
    }
    r.body = p.substr(at + 2, i - at - 2);
    r.parsed = Other(i + (bell ? 1 : 2) - at, Got::Reply);
    return r;
}

// ESC ] ... BEL (or ESC \\): a text the terminal reports, its cursor colour
// among them. Never keys, whatever it holds; cut short for good, it is
// dropped whole with one bell.
Parsed ParseOsc(const std::string& p, std::size_t at, bool timedOut) {
    if (timedOut && p.size() == at + 2) return KeyAt(2, Key::AltRightBracket);  // Alt-] alone
    const ReportString report = ReadReportString(p, at, true, timedOut);
    Parsed r = report.parsed;
    const std::string& body = report.body;
    if (r.got == Got::Reply && body.compare(0, 3, "12;") == 0) {
        r.reply.Kind = ReplyKind::CursorColour;
        r.reply.Text = body.substr(3);
    }
    return r;
}

Parsed ParseAltCharacter(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut);

// Whether text from from begins as the style's answer does: "1$r", or "0$r"
// for none.
bool StyleAnswerHead(const std::string& text, std::size_t from) {
    return text.compare(from, 3, "1$r") == 0 || text.compare(from, 3, "0$r") == 0;
}

// ESC P starts the cursor style's answer while it is owed, and wherever
// what follows is one; else it is Alt-P.
bool DcsAnswerAt(const KeyDecoder& d, const std::string& p, std::size_t at) {
    return d.StyleAwaited || StyleAnswerHead(p, at + 2);
}

// ESC P ... ESC \: a device control string the terminal answers with. Only
// the cursor style is read from it; never keys, whatever it holds, and cut
// short for good it is dropped whole with one bell.
Parsed ParseDcs(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut) {
    if (timedOut && p.size() == at + 2) return ParseAltCharacter(d, p, at, timedOut);  // Alt-P alone
    const ReportString report = ReadReportString(p, at, false, timedOut);
    Parsed r = report.parsed;
    if (r.got != Got::Reply) return r;
    const std::string& body = report.body;
    if (!StyleAnswerHead(body, 0)) return r;
    r.reply.Kind = ReplyKind::CursorStyle;
    // Old terminals swap the 1 and the 0; a style named is taken either way.
    const std::string style = body.substr(3);
    if (style.size() >= 3 && style.size() <= 4 && style.compare(style.size() - 2, 2, " q") == 0 &&
        std::isdigit(static_cast<unsigned char>(style[0])) &&
        std::isdigit(static_cast<unsigned char>(style[style.size() - 3])))
        r.reply.Text = style.substr(0, style.size() - 2);
    return r;
}

Parsed ParseEscape(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut);

// ESC ESC ...: Alt with a key that comes as a sequence, or Alt-Esc. Esc
// followed by a paste or an answer is Esc and then that.
Parsed ParseAltSequence(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut) {
    Parsed r;
    if (p.size() - at == 2) {
        if (timedOut) r = KeyAt(2, Key::AltEsc);
        return r;
    }
    if (p[at + 2] != '[' && p[at + 2] != 'O') {
        return KeyAt(2, Key::AltEsc);
    }
    const Parsed inner = ParseEscape(d, p, at + 1, timedOut);
    switch (inner.got) {
        case Got::More: return r;
        case Got::Reply:
        case Got::PasteStart: r = KeyAt(1, Key::Esc); return r;
        case Got::Unknown: r = Other(inner.length + 1, Got::Unknown); return r;
        case Got::Key: {
            // mlterm sends Esc before a key that already says Alt (ESC ESC [1;3P).
            bool already = false;
            for (const PcKeys& n : kNavKeys) already = already || n.Alt == inner.key;
            return KeyAt(inner.length + 1, already ? inner.key : AltOf(inner.key));
        }
    }
    return r;
}

// ESC and a character: that character's key with Alt.
Parsed ParseAltCharacter(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut) {
    Parsed r;
    const auto b = static_cast<unsigned char>(p[at + 1]);
    if (b < 0x80) {
        Key key = Key::Char(static_cast<std::uint8_t>(b == 0x7f ? 8 : b));
        for (const KeySequence& k : d.Table)
            if (k.Bytes.size() == 1 && k.Bytes[0] == p[at + 1]) key = k.Key;
        return KeyAt(2, AltOf(key));
    }
    // No character beyond ASCII has an Alt code: the whole character is refused.
    std::size_t used = 1;
    if (d.Utf8) {
        used = DecodeUtf8(p, at + 1).Used;
        if (used == 0) {
            if (timedOut) r = Other(p.size() - at, Got::Unknown);
            return r;
        }
    }
    return Other(1 + used, Got::Unknown);
}

// One piece of input that starts with Esc, from at; Got::More while it may
// still grow (unless timedOut: then it is taken as it stands).
Parsed ParseEscape(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut) {
    Parsed r;
    if (StartsAt(p, at, kPasteStart)) {
        return Other(std::strlen(kPasteStart), Got::PasteStart);
    }
    bool longer = false;
    for (const KeySequence& k : d.Table) {
        if (StartsAt(p, at, k.Bytes.c_str())) {
            return KeyAt(k.Bytes.size(), k.Key);
        }
        if (CutOf(p, at, k.Bytes.c_str())) longer = true;
    }
    if (longer && !timedOut) return r;
    if (p.size() - at == 1) {
        if (timedOut) r = KeyAt(1, Key::Esc);
        return r;
    }
    const char second = p[at + 1];
    if (second == '[') return ParseCsi(d, p, at, timedOut);
    if (second == 'O') return ParseSs3(p, at, timedOut);
    if (second == ']') return ParseOsc(p, at, timedOut);
    if (second == 'P' && DcsAnswerAt(d, p, at)) return ParseDcs(d, p, at, timedOut);
    if (second == kEsc) return ParseAltSequence(d, p, at, timedOut);
    return ParseAltCharacter(d, p, at, timedOut);
}

void EmitKey(std::vector<DecodedInput>& out, Key key, std::uint8_t source = Typed) {
    DecodedInput in;
    in.Press = PressOf(key, source);
    out.push_back(in);
}

void EmitRefused(std::vector<DecodedInput>& out) {
    DecodedInput in;
    in.Kind = InputKind::Refused;
    out.push_back(in);
}

// Answers come in the order of their requests: one the device has had from
// pasted text is the next of its kind to come, and the device must not
// count it a second time. Its kind as the device is to take it.
ReplyKind TakeOwed(ReplyKind kind, int& again, int& awaited) {
    if (again > 0) {
        --again;
        return ReplyKind::Report;
    }
    if (awaited > 0) --awaited;
    return kind;
}

void EmitReply(KeyDecoder& d, const TerminalReply& reply, std::vector<DecodedInput>& out) {
    DecodedInput in;
    in.Kind = InputKind::Reply;
    in.Reply = reply;
    if (reply.Kind == ReplyKind::Status) in.Reply.Kind = TakeOwed(reply.Kind, d.StatusAgain, d.StatusAwaited);
    if (reply.Kind == ReplyKind::CursorPosition) in.Reply.Kind = TakeOwed(reply.Kind, d.CursorAgain, d.CursorAwaited);
    out.push_back(in);
}

// A pasted character: its code page 437 byte, or ch 0 where it has no place
// in a setting (a control code, or none of the code page's).
void EmitPasted(char32_t code, std::vector<DecodedInput>& out) {
    const std::optional<std::uint8_t> byte = UnicodeToCp437(code);
    EmitKey(out, Key::Char((byte && *byte >= 32 && *byte != 127) ? *byte : 0), Pasted);
}

// Pasted characters from the bytes [at, to). Unless final, a character cut
// at the end is left for its rest; final, it has no place.
void PasteBytes(const KeyDecoder& d, const std::string& p, std::size_t& at, std::size_t to, bool final,
                std::vector<DecodedInput>& out) {
    while (at < to) {
        const auto b = static_cast<unsigned char>(p[at]);
        if (b < 0x80 || !d.Utf8) {
            EmitPasted(b, out);
            ++at;
            continue;
        }
        const Utf8Char c = DecodeUtf8(p, at);
        if (c.Used == 0 || at + c.Used > to) {
            if (!final) return;
            EmitPasted(0, out);
            at = to;
            return;
        }
        EmitPasted(c.Code, out);
        at += c.Used;
    }
}

// Input that can only be the start of an answer owed or of a paste's start
// marker waits the longer time for its next byte.
bool WaitsForCut(const KeyDecoder& d, const std::string& p) {
    if (p.empty()) return false;
    if (d.EscapesDisambiguated && p[0] == kEsc) return true;
    if (d.EscTimedOut && CutOf(p, 0, "[200~")) return true;
    const std::size_t at = (p.size() >= 2 && p[0] == kEsc && p[1] == kEsc) ? 1 : 0;
    if (p[at] != kEsc) return false;
    if (p.size() - at >= 2 && (CutOf(p, at, kPasteStart) || p[at + 1] == ']')) return true;
    if (d.StyleAwaited && p.size() - at == 1) return true;
    if (p.size() - at >= 2 && p[at + 1] == 'P' && DcsAnswerAt(d, p, at)) return true;
    return OwedAnswerCut(d, p, at);
}

long long TypedWait(const KeyDecoder& d) { return WaitsForCut(d, d.Pending) ? kCutWaitMs : kEscDelayMs; }

// A marker cut at the end of the held bytes may still be completed by a
// slow link.
long long TailWait(const KeyDecoder& d) {
    const std::string& p = d.Pending;
    for (std::size_t k = 1; k < 6 && k <= p.size(); ++k) {
        const std::size_t at = p.size() - k;
        if (p[at] == kEsc && (CutOf(p, at, kPasteEnd) || CutOf(p, at, kPasteStart))) return kCutWaitMs;
    }
    return kPasteTailMs;
}

// Whether a step of the typed reading took its input, or must wait for more.
enum class Step : std::uint8_t { Taken, Waits };

Step DecodeTypedCharacter(KeyDecoder& d, std::size_t& at, bool timedOut, std::vector<DecodedInput>& out) {
    const std::string& p = d.Pending;
    const auto b = static_cast<unsigned char>(p[at]);
    if (b < 0x20) {
        for (const KeySequence& k : d.Table) {
            if (k.Bytes.size() == 1 && k.Bytes[0] == p[at]) {
                ++at;
                EmitKey(out, k.Key);
                return Step::Taken;
            }
        }
    }
    if (b < 0x20 || b == 0x7f) {
        ++at;
        if (b != 0) EmitKey(out, Key::Char(b == 0x7f ? 8 : b));  // DEL is what most terminals send for Backspace
        return Step::Taken;                                      // NUL, Ctrl-Space: no PC key gives it
    }
    char32_t code = b;
    std::size_t used = 1;
    if (b >= 0x80 && d.Utf8) {
        const Utf8Char c = DecodeUtf8(p, at);
        code = c.Code;
        used = c.Used;
        if (used == 0) {
            if (!timedOut) return Step::Waits;
            code = 0xFFFD;
            used = p.size() - at;
        }
    }
    at += used;
    const std::optional<std::uint8_t> byte = UnicodeToCp437(code);
    // The control glyphs are for display only: typed, they would put a line
    // end or a control code into a setting.
    if (byte && *byte >= 32 && *byte != 127)
        EmitKey(out, Key::Char(*byte));
    else
        EmitRefused(out);
    return Step::Taken;
}

// The rest of a paste's start marker, cut off behind an Esc that has
// already become a key: the paste is still a paste.
Step DecodeAfterLateEsc(KeyDecoder& d, std::size_t& at, bool timedOut) {
    if (StartsAt(d.Pending, at, "[200~")) {
        at += 5;
        d.Paste = PasteState::Open;
    } else if (CutOf(d.Pending, at, "[200~") && !timedOut) {
        return Step::Waits;
    }
    d.EscTimedOut = false;
    return Step::Taken;
}

void DecodeTyped(KeyDecoder& d, bool timedOut, std::vector<DecodedInput>& out) {
    std::size_t at = 0;
    while (at < d.Pending.size() && d.Paste == PasteState::None) {
        if (d.EscTimedOut) {
            if (DecodeAfterLateEsc(d, at, timedOut) == Step::Waits) break;
            continue;
        }
        if (d.Pending[at] != kEsc) {
            if (DecodeTypedCharacter(d, at, timedOut, out) == Step::Waits) break;
            continue;
        }
        const Parsed r = ParseEscape(d, d.Pending, at, timedOut);
        if (r.got == Got::More) break;
        if (r.got == Got::Key) EmitKey(out, r.key);
        if (r.got == Got::Unknown) EmitRefused(out);
        if (r.got == Got::Reply) EmitReply(d, r.reply, out);
        if (r.got == Got::PasteStart) d.Paste = PasteState::Open;
        // A lone Esc given up on: what follows may be the rest of a paste's start.
        d.EscTimedOut = timedOut && r.got == Got::Key && r.key == Key::Esc && at + 1 == d.Pending.size();
        at += r.length;
    }
    d.Pending.erase(0, at);
}

// Inside a paste every byte is text, Esc and control codes included (as
// characters with no place in a setting), until an end marker; a start
// marker inside it joins a second paste to this one. Nothing in it is timed
// but the silence that ends it: a character or marker cut between two reads
// of a slow link is still whole.
void DecodeOpen(KeyDecoder& d, std::vector<DecodedInput>& out) {
    const std::string& p = d.Pending;
    std::size_t at = 0;
    while (at < p.size()) {
        if (p[at] == kEsc) {
            if (StartsAt(p, at, kPasteEnd)) {
                at += std::strlen(kPasteEnd);
                d.Paste = PasteState::Tail;
                d.EndInFeed = true;
                break;
            }
            if (StartsAt(p, at, kPasteStart)) {
                at += std::strlen(kPasteStart);
                continue;
            }
            if (CutOf(p, at, kPasteEnd) || CutOf(p, at, kPasteStart)) break;
        }
        std::size_t next = p.find(kEsc, at + 1);
        if (next == std::string::npos) next = p.size();
        const std::size_t from = at;
        PasteBytes(d, p, at, next, false, out);
        if (at == from) break;  // a character cut short
    }
    d.Pending.erase(0, at);
}

// n bytes from at were taken out of the held bytes.
void HeldTaken(KeyDecoder& d, std::size_t at, std::size_t n) {
    std::vector<std::pair<std::size_t, long long>> kept;
    for (const auto& r : d.TailReads) {
        std::size_t end = r.first;
        if (end > at) end -= (end - at < n ? end - at : n);
        if (end > 0 && (kept.empty() || end > kept.back().first)) kept.push_back({end, r.second});
    }
    d.TailReads.swap(kept);
}

// An answer the terminal owed, in the bytes held behind a paste's last end
// marker: taken at once, so the pacing hears of it in time. Bytes before a
// later marker were pasted, whatever they look like, and so is all behind a
// start marker.
void TakeOwedReplies(KeyDecoder& d, std::vector<DecodedInput>& out) {
    std::string& p = d.Pending;
    const std::size_t lastEnd = p.rfind(kPasteEnd);
    const std::size_t lastStart = p.rfind(kPasteStart);
    if (lastStart != std::string::npos && (lastEnd == std::string::npos || lastStart > lastEnd)) return;
    const std::size_t from = lastEnd == std::string::npos ? 0 : lastEnd + std::strlen(kPasteEnd);
    std::size_t at = p.find("\x1b[", from);
    while (at != std::string::npos && (StatusOwed(d) > 0 || CursorOwed(d) > 0)) {
        const Parsed r = ParseCsi(d, p, at, false);
        // Behind an Esc it is Esc and the answer, which only the typed
        // reading tells: it waits for the release.
        const bool owed = r.got == Got::Reply && (at == 0 || p[at - 1] != kEsc) &&
                          ((r.reply.Kind == ReplyKind::Status && StatusOwed(d) > 0) ||
                           (r.reply.Kind == ReplyKind::CursorPosition && CursorOwed(d) > 0));
        if (!owed) {
            at = p.find("\x1b[", at + 1);
            continue;
        }
        d.TailTaken.push_back(r.reply.Kind);
        EmitReply(d, r.reply, out);
        p.erase(at, r.length);
        HeldTaken(d, at, r.length);
        // The bytes either side have joined: look again from a little before.
        const std::size_t back = at > kLongestSequence ? at - kLongestSequence : 0;
        at = p.find("\x1b[", back > from ? back : from);
    }
}

// A marker has come behind the answers taken from earlier feeds' held
// bytes: they were pasted text, and the terminal's own are still to come.
void TakenWerePasted(KeyDecoder& d) {
    for (std::size_t i = 0; i < d.TailTakenBefore && i < d.TailTaken.size(); ++i) {
        if (d.TailTaken[i] == ReplyKind::Status) ++d.StatusAgain;
        if (d.TailTaken[i] == ReplyKind::CursorPosition) ++d.CursorAgain;
    }
    d.TailTaken.erase(d.TailTaken.begin(), d.TailTaken.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(d.TailTakenBefore, d.TailTaken.size())));
    d.TailTakenBefore = 0;
}

// Where the held bytes end with the start of an answer owed, cut by the
// link; their size where they do not.
std::size_t OwedCutAt(const KeyDecoder& d) {
    const std::string& p = d.Pending;
    const std::size_t at = p.rfind(kEsc);
    if (at == std::string::npos) return p.size();
    return OwedAnswerCut(d, p, at) ? at : p.size();
}

// After an end marker: what came behind it in the same feed was pasted;
// what comes later is held. Another marker in it shows all before that
// marker was pasted as well; else it waits for the silence that shows it
// typed (FeedKeys).
void DecodeTail(KeyDecoder& d, std::vector<DecodedInput>& out) {
    TakeOwedReplies(d, out);
    const std::string& p = d.Pending;
    const std::size_t end = p.find(kPasteEnd);
    const std::size_t start = p.find(kPasteStart);
    const std::size_t marker = end < start ? end : start;
    if (marker == std::string::npos) {
        if (!d.EndInFeed) return;
        // As inside a paste: a marker or a character cut at the end waits,
        // and so does the start of an answer owed.
        const std::size_t owed = OwedCutAt(d);
        std::string kept = d.Pending.substr(owed);
        d.Pending.erase(owed);
        const std::size_t before = p.size();
        d.Paste = PasteState::Open;
        DecodeOpen(d, out);
        d.Paste = PasteState::Tail;
        HeldTaken(d, 0, before - p.size());
        d.Pending += kept;
        return;
    }
    TakenWerePasted(d);
    std::size_t at = 0;
    PasteBytes(d, p, at, marker, true, out);
    d.Paste = marker == end ? PasteState::Tail : PasteState::Open;
    d.EndInFeed = marker == end;
    d.Pending.erase(0, marker + std::strlen(kPasteEnd));
    HeldTaken(d, 0, marker + std::strlen(kPasteEnd));
}

void Decode(KeyDecoder& d, bool timedOut, std::vector<DecodedInput>& out) {
    for (;;) {
        const std::size_t before = d.Pending.size();
        const PasteState state = d.Paste;
        if (state == PasteState::None) DecodeTyped(d, timedOut, out);
        if (state == PasteState::Open) DecodeOpen(d, out);
        if (state == PasteState::Tail) DecodeTail(d, out);
        if (d.Pending.empty() || (d.Pending.size() == before && d.Paste == state)) return;
    }
}

void EndPaste(KeyDecoder& d, std::vector<DecodedInput>& out) {
    d.Paste = PasteState::None;
    d.EscTimedOut = false;
    // What was taken from behind its end was the terminal's.
    d.TailTaken.clear();
    d.TailTakenBefore = 0;
    EmitKey(out, Key{}, PasteEnd);
}

// A lone Esc held past the Esc wait only because an owed answer may begin
// with it is no Alt for what comes after that wait: unless the late bytes
// go on as an answer (or a paste's start), the Esc is the Esc key, and they
// are read on their own.
void SettleLateEsc(KeyDecoder& d, const std::string& bytes, long long nowMs, std::vector<DecodedInput>& out) {
    if (d.Paste != PasteState::None || d.EscapesDisambiguated || bytes.empty() || nowMs - d.LastByteMs < kEscDelayMs)
        return;
    if (d.Pending != "\x1b" && d.Pending != "\x1b\x1b") return;
    const std::string joined = d.Pending + bytes;
    const Parsed r = ParseEscape(d, joined, joined[1] == kEsc ? 1 : 0, false);
    const bool answer =
        r.got == Got::Reply || r.got == Got::PasteStart || (r.got == Got::More && WaitsForCut(d, joined));
    if (!answer) Decode(d, true, out);
}

// Typed bytes that came at nowMs: what waited too long is settled before
// they join it.
void FeedTyped(KeyDecoder& d, const std::string& bytes, long long nowMs, std::vector<DecodedInput>& out) {
    if (!d.Pending.empty() && nowMs - d.LastByteMs >= TypedWait(d)) Decode(d, true, out);
    SettleLateEsc(d, bytes, nowMs, out);
    if (nowMs - d.LastByteMs >= kCutWaitMs) d.EscTimedOut = false;
    d.Pending += bytes;
    d.LastByteMs = nowMs;
    Decode(d, false, out);
}

// The paste is over: the bytes held behind it were typed, each read of them
// at its own time, so a lone Esc among them is still the Esc key.
void ReleaseTail(KeyDecoder& d, std::vector<DecodedInput>& out) {
    EndPaste(d, out);
    std::string held;
    held.swap(d.Pending);
    std::vector<std::pair<std::size_t, long long>> reads;
    reads.swap(d.TailReads);
    const long long last = d.LastByteMs;
    std::size_t from = 0;
    for (const auto& r : reads) {
        if (r.first <= from || r.first > held.size()) continue;
        FeedTyped(d, held.substr(from, r.first - from), r.second, out);
        from = r.first;
    }
    if (from < held.size()) FeedTyped(d, held.substr(from), last, out);
    d.LastByteMs = last;
}
}  // namespace

KeyDecoder KeyDecoderFor(const std::vector<KeySequence>& terminalKeys, bool utf8) {
    KeyDecoder d;
    d.Utf8 = utf8;
    for (const KeySequence& k : terminalKeys) {
        const bool control = k.Bytes.size() == 1 && static_cast<unsigned char>(k.Bytes[0]) < 0x20 && k.Bytes[0] != kEsc;
        if ((k.Bytes.size() >= 2 && k.Bytes[0] == kEsc) || control) d.Table.push_back(k);
    }
    return d;
}

std::vector<KeySequence> KeysBesideTerminfo(const std::string& term) {
    // There Ctrl-J sends the line feed too; the PC refuses Ctrl-J in every
    // field, while keypad Enter is the Enter that ends one.
    if (term.rfind("alacritty", 0) == 0) return {KeySequence{"\n", Key::Enter}};
    return {};
}

void AwaitReplies(KeyDecoder& d, int status, int cursor) {
    d.StatusAwaited = status > 0 ? status : 0;
    d.CursorAwaited = cursor > 0 ? cursor : 0;
}

void FeedKeys(KeyDecoder& d, const std::string& bytes, long long nowMs, std::vector<DecodedInput>& out) {
    const long long quiet = nowMs - d.LastByteMs;
    d.EndInFeed = false;
    // A paste that fell silent before its end is over; what it left
    // unfinished (a marker or a character begun) was pasted and has no place.
    if (d.Paste == PasteState::Open && quiet >= kPasteSilenceMs) {
        if (!d.Pending.empty()) EmitKey(out, Key{}, Pasted);
        d.Pending.clear();
        EndPaste(d, out);
    }
    // The link has been quiet behind a paste's end: the paste is over, and
    // what came behind it was typed.
    if (d.Paste == PasteState::Tail && quiet >= TailWait(d)) ReleaseTail(d, out);
    // What waited too long is settled before the new bytes join it.
    if (d.Paste == PasteState::None && !d.Pending.empty() && quiet >= TypedWait(d)) Decode(d, true, out);
    SettleLateEsc(d, bytes, nowMs, out);
    if (bytes.empty()) return;
    if (quiet >= kCutWaitMs) d.EscTimedOut = false;
    d.Pending += bytes;
    d.LastByteMs = nowMs;
    d.TailTakenBefore = d.TailTaken.size();
    Decode(d, false, out);
    if (d.Paste != PasteState::Tail) {
        d.TailReads.clear();
        d.TailTaken.clear();
    } else if (!d.Pending.empty() && (d.TailReads.empty() || d.TailReads.back().first < d.Pending.size())) {
        d.TailReads.push_back({d.Pending.size(), nowMs});
    }
}

std::optional<long long> KeyDeadline(const KeyDecoder& d) {
    if (d.Paste == PasteState::Open) return d.LastByteMs + kPasteSilenceMs;
    if (d.Paste == PasteState::Tail) return d.LastByteMs + TailWait(d);
    if (d.Pending.empty()) return std::nullopt;
    return d.LastByteMs + TypedWait(d);
}

}  // namespace tavo
