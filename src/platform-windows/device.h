// The Windows console device: the console window the program runs in, the
// speaker, the spooler, and the start of TAVO.EXE.
#pragma once

#include "console/console.h"

namespace tavo {

// Takes over the console and fills dev. status is 0 on success; otherwise a
// one-line reason has gone to stderr and status is the exit status (2).
void OpenConsoleDevice(Device& dev, int& status);

}  // namespace tavo
