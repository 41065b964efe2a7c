// The Windows console device: the console window the program runs in, the
// speaker, the spooler, and the start of TAVO.EXE.
#pragma once

#include "console/console.h"

namespace tavo {

// Takes over the console and fills dev: 0 on success; otherwise a one-line
// reason has gone to stderr and the exit status (2) is returned.
[[nodiscard]] int OpenConsoleDevice(Device& dev);

}  // namespace tavo
