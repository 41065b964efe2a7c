// The real device: the terminal the program runs in, the print queue, the
// bell as the speaker, and the start of TAVO.EXE.
#pragma once

#include "console/console.h"

namespace tavo {

// The exit status when there is no terminal the program can use.
constexpr int kNoTerminalStatus = 2;

// Takes over the terminal and fills dev. status is 0 on success; otherwise a
// one-line reason has gone to stderr and status is kNoTerminalStatus.
void OpenTerminalDevice(Device& dev, int& status);

}  // namespace tavo
