// The hand-over: TAVO.EXE of the current directory in place of this program.
#pragma once

#include <string>

namespace tavo {

// Restores the terminal and starts ./file (never a search of PATH); a DOS
// program there is started through a DOS emulator in this program's place.
// Does not come back: on failure one line on stderr and exit status 127.
void StartProgram(const std::string& file);

constexpr int kCannotStartStatus = 127;

// The emulator looked for on the PATH where the shop names none.
inline constexpr const char* kDefaultEmulator = "dosbox";

}  // namespace tavo
