#include "platform/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "devices/dos_program.h"
#include "platform/tty.h"

namespace tavo {

void StartProgram(const std::string& file) {
    RestoreTerminal();
    ResetSignalsForChild();
    const std::string path = "./" + file;
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    execv(path.c_str(), argv);
    const int err = errno;
    std::string reason = std::strerror(err);
    // A format the system does not run: a DOS program is the likely one,
    // and its header says so.
    if (err == ENOEXEC) {
        bool dos = false;
        ProbeDosProgram(path, dos);
        if (dos) reason = DosProgramReason(file);
    }
    std::fprintf(stderr, "tavo-config: cannot start %s: %s\n", file.c_str(), reason.c_str());
    _exit(kCannotStartStatus);
}

}  // namespace tavo
