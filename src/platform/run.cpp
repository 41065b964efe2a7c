#include "platform/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/tty.h"

namespace tavo {

void StartProgram(const std::string& file) {
    RestoreTerminal();
    ResetSignalsForChild();
    const std::string path = "./" + file;
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    execv(path.c_str(), argv);
    const int err = errno;
    std::fprintf(stderr, "tavo-config: cannot start %s: %s\n", file.c_str(), std::strerror(err));
    _exit(kCannotStartStatus);
}

}  // namespace tavo
