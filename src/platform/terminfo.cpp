#include "platform/terminfo.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace tavo {

namespace {
bool IsLinuxConsole(const char* term) { return std::strncmp(term, "linux", 5) == 0; }

// Terminals that take the cursor shape sequence (ESC [ n SP q) although
// their entries do not say so.
bool TakesShapeByName(const char* term) {
    const char* const names[] = {"rxvt-unicode", "xterm-kitty", "kitty", "mlterm", "konsole", "gnome", "vte", "foot"};
    for (const char* n : names)
        if (std::strncmp(term, n, std::strlen(n)) == 0) return true;
    return false;
}

// The shape sequence for a PC cursor: blinking block for insert, blinking
// underline for overwrite, as the PC shows them.
constexpr int kShapeBlock = 1;
constexpr int kShapeUnderline = 3;
// DECSCUSR 0: the shape the user has set for the terminal.
const char* const kShapeUsers = "\x1b[0 q";

// A parameterized capability with one number. A malformed entry (in a
// user's own terminfo directory, say) can give no result: the terminal
// counts as lacking the capability.
std::string WithParameter(const std::string& cap, int p) {
    const char* s = tparm(cap.c_str(), p, 0, 0, 0, 0, 0, 0, 0, 0);
    return s == nullptr ? std::string() : std::string(s);
}

// TERM as an error line may show it: a control byte in it would reach the
// very terminal the program could not work with.
std::string ShownTerm(const char* term) {
    std::string shown = term;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return shown;
}
}  // namespace

TerminfoLoad LoadTerminfo(const char* term) {
    int err = 0;
    const std::string shown = ShownTerm(term);
    if (setupterm(nullptr, 1, &err) != OK) {
        std::fprintf(stderr, "tavo-config: unknown terminal type '%s'\n", shown.c_str());
        return TerminfoLoad::UnknownTerminal;
    }
    if (TerminfoString("cup").empty() || tigetflag("hc") > 0) {
        std::fprintf(stderr, "tavo-config: terminal type '%s' cannot place the cursor\n", shown.c_str());
        return TerminfoLoad::CannotPlaceCursor;
    }
    return TerminfoLoad::Loaded;
}

std::string TerminfoString(const char* name) {
    char* s = tigetstr(name);
    return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? std::string() : std::string(s);
}

std::vector<KeySequence> TerminfoKeys() {
    struct Named {
        const char* cap;
        Key key;
    };
    // One key a line, so the table reads as a list of keys.
    // clang-format off
    const Named named[] = {
        {"kf1", Key::F1},
        {"kf2", Key::F2},
        {"kf3", Key::F3},
        {"kf4", Key::F4},
        {"kf5", Key::F5},
        {"kf6", Key::F6},
        {"kf7", Key::F7},
        {"kf8", Key::F8},
        {"kf9", Key::F9},
        {"kf10", Key::F10},
        {"khome", Key::Home},
        {"kend", Key::End},
        {"kpp", Key::PgUp},
        {"knp", Key::PgDn},
        {"kich1", Key::Ins},
        {"kdch1", Key::Del},
        {"kcuu1", Key::Up},
        {"kcud1", Key::Down},
        {"kcub1", Key::Left},
        {"kcuf1", Key::Right},
        {"kLFT5", Key::CtrlLeft},
        {"kRIT5", Key::CtrlRight},
        {"kEND5", Key::CtrlEnd},
        {"kent", Key::Enter},
        {"kcbt", Key::ShiftTab},  // Shift-Tab: the Linux console sends ESC Tab for it
    };
    // clang-format on
    std::vector<KeySequence> keys;
    for (const Named& n : named) {
        std::string s = TerminfoString(n.cap);
        if (!s.empty()) keys.push_back(KeySequence{std::move(s), n.key});
    }
    return keys;
}

TerminalCaps TerminfoCaps(const char* term, bool underTmux) {
    TerminalCaps caps;
    const char* codeset = nl_langinfo(CODESET);
    caps.utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    caps.colours = tigetnum("colors") > 0 ? tigetnum("colors") : 0;
    caps.backColourErase = tigetflag("bce") > 0;
    // Colour terminals follow ECMA-48 beyond the VT100's few renditions.
    caps.sgrOffCodes = caps.colours >= 8;
    const std::string acsc = TerminfoString("acsc");
    caps.lineDrawingOn = TerminfoString("smacs");
    caps.lineDrawingOff = TerminfoString("rmacs");
    MapLineDrawing(acsc.c_str(), caps);
    caps.repeatListed = !TerminfoString("rep").empty();
    caps.cursorHide = TerminfoString("civis");
    caps.cursorShow = TerminfoString("cnorm");
    std::string ss = TerminfoString("Ss");
    // tmux passes the shape on to the terminal outside, whatever TERM it is given.
    if (ss.empty() && (TakesShapeByName(term) || underTmux)) ss = "\x1b[%p1%d q";
    if (!ss.empty()) {
        caps.shapeInsert = WithParameter(ss, kShapeBlock);
        caps.shapeOverwrite = WithParameter(ss, kShapeUnderline);
        // Both or neither: a shape that cannot be set is no shape at all.
        if (caps.shapeInsert.empty() || caps.shapeOverwrite.empty()) caps.shapeInsert = caps.shapeOverwrite = "";
    } else if (IsLinuxConsole(term)) {
        caps.shapeInsert = "\x1b[?4c";     // lower half
        caps.shapeOverwrite = "\x1b[?2c";  // underline
    }
    return caps;
}

TerminalSize TerminfoSize() {
    return TerminalSize{tigetnum("lines") > 0 ? tigetnum("lines") : 24, tigetnum("cols") > 0 ? tigetnum("cols") : 80};
}

std::string TerminfoStart(const TerminalCaps& caps) {
    std::string start = TerminfoString("smcup");
    // Where the writer draws lines with smacs, the entry may need its line
    // set made ready first (screen and tmux shift to a second set).
    if (!caps.utf8 && !caps.lineDrawingOn.empty()) start += TerminfoString("enacs");
    // Mouse and focus reports off, whatever an earlier program left on.
    start += "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1004l";
    // Bracketed paste on, so pasted text is told from typed keys; a terminal
    // without it ignores the request, as it ignores the mouse ones.
    const std::string pasteOn = TerminfoString("BE");
    start += pasteOn.empty() ? "\x1b[?2004h" : pasteOn;
    // Keypad-transmit mode: the keys send what the entry's key strings say
    // (st, say, sends nothing else for Ins and Del), the keypad its own codes.
    start += TerminfoString("smkx");
    return start;
}

std::string TerminfoRestore(const char* term, const TerminalCaps& caps, const std::string& styleBack) {
    std::string restore = TerminfoString("rmkx");
    const std::string pasteOff = TerminfoString("BD");
    restore += pasteOff.empty() ? "\x1b[?2004l" : pasteOff;
    restore += TerminfoString("rmacs");
    const std::string plain = TerminfoString("sgr0");
    restore += plain.empty() ? "\x1b[m" : plain;
    // The user's own style: as the terminal told it, else the terminal's
    // default. An entry's Se of the same sequence names one fixed style.
    if (IsLinuxConsole(term) && !caps.shapeInsert.empty()) {
        restore += "\x1b[?0c";
    } else if (ShapesByNumber(caps)) {
        restore += styleBack.empty() ? kShapeUsers : styleBack;
    } else if (!caps.shapeInsert.empty()) {
        restore += TerminfoString("Se");
    }
    restore += caps.cursorShow;
    const std::string leave = TerminfoString("rmcup");
    restore += leave.empty() ? "\x1b[H\x1b[2J" : leave;
    return restore;
}

bool ShapesByNumber(const TerminalCaps& caps) {
    const std::string& s = caps.shapeInsert;
    return s.size() > 4 && s.compare(0, 2, "\x1b[") == 0 && s.compare(s.size() - 2, 2, " q") == 0;
}

std::string CursorColourAsk(const char* term) {
    return std::strncmp(term, "rxvt-unicode", 12) == 0 ? "\x1b]12;?\a" : "";
}

std::string CursorStyleRestore(const std::string& reported) {
    if (reported.empty() || reported.size() > 2) return "";
    for (char c : reported)
        if (c < '0' || c > '9') return "";
    return "\x1b[" + reported + " q";
}

std::string CursorColourRestore(const std::string& reported) {
    // What goes back to the terminal is a colour name and nothing else.
    if (reported.empty() || reported.size() > 64) return "";
    for (char c : reported)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '/' ||
              c == '#' || c == ' ' || c == '.'))
            return "";
    return "\x1b]12;" + reported + "\a";
}

}  // namespace tavo
