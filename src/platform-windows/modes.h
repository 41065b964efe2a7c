// The console's modes while the program runs, and the console put back as
// it was on every way out, exactly once.
#pragma once

#include <windows.h>

namespace tavo {

// Exit statuses of the ways out that save nothing.
constexpr int kHangUpStatus = 1;       // the console went away
constexpr int kInterruptStatus = 130;  // Ctrl-C while the window is too small
// Windows' own status for a program that Ctrl-Break ended.
constexpr DWORD kBreakStatus = 0xC000013AUL;

struct ConsoleModes {
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE shell = INVALID_HANDLE_VALUE;   // the screen buffer the program found
    HANDLE screen = INVALID_HANDLE_VALUE;  // the program's own screen buffer
    DWORD inMode = 0;
};

// Shows screen in place of the shell's screen buffer, turns processed and
// line input off (Ctrl-C and Ctrl-S become keys), and installs the handlers
// that put the console back before Ctrl-Break, a closed window or a crash
// ends the process. False when the input modes cannot be set.
[[nodiscard]] bool TakeConsole(ConsoleModes& modes);
// The shell's screen buffer and input modes back. Safe from any thread;
// only the first call does anything.
void RestoreConsole();
// While a started program runs, Ctrl-C and Ctrl-Break are its own.
void LeaveControlToChild();
// Restores and ends the process with status, saving nothing.
void LeaveNow(DWORD status);

}  // namespace tavo
