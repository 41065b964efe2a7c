#include "platform/keys.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "console/cp437.h"

namespace tavo {

namespace {
constexpr char kEsc = '\x1b';
// PC scan codes the screens never act on, but which a key must still carry
// to be refused as the PC refuses it.
constexpr std::uint8_t kScanAltEsc = 1;
constexpr std::uint8_t kScanShiftTab = 15;
constexpr std::uint8_t kScanAltLeftBracket = 26;
constexpr std::uint8_t kScanAltO = 24;
// No key sends a sequence longer than this; a longer one is garbage.
constexpr std::size_t kLongestSequence = 32;
// Nor does a terminal report a text longer than this.
constexpr std::size_t kLongestReport = 256;
constexpr std::uint8_t kScanAltRightBracket = 27;

// The keys that come as sequences, with their PC scan codes plain and with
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
struct PcScans {
    std::uint8_t plain, shift, ctrl, alt;
};
// clang-format off
const PcScans kNavScans[] = {
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107}, {63, 88, 98, 108},
    {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
    {ScanHome, ScanHome, 119, 151},
    {ScanUp, ScanUp, 141, 152},
    {ScanPgUp, ScanPgUp, 132, 153},
    {ScanLeft, ScanLeft, ScanCtrlLeft, 155},
    {ScanRight, ScanRight, ScanCtrlRight, 157},
    {ScanEnd, ScanEnd, ScanCtrlEnd, 159},
    {ScanDown, ScanDown, 145, 160},
    {ScanPgDn, ScanPgDn, 118, 161},
    {ScanIns, ScanIns, 146, 162},
    {ScanDel, ScanDel, 147, 163},
};
// clang-format on

// The Alt scan codes of the letters, the digits and the punctuation keys.
const char kAltLetters[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";  // from scan 16
struct AltChar {
    char ch;
    std::uint8_t scan;
};
const AltChar kAltPunctuation[] = {{'-', 130}, {'=', 131}, {'[', 26}, {']', 27}, {';', 39}, {'\'', 40},
                                   {'`', 41},  {'\\', 43}, {',', 51}, {'.', 52}, {'/', 53}};

// The xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8; the
// kitty keyboard protocol's Caps Lock 64 and Num Lock 128 change no key)
// applied to a key; 0 where the parameter is no modifier at all.
std::uint8_t ModifiedScan(int nav, int modifier) {
    if (modifier < 1 || modifier > 256) return 0;
    const int bits = (modifier - 1) & ~(64 | 128);
    if (bits > 15) return 0;
    const PcScans& s = kNavScans[nav];
    if (bits & (2 | 8)) return s.alt;
    if (bits & 4) return s.ctrl;
    if (bits & 1) return s.shift;
    return s.plain;
}

// What the PC gives for a key pressed with Alt: an extended key, or none
// (scan 0) where it has no code for the combination.
KeyPress AltOf(const KeyPress& k) {
    KeyPress alt;
    if (k.ch == 0) {
        for (const PcScans& s : kNavScans)
            if (s.plain == k.scan) alt.scan = s.alt;
        return alt;
    }
    char c = static_cast<char>(k.ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') {
        for (std::size_t i = 0; i < sizeof kAltLetters - 1; ++i)
            if (kAltLetters[i] == c) alt.scan = static_cast<std::uint8_t>(16 + i);
    } else if (c >= '1' && c <= '9') {
        alt.scan = static_cast<std::uint8_t>(120 + (c - '1'));
    } else if (c == '0') {
        alt.scan = 129;
    } else if (c == '\r') {
        alt.scan = 28;
    } else if (c == '\b') {
        alt.scan = 14;
    } else if (c == '\t') {
        alt.scan = 165;
    } else if (c == kEsc) {
        alt.scan = kScanAltEsc;
    } else {
        for (const AltChar& a : kAltPunctuation)
            if (a.ch == c) alt.scan = a.scan;
    }
    return alt;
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
int StatusOwed(const KeyDecoder& d) { return d.statusAwaited + d.statusAgain; }
int CursorOwed(const KeyDecoder& d) { return d.cursorAwaited + d.cursorAgain; }

enum class Got { More, Key, Unknown, Reply, PasteStart };

// One piece of input at the start of the pending bytes.
struct Parsed {
    Got got = Got::More;
    std::size_t length = 0;
    KeyPress key;
    TerminalReply reply;
};

void SetKey(Parsed& r, std::size_t length, std::uint8_t ch, std::uint8_t scan) {
    r.got = (ch == 0 && scan == 0) ? Got::Unknown : Got::Key;
    r.length = length;
    r.key = KeyPress{ch, scan};
}

void SetExt(Parsed& r, std::size_t length, std::uint8_t scan) { SetKey(r, length, 0, scan); }

void SetOther(Parsed& r, std::size_t length, Got got, ReplyKind kind = ReplyKind::Report) {
    r.got = got;
    r.length = length;
    r.reply = TerminalReply{};
    r.reply.kind = kind;
}

// The numbers of a parameter string ("1;5"); false where it is not one.
bool Numbers(const std::string& params, std::vector<int>& n) {
    n.clear();
    if (params.empty()) return true;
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
            return false;
        }
    }
    n.push_back(digits ? value : 1);
    return true;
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

// The modifier of a cursor or function key: none, the legacy lone one, or 1;m.
bool LetterModifier(const std::vector<int>& n, int& modifier) {
    modifier = 1;
    if (n.size() == 1) modifier = n[0];
    if (n.size() == 2 && n[0] == 1) modifier = n[1];
    return n.size() <= 1 || (n.size() == 2 && n[0] == 1);
}

// The kitty keyboard protocol's functional keys that the PC has: the
// keypad's own codes, and those no PC key answers at all (the lock and
// modifier keys alone, reported in some modes).
const struct {
    int code;
    char ch;  // 0: the navigation key
    int nav;
} kKittyKeypad[] = {
    {57399, '0', 0}, {57400, '1', 0}, {57401, '2', 0}, {57402, '3', 0},  {57403, '4', 0},  {57404, '5', 0},
    {57405, '6', 0}, {57406, '7', 0}, {57407, '8', 0}, {57408, '9', 0},  {57409, '.', 0},  {57410, '/', 0},
    {57411, '*', 0}, {57412, '-', 0}, {57413, '+', 0}, {57414, '\r', 0}, {57415, '=', 0},  {57416, ',', 0},
    {57417, 0, Left}, {57418, 0, Right}, {57419, 0, Up}, {57420, 0, Down}, {57421, 0, PgUp}, {57422, 0, PgDn},
    {57423, 0, Home}, {57424, 0, End},   {57425, 0, Ins}, {57426, 0, Del},
};

bool KittySilent(int code) { return (code >= 57358 && code <= 57363) || (code >= 57441 && code <= 57452); }

// ESC [ code[:alternates] [; modifiers[:event]] [; text] u: a key of the
// kitty keyboard protocol, Esc and the Alt and Ctrl keys among them.
void CsiU(const std::string& params, std::size_t length, Parsed& r) {
    SetOther(r, length, Got::Unknown);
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
            return;
        }
    }
    if (!digits) fields.back().back() = 1;
    if (params.empty() || params[0] == ';' || params[0] == ':') return;
    const int field[3] = {fields[0][0], fields.size() > 1 ? fields[1][0] : 1,
                          fields.size() > 1 && fields[1].size() > 1 ? fields[1][1] : 1};  // code, modifiers, event
    const int code = field[0];
    const int bits = (field[1] > 0 ? field[1] - 1 : 0) & ~(64 | 128);  // Caps Lock and Num Lock change no key
    // A release is no key press; nor is a lock or modifier key on its own.
    if (field[2] == 3 || KittySilent(code)) {
        SetOther(r, length, Got::Reply);
        return;
    }
    const bool alt = (bits & (2 | 32)) != 0;
    const bool ctrl = (bits & 4) != 0;
    KeyPress key;
    if (code == 27 || code == 13 || code == 9 || code == 127) {
        key.ch = static_cast<std::uint8_t>(code == 127 ? 8 : code);
    } else if (code >= 32 && code <= 126) {
        key.ch = static_cast<std::uint8_t>(code);
        if ((bits & 1) && code >= 'a' && code <= 'z') key.ch = static_cast<std::uint8_t>(code - 'a' + 'A');
    } else {
        for (const auto& kp : kKittyKeypad) {
            if (kp.code != code) continue;
            if (kp.ch == 0) {
                SetExt(r, length, ModifiedScan(kp.nav, 1 + (alt ? 2 : 0) + (ctrl ? 4 : 0)));
                return;
            }
            key.ch = static_cast<std::uint8_t>(kp.ch);
        }
        if (key.ch == 0) return;
    }
    if (alt) {
        SetExt(r, length, AltOf(key).scan);
        return;
    }
    if (ctrl) {
        // The PC's Ctrl with a key: the letters' control codes, Ctrl-[ ] \ and
        // Ctrl-Enter, Ctrl-Backspace; no other.
        const char c = static_cast<char>(key.ch);
        if (c >= 'a' && c <= 'z') key.ch = static_cast<std::uint8_t>(c - 'a' + 1);
        else if (c >= 'A' && c <= 'Z') key.ch = static_cast<std::uint8_t>(c - 'A' + 1);
        else if (c == '[' || c == '\\' || c == ']') key.ch = static_cast<std::uint8_t>(c - '[' + 27);
        else if (c == '\r') key.ch = 10;
        else if (c == '\b') key.ch = 127;
        else return;
    }
    if (key.ch == '\t' && (bits & 1)) {
        SetExt(r, length, kScanShiftTab);
        return;
    }
    SetKey(r, length, key.ch, 0);
}

void CsiMeaning(const KeyDecoder& d, const std::string& params, bool intermediates, char final, std::size_t length,
                Parsed& r) {
    SetOther(r, length, Got::Unknown);
    // The private parameters are the terminal's reports, never keys.
    if (!params.empty() && std::strchr("<=>?", params[0]) != nullptr) {
        const bool flags = params[0] == '?' && final == 'u' && !intermediates;
        SetOther(r, length, Got::Reply, flags ? ReplyKind::KeyboardFlags : ReplyKind::Report);
        return;
    }
    if (intermediates) return;
    if (final == 'u') {
        CsiU(params, length, r);
        return;
    }
    std::vector<int> n;
    if (!Numbers(params, n)) return;
    if (final == 'n') {
        const bool status = params == "0" || params == "3";
        SetOther(r, length, Got::Reply, status ? ReplyKind::Status : ReplyKind::Report);
        return;
    }
    if (final == 'R' && n.size() == 2 && (CursorOwed(d) > 0 || n[0] != 1)) {
        // Shift-F3 is ESC [1;2R too: a cursor report only while one is awaited.
        SetOther(r, length, Got::Reply, CursorOwed(d) > 0 ? ReplyKind::CursorPosition : ReplyKind::Report);
        r.reply.row = n[0];
        r.reply.col = n[1];
        return;
    }
    if (std::strchr("ctxy", final) != nullptr || ((final == 'I' || final == 'O') && n.empty())) {
        SetOther(r, length, Got::Reply);
        return;
    }
    int modifier = 1;
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        if (n.empty() || n.size() > 2) return;
        int key = TildeKey(n[0]);
        if (final == '~') modifier = n.size() == 2 ? n[1] : 1;
        if (final == '^') modifier = 5;
        if (final == '$') modifier = 2;
        if (final == '@') modifier = 6;
        if (key < 0 && (key = RxvtShiftedF(n[0])) >= 0) modifier = 2;
        if (key >= 0) SetExt(r, length, ModifiedScan(key, modifier));
        return;
    }
    const char* const letters = "ABCDHFPQRS";
    const int letterKeys[] = {Up, Down, Right, Left, Home, End, F1, F2, F3, F4};
    const char* at = std::strchr(letters, final);
    if (final == 'P' && n.empty() && !d.escapesDisambiguated) {
        SetExt(r, length, ScanDel);  // st, outside keypad-transmit mode; F1 where the kitty protocol is on
    } else if (at != nullptr && LetterModifier(n, modifier)) {
        SetExt(r, length, ModifiedScan(letterKeys[at - letters], modifier));
    } else if (final >= 'a' && final <= 'd' && n.empty()) {
        SetExt(r, length, ModifiedScan(letterKeys[final - 'a'], 1));  // rxvt's Shift with the arrows
    } else if (final == 'Z' && LetterModifier(n, modifier)) {
        SetExt(r, length, kScanShiftTab);
    } else if (final == 'J' && n.empty()) {
        SetExt(r, length, ScanCtrlEnd);  // st, outside keypad-transmit mode
    } else if (final == 'h' && n.size() == 1 && n[0] == 4) {
        SetExt(r, length, ScanIns);  // st, outside keypad-transmit mode
    }
}

// ESC [ ... : a control sequence, from at.
void ParseCsi(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut, Parsed& r) {
    std::size_t i = at + 2;
    if (i < p.size() && p[i] == '[') {  // the Linux console's F1..F5
        if (i + 1 >= p.size()) {
            if (timedOut) SetOther(r, p.size() - at, Got::Unknown);
            return;
        }
        const char f = p[i + 1];
        SetOther(r, 4, Got::Unknown);
        if (f >= 'A' && f <= 'E') SetExt(r, 4, kNavScans[F1 + (f - 'A')].plain);
        return;
    }
    const std::size_t paramsFrom = i;
    while (i < p.size() && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
    const std::size_t paramsTo = i;
    // rxvt ends its Shift forms with '$', elsewhere a byte within a sequence.
    const bool rxvtShift = i < p.size() && p[i] == '$' && (i == paramsFrom || p[paramsFrom] < 0x3C);
    while (!rxvtShift && i < p.size() && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
    if (i == p.size()) {
        if (i - at > kLongestSequence) SetOther(r, i - at, Got::Unknown);
        if (!timedOut) return;
        if (i == at + 2)
            SetExt(r, 2, kScanAltLeftBracket);
        else
            SetOther(r, i - at, Got::Unknown);
        return;
    }
    const auto b = static_cast<unsigned char>(p[i]);
    // A byte that cannot stand in a sequence breaks it: what came before it
    // is dropped, and the byte is read anew.
    if ((b < 0x40 || b > 0x7E) && !rxvtShift) {
        SetOther(r, i - at, Got::Unknown);
        return;
    }
    if (i + 1 - at > kLongestSequence) {
        SetOther(r, i + 1 - at, Got::Unknown);
        return;
    }
    CsiMeaning(d, p.substr(paramsFrom, paramsTo - paramsFrom), paramsTo != i, static_cast<char>(b), i + 1 - at, r);
}

// ESC O ... : the application cursor keys, F1..F4 and the keypad.
void ParseSs3(const std::string& p, std::size_t at, bool timedOut, Parsed& r) {
    std::size_t i = at + 2;
    int modifier = 0;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9' && i - at < 4) modifier = modifier * 10 + (p[i++] - '0');
    if (i == p.size()) {
        if (!timedOut) return;
        if (i == at + 2)
            SetExt(r, 2, kScanAltO);  // Alt-Shift-O
        else
            SetOther(r, i - at, Got::Unknown);
        return;
    }
    const char f = p[i];
    if (f < 0x40 || f > 0x7E) {
        SetOther(r, i - at, Got::Unknown);
        return;
    }
    const std::size_t length = i + 1 - at;
    if (modifier == 0) modifier = 1;
    SetOther(r, length, Got::Unknown);
    const char* const letters = "ABCDHFPQRS";
    const int letterKeys[] = {Up, Down, Right, Left, Home, End, F1, F2, F3, F4};
    const char* const ctrlArrows = "abcd";  // rxvt
    const int ctrlKeys[] = {Up, Down, Right, Left};
    // The application keypad: Enter, the digits and . + - * / = ,
    const char* const keypad = "MpqrstuvwxynkmjoXl";
    const char* const keypadChars = "\r0123456789.+-*/=,";
    if (const char* k = std::strchr(letters, f)) {
        SetExt(r, length, ModifiedScan(letterKeys[k - letters], modifier));
    } else if (const char* c = std::strchr(ctrlArrows, f)) {
        SetExt(r, length, ModifiedScan(ctrlKeys[c - ctrlArrows], 5));
    } else if (const char* kp = std::strchr(keypad, f)) {
        SetKey(r, length, static_cast<std::uint8_t>(keypadChars[kp - keypad]), 0);
    }
}

// ESC ] ... BEL (or ESC \\): a text the terminal reports, its cursor colour
// among them. Never keys, whatever it holds; cut short for good, it is
// dropped whole with one bell.
void ParseOsc(const std::string& p, std::size_t at, bool timedOut, Parsed& r) {
    std::size_t i = at + 2;
    while (i < p.size() && i - at <= kLongestReport && p[i] != '\a' && p[i] != kEsc) ++i;
    const bool bell = i < p.size() && p[i] == '\a';
    const bool st = i + 1 < p.size() && p[i] == kEsc && p[i + 1] == '\\';
    if (!bell && !st) {
        const bool more = i - at <= kLongestReport && (i == p.size() || (p[i] == kEsc && i + 1 == p.size()));
        if (more && !timedOut) return;
        if (i == at + 2 && p.size() == at + 2)
            SetExt(r, 2, kScanAltRightBracket);  // Alt-] alone
        else
            SetOther(r, (more ? p.size() : i) - at, Got::Unknown);
        return;
    }
    const std::string body = p.substr(at + 2, i - at - 2);
    SetOther(r, i + (bell ? 1 : 2) - at, Got::Reply);
    if (body.compare(0, 3, "12;") == 0) {
        r.reply.kind = ReplyKind::CursorColour;
        r.reply.text = body.substr(3);
    }
}

void ParseAltCharacter(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut, Parsed& r);

// ESC P starts the cursor style's answer while it is owed, and wherever
// what follows is one ("1$r", or "0$r" for none); else it is Alt-P.
bool DcsAnswerAt(const KeyDecoder& d, const std::string& p, std::size_t at) {
    if (d.styleAwaited) return true;
    const std::string head = p.substr(at + 2, 3);
    return head == "1$r" || head == "0$r";
}

// ESC P ... ESC \: a device control string the terminal answers with. Only
// the cursor style is read from it; never keys, whatever it holds, and cut
// short for good it is dropped whole with one bell.
void ParseDcs(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut, Parsed& r) {
    std::size_t i = at + 2;
    while (i < p.size() && i - at <= kLongestReport && p[i] != kEsc) ++i;
    if (i + 1 >= p.size() || p[i + 1] != '\\') {
        const bool more = i - at <= kLongestReport && i + 1 >= p.size();
        if (more && !timedOut) return;
        if (p.size() == at + 2)
            ParseAltCharacter(d, p, at, timedOut, r);  // Alt-P alone
        else
            SetOther(r, (more ? p.size() : i) - at, Got::Unknown);
        return;
    }
    const std::string body = p.substr(at + 2, i - at - 2);
    SetOther(r, i + 2 - at, Got::Reply);
    if (body.compare(0, 3, "1$r") != 0 && body.compare(0, 3, "0$r") != 0) return;
    r.reply.kind = ReplyKind::CursorStyle;
    // Old terminals swap the 1 and the 0; a style named is taken either way.
    const std::string style = body.substr(3);
    if (style.size() >= 3 && style.size() <= 4 && style.compare(style.size() - 2, 2, " q") == 0 &&
        std::isdigit(static_cast<unsigned char>(style[0])) &&
        std::isdigit(static_cast<unsigned char>(style[style.size() - 3])))
        r.reply.text = style.substr(0, style.size() - 2);
}

void ParseEscape(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut, Parsed& r);

// ESC ESC ...: Alt with a key that comes as a sequence, or Alt-Esc. Esc
// followed by a paste or an answer is Esc and then that.
void ParseAltSequence(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut, Parsed& r) {
    if (p.size() - at == 2) {
        if (timedOut) SetExt(r, 2, kScanAltEsc);
        return;
    }
    if (p[at + 2] != '[' && p[at + 2] != 'O') {
        SetExt(r, 2, kScanAltEsc);
        return;
    }
    Parsed inner;
    ParseEscape(d, p, at + 1, timedOut, inner);
    switch (inner.got) {
        case Got::More: return;
        case Got::Reply:
        case Got::PasteStart: SetKey(r, 1, 27, 0); return;
        case Got::Unknown: SetOther(r, inner.length + 1, Got::Unknown); return;
        case Got::Key: {
            // mlterm sends Esc before a key that already says Alt (ESC ESC [1;3P).
            bool already = false;
            for (const PcScans& n : kNavScans) already = already || (inner.key.ch == 0 && n.alt == inner.key.scan);
            const KeyPress alt = already ? inner.key : AltOf(inner.key);
            SetKey(r, inner.length + 1, 0, alt.scan);
            return;
        }
    }
}

// ESC and a character: that character's key with Alt.
void ParseAltCharacter(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut, Parsed& r) {
    const auto b = static_cast<unsigned char>(p[at + 1]);
    if (b < 0x80) {
        KeyPress key{static_cast<std::uint8_t>(b == 0x7f ? 8 : b), 0};
        for (const KeySequence& k : d.table)
            if (k.bytes.size() == 1 && k.bytes[0] == p[at + 1]) key = k.key;
        const KeyPress alt = AltOf(key);
        SetExt(r, 2, alt.scan);
        return;
    }
    // No character beyond ASCII has an Alt code: the whole character is refused.
    std::size_t used = 1;
    if (d.utf8) {
        char32_t code = 0;
        DecodeUtf8(p, at + 1, code, used);
        if (used == 0) {
            if (timedOut) SetOther(r, p.size() - at, Got::Unknown);
            return;
        }
    }
    SetOther(r, 1 + used, Got::Unknown);
}

// One piece of input that starts with Esc, from at; Got::More while it may
// still grow (unless timedOut: then it is taken as it stands).
void ParseEscape(const KeyDecoder& d, const std::string& p, std::size_t at, bool timedOut, Parsed& r) {
    r = Parsed{};
    if (StartsAt(p, at, kPasteStart)) {
        SetOther(r, std::strlen(kPasteStart), Got::PasteStart);
        return;
    }
    bool longer = false;
    for (const KeySequence& k : d.table) {
        if (StartsAt(p, at, k.bytes.c_str())) {
            SetKey(r, k.bytes.size(), k.key.ch, k.key.scan);
            return;
        }
        if (CutOf(p, at, k.bytes.c_str())) longer = true;
    }
    if (longer && !timedOut) return;
    if (p.size() - at == 1) {
        if (timedOut) SetKey(r, 1, 27, 0);
        return;
    }
    const char second = p[at + 1];
    if (second == '[')
        ParseCsi(d, p, at, timedOut, r);
    else if (second == 'O')
        ParseSs3(p, at, timedOut, r);
    else if (second == ']')
        ParseOsc(p, at, timedOut, r);
    else if (second == 'P' && DcsAnswerAt(d, p, at))
        ParseDcs(d, p, at, timedOut, r);
    else if (second == kEsc)
        ParseAltSequence(d, p, at, timedOut, r);
    else
        ParseAltCharacter(d, p, at, timedOut, r);
}

void EmitKey(std::vector<DecodedInput>& out, std::uint8_t ch, std::uint8_t scan, std::uint8_t source = Typed) {
    DecodedInput in;
    in.key = KeyPress{ch, scan, source};
    out.push_back(in);
}

void EmitRefused(std::vector<DecodedInput>& out) {
    DecodedInput in;
    in.kind = InputKind::Refused;
    out.push_back(in);
}

// Answers come in the order of their requests: one the device has had from
// pasted text is the next of its kind to come, and the device must not
// count it a second time.
void EmitReply(KeyDecoder& d, const TerminalReply& reply, std::vector<DecodedInput>& out) {
    DecodedInput in;
    in.kind = InputKind::Reply;
    in.reply = reply;
    if (reply.kind == ReplyKind::Status) {
        if (d.statusAgain > 0) {
            --d.statusAgain;
            in.reply.kind = ReplyKind::Report;
        } else if (d.statusAwaited > 0) {
            --d.statusAwaited;
        }
    }
    if (reply.kind == ReplyKind::CursorPosition) {
        if (d.cursorAgain > 0) {
            --d.cursorAgain;
            in.reply.kind = ReplyKind::Report;
        } else if (d.cursorAwaited > 0) {
            --d.cursorAwaited;
        }
    }
    out.push_back(in);
}

// A pasted character: its code page 437 byte, or ch 0 where it has no place
// in a setting (a control code, or none of the code page's).
void EmitPasted(char32_t code, std::vector<DecodedInput>& out) {
    std::uint8_t byte = 0;
    bool found = false;
    UnicodeToCp437(code, byte, found);
    EmitKey(out, (found && byte >= 32 && byte != 127) ? byte : 0, 0, Pasted);
}

// Pasted characters from the bytes [at, to). Unless final, a character cut
// at the end is left for its rest; final, it has no place.
void PasteBytes(const KeyDecoder& d, const std::string& p, std::size_t& at, std::size_t to, bool final,
                std::vector<DecodedInput>& out) {
    while (at < to) {
        const auto b = static_cast<unsigned char>(p[at]);
        if (b < 0x80 || !d.utf8) {
            EmitPasted(b, out);
            ++at;
            continue;
        }
        char32_t code = 0;
        std::size_t used = 0;
        DecodeUtf8(p, at, code, used);
        if (used == 0 || at + used > to) {
            if (!final) return;
            EmitPasted(0, out);
            at = to;
            return;
        }
        EmitPasted(code, out);
        at += used;
    }
}

// Input that can only be the start of an answer owed or of a paste's start
// marker waits the longer time for its next byte.
bool WaitsForCut(const KeyDecoder& d, const std::string& p) {
    if (p.empty()) return false;
    if (d.escapesDisambiguated && p[0] == kEsc) return true;
    if (d.escTimedOut && CutOf(p, 0, "[200~")) return true;
    const std::size_t at = (p.size() >= 2 && p[0] == kEsc && p[1] == kEsc) ? 1 : 0;
    if (p[at] != kEsc) return false;
    if (p.size() - at >= 2 && (CutOf(p, at, kPasteStart) || p[at + 1] == ']')) return true;
    if (d.styleAwaited && p.size() - at == 1) return true;
    if (p.size() - at >= 2 && p[at + 1] == 'P' && DcsAnswerAt(d, p, at)) return true;
    if (StatusOwed(d) > 0 && (CutOf(p, at, "\x1b[0n") || CutOf(p, at, "\x1b[3n"))) return true;
    return CursorOwed(d) > 0 && CutOfCursorReport(p, at);
}

long long TypedWait(const KeyDecoder& d) { return WaitsForCut(d, d.pending) ? kCutWaitMs : kEscDelayMs; }

// A marker cut at the end of the held bytes may still be completed by a
// slow link.
long long TailWait(const KeyDecoder& d) {
    const std::string& p = d.pending;
    for (std::size_t k = 1; k < 6 && k <= p.size(); ++k) {
        const std::size_t at = p.size() - k;
        if (p[at] == kEsc && (CutOf(p, at, kPasteEnd) || CutOf(p, at, kPasteStart))) return kCutWaitMs;
    }
    return kPasteTailMs;
}

void DecodeTypedCharacter(KeyDecoder& d, std::size_t& at, bool timedOut, std::vector<DecodedInput>& out, bool& wait) {
    const std::string& p = d.pending;
    const auto b = static_cast<unsigned char>(p[at]);
    if (b < 0x20) {
        for (const KeySequence& k : d.table) {
            if (k.bytes.size() == 1 && k.bytes[0] == p[at]) {
                ++at;
                EmitKey(out, k.key.ch, k.key.scan);
                return;
            }
        }
    }
    if (b < 0x20 || b == 0x7f) {
        ++at;
        if (b != 0) EmitKey(out, b == 0x7f ? 8 : b, 0);  // DEL is what most terminals send for Backspace
        return;                                          // NUL, Ctrl-Space: no PC key gives it
    }
    char32_t code = b;
    std::size_t used = 1;
    if (b >= 0x80 && d.utf8) {
        DecodeUtf8(p, at, code, used);
        if (used == 0) {
            if (!timedOut) {
                wait = true;
                return;
            }
            code = 0xFFFD;
            used = p.size() - at;
        }
    }
    at += used;
    std::uint8_t byte = 0;
    bool found = false;
    UnicodeToCp437(code, byte, found);
    // The control glyphs are for display only: typed, they would put a line
    // end or a control code into a setting.
    if (found && byte >= 32 && byte != 127)
        EmitKey(out, byte, 0);
    else
        EmitRefused(out);
}

// The rest of a paste's start marker, cut off behind an Esc that has
// already become a key: the paste is still a paste.
void DecodeAfterLateEsc(KeyDecoder& d, std::size_t& at, bool timedOut, bool& wait) {
    if (StartsAt(d.pending, at, "[200~")) {
        at += 5;
        d.paste = PasteState::Open;
    } else if (CutOf(d.pending, at, "[200~") && !timedOut) {
        wait = true;
        return;
    }
    d.escTimedOut = false;
}

void DecodeTyped(KeyDecoder& d, bool timedOut, std::vector<DecodedInput>& out) {
    std::size_t at = 0;
    while (at < d.pending.size() && d.paste == PasteState::None) {
        bool wait = false;
        if (d.escTimedOut) {
            DecodeAfterLateEsc(d, at, timedOut, wait);
            if (wait) break;
            continue;
        }
        if (d.pending[at] != kEsc) {
            DecodeTypedCharacter(d, at, timedOut, out, wait);
            if (wait) break;
            continue;
        }
        Parsed r;
        ParseEscape(d, d.pending, at, timedOut, r);
        if (r.got == Got::More) break;
        if (r.got == Got::Key) EmitKey(out, r.key.ch, r.key.scan);
        if (r.got == Got::Unknown) EmitRefused(out);
        if (r.got == Got::Reply) EmitReply(d, r.reply, out);
        if (r.got == Got::PasteStart) d.paste = PasteState::Open;
        // A lone Esc given up on: what follows may be the rest of a paste's start.
        d.escTimedOut = timedOut && r.got == Got::Key && r.key.ch == 27 && at + 1 == d.pending.size();
        at += r.length;
    }
    d.pending.erase(0, at);
}

// Inside a paste every byte is text, Esc and control codes included (as
// characters with no place in a setting), until an end marker; a start
// marker inside it joins a second paste to this one. Nothing in it is timed
// but the silence that ends it: a character or marker cut between two reads
// of a slow link is still whole.
void DecodeOpen(KeyDecoder& d, std::vector<DecodedInput>& out) {
    const std::string& p = d.pending;
    std::size_t at = 0;
    while (at < p.size()) {
        if (p[at] == kEsc) {
            if (StartsAt(p, at, kPasteEnd)) {
                at += std::strlen(kPasteEnd);
                d.paste = PasteState::Tail;
                d.endInFeed = true;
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
    d.pending.erase(0, at);
}

// n bytes from at were taken out of the held bytes.
void HeldTaken(KeyDecoder& d, std::size_t at, std::size_t n) {
    std::vector<std::pair<std::size_t, long long>> kept;
    for (const auto& r : d.tailReads) {
        std::size_t end = r.first;
        if (end > at) end -= (end - at < n ? end - at : n);
        if (end > 0 && (kept.empty() || end > kept.back().first)) kept.push_back({end, r.second});
    }
    d.tailReads.swap(kept);
}

// An answer the terminal owed, in the bytes held behind a paste's last end
// marker: taken at once, so the pacing hears of it in time. Bytes before a
// later marker were pasted, whatever they look like, and so is all behind a
// start marker.
void TakeOwedReplies(KeyDecoder& d, std::vector<DecodedInput>& out) {
    std::string& p = d.pending;
    const std::size_t lastEnd = p.rfind(kPasteEnd);
    const std::size_t lastStart = p.rfind(kPasteStart);
    if (lastStart != std::string::npos && (lastEnd == std::string::npos || lastStart > lastEnd)) return;
    const std::size_t from = lastEnd == std::string::npos ? 0 : lastEnd + std::strlen(kPasteEnd);
    std::size_t at = p.find("\x1b[", from);
    while (at != std::string::npos && (StatusOwed(d) > 0 || CursorOwed(d) > 0)) {
        Parsed r;
        ParseCsi(d, p, at, false, r);
        // Behind an Esc it is Esc and the answer, which only the typed
        // reading tells: it waits for the release.
        const bool owed = r.got == Got::Reply && (at == 0 || p[at - 1] != kEsc) &&
                          ((r.reply.kind == ReplyKind::Status && StatusOwed(d) > 0) ||
                           (r.reply.kind == ReplyKind::CursorPosition && CursorOwed(d) > 0));
        if (!owed) {
            at = p.find("\x1b[", at + 1);
            continue;
        }
        d.tailTaken.push_back(r.reply.kind);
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
    for (std::size_t i = 0; i < d.tailTakenBefore && i < d.tailTaken.size(); ++i) {
        if (d.tailTaken[i] == ReplyKind::Status) ++d.statusAgain;
        if (d.tailTaken[i] == ReplyKind::CursorPosition) ++d.cursorAgain;
    }
    d.tailTaken.erase(d.tailTaken.begin(),
                      d.tailTaken.begin() + static_cast<std::ptrdiff_t>(std::min(d.tailTakenBefore, d.tailTaken.size())));
    d.tailTakenBefore = 0;
}

// Where the held bytes end with the start of an answer owed, cut by the
// link; their size where they do not.
std::size_t OwedCutAt(const KeyDecoder& d) {
    const std::string& p = d.pending;
    const std::size_t at = p.rfind(kEsc);
    if (at == std::string::npos) return p.size();
    const bool status = StatusOwed(d) > 0 && (CutOf(p, at, "\x1b[0n") || CutOf(p, at, "\x1b[3n"));
    const bool cursor = CursorOwed(d) > 0 && CutOfCursorReport(p, at);
    return status || cursor ? at : p.size();
}

// After an end marker: what came behind it in the same feed was pasted;
// what comes later is held. Another marker in it shows all before that
// marker was pasted as well; else it waits for the silence that shows it
// typed (FeedKeys).
void DecodeTail(KeyDecoder& d, std::vector<DecodedInput>& out) {
    TakeOwedReplies(d, out);
    const std::string& p = d.pending;
    const std::size_t end = p.find(kPasteEnd);
    const std::size_t start = p.find(kPasteStart);
    const std::size_t marker = end < start ? end : start;
    if (marker == std::string::npos) {
        if (!d.endInFeed) return;
        // As inside a paste: a marker or a character cut at the end waits,
        // and so does the start of an answer owed.
        const std::size_t owed = OwedCutAt(d);
        std::string kept = d.pending.substr(owed);
        d.pending.erase(owed);
        const std::size_t before = p.size();
        d.paste = PasteState::Open;
        DecodeOpen(d, out);
        d.paste = PasteState::Tail;
        HeldTaken(d, 0, before - p.size());
        d.pending += kept;
        return;
    }
    TakenWerePasted(d);
    std::size_t at = 0;
    PasteBytes(d, p, at, marker, true, out);
    d.paste = marker == end ? PasteState::Tail : PasteState::Open;
    d.endInFeed = marker == end;
    d.pending.erase(0, marker + std::strlen(kPasteEnd));
    HeldTaken(d, 0, marker + std::strlen(kPasteEnd));
}

void Decode(KeyDecoder& d, bool timedOut, std::vector<DecodedInput>& out) {
    for (;;) {
        const std::size_t before = d.pending.size();
        const PasteState state = d.paste;
        if (state == PasteState::None) DecodeTyped(d, timedOut, out);
        if (state == PasteState::Open) DecodeOpen(d, out);
        if (state == PasteState::Tail) DecodeTail(d, out);
        if (d.pending.empty() || (d.pending.size() == before && d.paste == state)) return;
    }
}

void EndPaste(KeyDecoder& d, std::vector<DecodedInput>& out) {
    d.paste = PasteState::None;
    d.escTimedOut = false;
    // What was taken from behind its end was the terminal's.
    d.tailTaken.clear();
    d.tailTakenBefore = 0;
    EmitKey(out, 0, 0, PasteEnd);
}

// A lone Esc held past the Esc wait only because an owed answer may begin
// with it is no Alt for what comes after that wait: unless the late bytes
// go on as an answer (or a paste's start), the Esc is the Esc key, and they
// are read on their own.
void SettleLateEsc(KeyDecoder& d, const std::string& bytes, long long nowMs, std::vector<DecodedInput>& out) {
    if (d.paste != PasteState::None || d.escapesDisambiguated || bytes.empty() || nowMs - d.lastByteMs < kEscDelayMs)
        return;
    if (d.pending != "\x1b" && d.pending != "\x1b\x1b") return;
    const std::string joined = d.pending + bytes;
    Parsed r;
    ParseEscape(d, joined, joined[1] == kEsc ? 1 : 0, false, r);
    const bool answer = r.got == Got::Reply || r.got == Got::PasteStart ||
                        (r.got == Got::More && WaitsForCut(d, joined));
    if (!answer) Decode(d, true, out);
}

// Typed bytes that came at nowMs: what waited too long is settled before
// they join it.
void FeedTyped(KeyDecoder& d, const std::string& bytes, long long nowMs, std::vector<DecodedInput>& out) {
    if (!d.pending.empty() && nowMs - d.lastByteMs >= TypedWait(d)) Decode(d, true, out);
    SettleLateEsc(d, bytes, nowMs, out);
    if (nowMs - d.lastByteMs >= kCutWaitMs) d.escTimedOut = false;
    d.pending += bytes;
    d.lastByteMs = nowMs;
    Decode(d, false, out);
}

// The paste is over: the bytes held behind it were typed, each read of them
// at its own time, so a lone Esc among them is still the Esc key.
void ReleaseTail(KeyDecoder& d, std::vector<DecodedInput>& out) {
    EndPaste(d, out);
    std::string held;
    held.swap(d.pending);
    std::vector<std::pair<std::size_t, long long>> reads;
    reads.swap(d.tailReads);
    const long long last = d.lastByteMs;
    std::size_t from = 0;
    for (const auto& r : reads) {
        if (r.first <= from || r.first > held.size()) continue;
        FeedTyped(d, held.substr(from, r.first - from), r.second, out);
        from = r.first;
    }
    if (from < held.size()) FeedTyped(d, held.substr(from), last, out);
    d.lastByteMs = last;
}
}  // namespace

void InitKeyDecoder(KeyDecoder& d, const std::vector<KeySequence>& terminalKeys, bool utf8) {
    d = KeyDecoder{};
    d.utf8 = utf8;
    for (const KeySequence& k : terminalKeys) {
        const bool control = k.bytes.size() == 1 && static_cast<unsigned char>(k.bytes[0]) < 0x20 && k.bytes[0] != kEsc;
        if ((k.bytes.size() >= 2 && k.bytes[0] == kEsc) || control) d.table.push_back(k);
    }
}

std::vector<KeySequence> KeysBesideTerminfo(const std::string& term) {
    // There Ctrl-J sends the line feed too; the PC refuses Ctrl-J in every
    // field, while keypad Enter is the Enter that ends one.
    if (term.rfind("alacritty", 0) == 0) return {KeySequence{"\n", KeyPress{13, 0}}};
    return {};
}

void AwaitReplies(KeyDecoder& d, int status, int cursor) {
    d.statusAwaited = status > 0 ? status : 0;
    d.cursorAwaited = cursor > 0 ? cursor : 0;
}

void FeedKeys(KeyDecoder& d, const std::string& bytes, long long nowMs, std::vector<DecodedInput>& out) {
    const long long quiet = nowMs - d.lastByteMs;
    d.endInFeed = false;
    // A paste that fell silent before its end is over; what it left
    // unfinished (a marker or a character begun) was pasted and has no place.
    if (d.paste == PasteState::Open && quiet >= kPasteSilenceMs) {
        if (!d.pending.empty()) EmitKey(out, 0, 0, Pasted);
        d.pending.clear();
        EndPaste(d, out);
    }
    // The link has been quiet behind a paste's end: the paste is over, and
    // what came behind it was typed.
    if (d.paste == PasteState::Tail && quiet >= TailWait(d)) ReleaseTail(d, out);
    // What waited too long is settled before the new bytes join it.
    if (d.paste == PasteState::None && !d.pending.empty() && quiet >= TypedWait(d)) Decode(d, true, out);
    SettleLateEsc(d, bytes, nowMs, out);
    if (bytes.empty()) return;
    if (quiet >= kCutWaitMs) d.escTimedOut = false;
    d.pending += bytes;
    d.lastByteMs = nowMs;
    d.tailTakenBefore = d.tailTaken.size();
    Decode(d, false, out);
    if (d.paste != PasteState::Tail) {
        d.tailReads.clear();
        d.tailTaken.clear();
    } else if (!d.pending.empty() && (d.tailReads.empty() || d.tailReads.back().first < d.pending.size())) {
        d.tailReads.push_back({d.pending.size(), nowMs});
    }
}

long long KeyDeadline(const KeyDecoder& d) {
    if (d.paste == PasteState::Open) return d.lastByteMs + kPasteSilenceMs;
    if (d.paste == PasteState::Tail) return d.lastByteMs + TailWait(d);
    return d.pending.empty() ? -1 : d.lastByteMs + TypedWait(d);
}

}  // namespace tavo
