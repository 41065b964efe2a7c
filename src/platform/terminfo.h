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
void TerminfoCaps(const char* term, TerminalCaps& caps);
// The size the entry gives, for a terminal that reports none (24x80 if none).
void TerminfoSize(int& rows, int& cols);
// The bytes that take the terminal over: the alternate screen, mouse reports
// off whatever an earlier program left, and bracketed paste on.
void TerminfoStart(std::string& start);
// The bytes that undo the take-over and whatever the writer left set.
void TerminfoRestore(const char* term, const TerminalCaps& caps, std::string& restore);
// Where the terminal's own cursor colour may vanish in the black fields
// (rxvt-unicode draws it in the default foreground, black by default): the
// bytes that ask for that colour and then set a visible one; empty elsewhere.
void CursorColourStart(const char* term, std::string& start);
// The bytes that put back the cursor colour the terminal reported; empty
// for a report that cannot safely go back to it.
void CursorColourRestore(const std::string& reported, std::string& restore);

}  // namespace tavo
