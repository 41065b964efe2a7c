#include "platform/terminal.h"

#include <cstdio>

namespace tavo {

void OpenTerminalDevice(Device&, int& status) {
    std::fputs("tavo-config: no terminal device in this build\n", stderr);
    status = 2;
}

}  // namespace tavo
