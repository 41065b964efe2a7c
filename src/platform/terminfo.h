// What the terminfo entry says about the terminal: whether it can be driven
// at all, its key strings, what the writer may use, and the way back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/writer.h"

namespace tavo {

enum class TerminfoLoad : std::uint8_t {
    Loaded,
    UnknownTerminal,    // no entry for TERM
    CannotPlaceCursor,  // an entry without cursor addressing, or a hard-copy one
};
// Loads the entry of TERM. Where it is not Loaded, a one-line reason has
// gone to stderr.
[[nodiscard]] TerminfoLoad LoadTerminfo(const char* term);
// The string capability name, empty where the terminal has none.
[[nodiscard]] std::string TerminfoString(const char* name);
// The terminal's own key strings for the PC keys.
[[nodiscard]] std::vector<KeySequence> TerminfoKeys();
// What the writer may use; the locale decides between UTF-8 and line drawing.
// underTmux: the program runs inside tmux, which takes the cursor shapes.
[[nodiscard]] TerminalCaps TerminfoCaps(const char* term, bool underTmux);
struct TerminalSize {
    int Rows = 0;
    int Cols = 0;
};
// The size the entry gives, for a terminal that reports none (24x80 if none).
[[nodiscard]] TerminalSize TerminfoSize();
// The bytes that take the terminal over: the alternate screen, the line set
// made ready where the writer draws lines, mouse reports off whatever an
// earlier program left, and bracketed paste on.
[[nodiscard]] std::string TerminfoStart(const TerminalCaps& caps);
// The bytes that undo the take-over and whatever the writer left set.
// styleBack puts the user's cursor style back (CursorStyleRestore); empty
// where the terminal did not say, and its default style comes back.
[[nodiscard]] std::string TerminfoRestore(const char* term, const TerminalCaps& caps, const std::string& styleBack);
// The shapes are the numbered cursor styles (ESC [ n SP q), whose current
// one the terminal can be asked for.
[[nodiscard]] bool ShapesByNumber(const TerminalCaps& caps);
// The question for the cursor style, answered as ReplyKind::CursorStyle.
inline const char* const kCursorStyleRequest = "\x1bP$q q\x1b\\";
// The bytes that put back the style the terminal reported; empty for none.
[[nodiscard]] std::string CursorStyleRestore(const std::string& reported);
// Where the terminal's own cursor colour may vanish in the black fields
// (rxvt-unicode draws it in the default foreground, black by default): the
// question for that colour; empty elsewhere. Only once the terminal has
// answered is kVisibleCursorColour set, for only then can it go back.
[[nodiscard]] std::string CursorColourAsk(const char* term);
inline const char* const kVisibleCursorColour = "\x1b]12;#ffffff\a";
// The bytes that put back the cursor colour the terminal reported; empty
// for a report that cannot safely go back to it.
[[nodiscard]] std::string CursorColourRestore(const std::string& reported);

}  // namespace tavo
