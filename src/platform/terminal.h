// The real device: the terminal the program runs in, the print queue, the
// bell as the speaker, and the start of TAVO.EXE.
#pragma once

#include "console/console.h"

namespace tavo {

// The exit status when there is no terminal the program can use.
constexpr int kNoTerminalStatus = 2;

// Takes over the terminal and fills dev. The exit status: 0 once dev is
// ready; otherwise kNoTerminalStatus, a one-line reason gone to stderr.
[[nodiscard]] int OpenTerminalDevice(Device& dev);

}  // namespace tavo
