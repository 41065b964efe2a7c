#include "platform/terminfo.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>

#include <cstdio>
#include <cstring>
#include <string>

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
void WithParameter(const std::string& cap, int p, std::string& value) {
    const char* s = tparm(cap.c_str(), p, 0, 0, 0, 0, 0, 0, 0, 0);
    value = s == nullptr ? std::string() : std::string(s);
}

// TERM as an error line may show it: a control byte in it would reach the
// very terminal the program could not work with.
void ShownTerm(const char* term, std::string& shown) {
    shown = term;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
}
}  // namespace

void LoadTerminfo(const char* term, bool& ok) {
    ok = false;
    int err = 0;
    std::string shown;
    ShownTerm(term, shown);
    if (setupterm(nullptr, 1, &err) != OK) {
        std::fprintf(stderr, "tavo-config: unknown terminal type '%s'\n", shown.c_str());
        return;
    }
    std::string cup;
    TerminfoString("cup", cup);
    if (cup.empty() || tigetflag("hc") > 0) {
        std::fprintf(stderr, "tavo-config: terminal type '%s' cannot place the cursor\n", shown.c_str());
        return;
    }
    ok = true;
}

void TerminfoString(const char* name, std::string& value) {
    char* s = tigetstr(name);
    value = (s == nullptr || s == reinterpret_cast<char*>(-1)) ? std::string() : std::string(s);
}

void TerminfoKeys(std::vector<KeySequence>& keys) {
    struct Named {
        const char* cap;
        KeyPress key;
    };
    // One key a line, so the table reads as a list of keys.
    // clang-format off
    const Named named[] = {
        {"kf1", {0, ScanF1}},
        {"kf2", {0, ScanF2}},
        {"kf3", {0, ScanF3}},
        {"kf4", {0, ScanF4}},
        {"kf5", {0, ScanF5}},
        {"kf6", {0, ScanF6}},
        {"kf7", {0, ScanF7}},
        {"kf8", {0, ScanF8}},
        {"kf9", {0, ScanF9}},
        {"kf10", {0, ScanF10}},
        {"khome", {0, ScanHome}},
        {"kend", {0, ScanEnd}},
        {"kpp", {0, ScanPgUp}},
        {"knp", {0, ScanPgDn}},
        {"kich1", {0, ScanIns}},
        {"kdch1", {0, ScanDel}},
        {"kcuu1", {0, ScanUp}},
        {"kcud1", {0, ScanDown}},
        {"kcub1", {0, ScanLeft}},
        {"kcuf1", {0, ScanRight}},
        {"kLFT5", {0, ScanCtrlLeft}},
        {"kRIT5", {0, ScanCtrlRight}},
        {"kEND5", {0, ScanCtrlEnd}},
        {"kent", {13, 0}},
        {"kcbt", {0, 15}},  // Shift-Tab: the Linux console sends ESC Tab for it
    };
    // clang-format on
    for (const Named& n : named) {
        std::string s;
        TerminfoString(n.cap, s);
        if (!s.empty()) keys.push_back(KeySequence{s, n.key});
    }
}

void TerminfoCaps(const char* term, bool underTmux, TerminalCaps& caps) {
    const char* codeset = nl_langinfo(CODESET);
    caps.utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    caps.colours = tigetnum("colors") > 0 ? tigetnum("colors") : 0;
    caps.backColourErase = tigetflag("bce") > 0;
    // Colour terminals follow ECMA-48 beyond the VT100's few renditions.
    caps.sgrOffCodes = caps.colours >= 8;
    std::string acsc;
    TerminfoString("acsc", acsc);
    TerminfoString("smacs", caps.lineDrawingOn);
    TerminfoString("rmacs", caps.lineDrawingOff);
    MapLineDrawing(acsc.c_str(), caps);
    std::string repeat;
    TerminfoString("rep", repeat);
    caps.repeatListed = !repeat.empty();
    TerminfoString("civis", caps.cursorHide);
    TerminfoString("cnorm", caps.cursorShow);
    std::string ss;
    TerminfoString("Ss", ss);
    // tmux passes the shape on to the terminal outside, whatever TERM it is given.
    if (ss.empty() && (TakesShapeByName(term) || underTmux)) ss = "\x1b[%p1%d q";
    if (!ss.empty()) {
        WithParameter(ss, kShapeBlock, caps.shapeInsert);
        WithParameter(ss, kShapeUnderline, caps.shapeOverwrite);
        // Both or neither: a shape that cannot be set is no shape at all.
        if (caps.shapeInsert.empty() || caps.shapeOverwrite.empty()) caps.shapeInsert = caps.shapeOverwrite = "";
    } else if (IsLinuxConsole(term)) {
        caps.shapeInsert = "\x1b[?4c";     // lower half
        caps.shapeOverwrite = "\x1b[?2c";  // underline
    }
}

void TerminfoSize(int& rows, int& cols) {
    rows = tigetnum("lines") > 0 ? tigetnum("lines") : 24;
    cols = tigetnum("cols") > 0 ? tigetnum("cols") : 80;
}

void TerminfoStart(const TerminalCaps& caps, std::string& start) {
    TerminfoString("smcup", start);
    // Where the writer draws lines with smacs, the entry may need its line
    // set made ready first (screen and tmux shift to a second set).
    std::string s;
    if (!caps.utf8 && !caps.lineDrawingOn.empty()) {
        TerminfoString("enacs", s);
        start += s;
    }
    // Mouse and focus reports off, whatever an earlier program left on.
    start += "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1004l";
    // Bracketed paste on, so pasted text is told from typed keys; a terminal
    // without it ignores the request, as it ignores the mouse ones.
    TerminfoString("BE", s);
    start += s.empty() ? "\x1b[?2004h" : s;
    // Keypad-transmit mode: the keys send what the entry's key strings say
    // (st, say, sends nothing else for Ins and Del), the keypad its own codes.
    TerminfoString("smkx", s);
    start += s;
}

void TerminfoRestore(const char* term, const TerminalCaps& caps, const std::string& styleBack, std::string& restore) {
    std::string s;
    TerminfoString("rmkx", s);
    restore = s;
    TerminfoString("BD", s);
    restore += s.empty() ? "\x1b[?2004l" : s;
    TerminfoString("rmacs", s);
    restore += s;
    TerminfoString("sgr0", s);
    restore += s.empty() ? "\x1b[m" : s;
    // The user's own style: as the terminal told it, else the terminal's
    // default. An entry's Se of the same sequence names one fixed style.
    if (IsLinuxConsole(term) && !caps.shapeInsert.empty()) {
        restore += "\x1b[?0c";
    } else if (ShapesByNumber(caps)) {
        restore += styleBack.empty() ? kShapeUsers : styleBack;
    } else if (!caps.shapeInsert.empty()) {
        TerminfoString("Se", s);
        restore += s;
    }
    restore += caps.cursorShow;
    TerminfoString("rmcup", s);
    restore += s.empty() ? "\x1b[H\x1b[2J" : s;
}

bool ShapesByNumber(const TerminalCaps& caps) {
    const std::string& s = caps.shapeInsert;
    return s.size() > 4 && s.compare(0, 2, "\x1b[") == 0 && s.compare(s.size() - 2, 2, " q") == 0;
}

void CursorColourAsk(const char* term, std::string& ask) {
    ask.clear();
    if (std::strncmp(term, "rxvt-unicode", 12) == 0) ask = "\x1b]12;?\a";
}

void CursorStyleRestore(const std::string& reported, std::string& restore) {
    restore.clear();
    if (reported.empty() || reported.size() > 2) return;
    for (char c : reported)
        if (c < '0' || c > '9') return;
    restore = "\x1b[" + reported + " q";
}

void CursorColourRestore(const std::string& reported, std::string& restore) {
    restore.clear();
    // What goes back to the terminal is a colour name and nothing else.
    if (reported.empty() || reported.size() > 64) return;
    for (char c : reported)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '/' ||
              c == '#' || c == ' ' || c == '.'))
            return;
    restore = "\x1b]12;" + reported + "\a";
}

}  // namespace tavo
