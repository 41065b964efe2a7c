// What the terminfo entry says about the terminal: whether it can be driven
// at all, its key strings, what the writer may use, and the way back.
#pragma once

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/writer.h"

namespace tavo {

// Loads the entry of TERM. ok is false when there is none or it cannot place
// the cursor; a one-line reason has then gone to stderr.
void LoadTerminfo(const char* term, bool& ok);
// The string capability name, empty where the terminal has none.
void TerminfoString(const char* name, std::string& value);
// The terminal's own key strings for the PC keys.
void TerminfoKeys(std::vector<KeySequence>& keys);
// What the writer may use; the locale decides between UTF-8 and line drawing.
// underTmux: the program runs inside tmux, which takes the cursor shapes.
void TerminfoCaps(const char* term, bool underTmux, TerminalCaps& caps);
// The size the entry gives, for a terminal that reports none (24x80 if none).
void TerminfoSize(int& rows, int& cols);
// The bytes that take the terminal over: the alternate screen, the line set
// made ready where the writer draws lines, mouse reports off whatever an
// earlier program left, and bracketed paste on.
void TerminfoStart(const TerminalCaps& caps, std::string& start);
// The bytes that undo the take-over and whatever the writer left set.
// styleBack puts the user's cursor style back (CursorStyleRestore); empty
// where the terminal did not say, and its default style comes back.
void TerminfoRestore(const char* term, const TerminalCaps& caps, const std::string& styleBack, std::string& restore);
// The shapes are the numbered cursor styles (ESC [ n SP q), whose current
// one the terminal can be asked for.
[[nodiscard]] bool ShapesByNumber(const TerminalCaps& caps);
// The question for the cursor style, answered as ReplyKind::CursorStyle.
inline const char* const kCursorStyleRequest = "\x1bP$q q\x1b\\";
// The bytes that put back the style the terminal reported; empty for none.
void CursorStyleRestore(const std::string& reported, std::string& restore);
// Where the terminal's own cursor colour may vanish in the black fields
// (rxvt-unicode draws it in the default foreground, black by default): the
// question for that colour; empty elsewhere. Only once the terminal has
// answered is kVisibleCursorColour set, for only then can it go back.
void CursorColourAsk(const char* term, std::string& ask);
inline const char* const kVisibleCursorColour = "\x1b]12;#ffffff\a";
// The bytes that put back the cursor colour the terminal reported; empty
// for a report that cannot safely go back to it.
void CursorColourRestore(const std::string& reported, std::string& restore);

}  // namespace tavo
