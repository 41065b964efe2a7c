// The hand-over: Windows has no exec, so TAVO.EXE is started from the
// current directory, waited for, and its exit code becomes this program's;
// a DOS program there is started through a DOS emulator the same way.
#pragma once

#include <string>
#include <vector>

namespace tavo {

constexpr int kCannotStartStatus = 127;

// The emulator looked for on the PATH where the shop names none.
inline constexpr const char* kDefaultEmulator = "dosbox.exe";

// The system's text for an error code (GetLastError), on one line.
[[nodiscard]] std::string SystemReason(unsigned long error);

// The command line that gives argv back to a program that parses its own
// as the C runtime does (CommandLineToArgvW).
[[nodiscard]] std::wstring CommandLineOf(const std::vector<std::wstring>& argv);

// Whether text survives the system's ANSI code page unchanged.
[[nodiscard]] bool InAnsiCodePage(const std::wstring& text);

// Starts file from the current directory (never a search of PATH) with the
// console put back, waits for it and ends the process with its exit code.
// When it cannot be started: one line on stderr, status 127.
void StartProgram(const std::string& file);

}  // namespace tavo
