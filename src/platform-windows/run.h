// The hand-over: Windows has no exec, so TAVO.EXE is started from the
// current directory, waited for, and its exit code becomes this program's.
#pragma once

#include <string>

namespace tavo {

constexpr int kCannotStartStatus = 127;

// The system's text for an error code (GetLastError), on one line.
void SystemReason(unsigned long error, std::string& text);

// Starts file from the current directory (never a search of PATH) with the
// console put back, waits for it and ends the process with its exit code.
// When it cannot be started: one line on stderr, status 127.
void StartProgram(const std::string& file);

}  // namespace tavo
