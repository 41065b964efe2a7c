#include "platform/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/dos_program.h"
#include "devices/emulator.h"
#include "platform/tty.h"

namespace tavo {

namespace {

[[noreturn]] void CannotStart(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "tavo-config: cannot start %s: %s\n", file.c_str(), reason.c_str());
    _exit(kCannotStartStatus);
}

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The emulator in this program's place, running the DOS program file of
// the current directory.
[[noreturn]] void StartThroughEmulator(const std::string& file) {
    EmulatorSystem system;
    system.Variable = Environment(kEmulatorVariable);
    system.DefaultName = kDefaultEmulator;
    const std::string pathList = Environment("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    if (!system.Variable) system.DefaultFound = FindOnPath(system.DefaultName, pathList, ':', true);
    system.Display = Set("DISPLAY") || Set("WAYLAND_DISPLAY");
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) CannotStart(file, std::string("the current directory: ") + std::strerror(errno));
        cwd.resize(cwd.size() * 2);
    }
    system.Directory = cwd.data();
    const EmulatorStart start = PlanEmulatorStart(system, file);
    if (start.Argv.empty()) CannotStart(file, start.Reason);
    // A word with a slash names its file; any other is looked for on the
    // PATH, as a shell would, but without a shell.
    std::string program = start.Program.value_or(start.Argv[0]);
    if (!start.Program && program.find('/') == std::string::npos) {
        const auto found = FindOnPath(program, pathList, ':', true);
        if (!found) CannotStart(file, program + " (" + kEmulatorVariable + "): not found on the PATH");
        program = *found;
    }
    std::vector<char*> argv;
    for (const auto& word : start.Argv) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    CannotStart(file, program + ": " + std::strerror(errno));
}

}  // namespace

void StartProgram(const std::string& file) {
    RestoreTerminal();
    ResetSignalsForChild();
    const std::string path = "./" + file;
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    execv(path.c_str(), argv);
    const int err = errno;
    // A format the system does not run, or a file without an execute bit
    // (a DOS program copied from a DOS disk has none): a DOS program is the
    // likely one, and its header says so. An emulator needs no execute bit.
    if (err == ENOEXEC || err == EACCES) {
        if (ProbeDosProgram(path)) StartThroughEmulator(file);
    }
    CannotStart(file, std::strerror(err));
}

}  // namespace tavo
