// tavo-config: edits TAVO.CNF in the current directory, then starts TAVO.EXE;
// with options, reads, sets, checks or reports the settings without a terminal.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "files/files.h"
#include "platform/terminal.h"
#include "shell/shell.h"

namespace {

// A pipe holds 64 KiB: big output into one would wait on its reader for each
// 64 KiB, twice the time of the writes themselves. Widened once the output
// is that big, to what any process may ask for; anything else than a pipe,
// or a refusal, is left as it is.
constexpr std::size_t kWidePipeFrom = std::size_t{1} << 20;

void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
    (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kWidePipeFrom));
#else
    (void)fd;
#endif
}

// Settings values grow and are given back one by one, up to 64 MiB in all:
// each one of some size is a mapping of its own, so that what is freed goes
// back to the system at once and a value grows in place, never beside the
// holes of the values it replaces (twice the file, measured, for a --load
// over a file of 33 long values). The C library would otherwise raise this
// bound to the largest block freed so far.
constexpr int kOwnMappingFrom = 16 << 10;

void MapBigBlocks() {
#ifdef M_MMAP_THRESHOLD
    (void)::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    MapBigBlocks();
    tavo::App app;
    // The arguments are settled before any terminal is opened, so a mistake
    // in them touches neither the terminal's modes nor a file.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    tavo::CommandResult result;
    int outError = 0;
    std::size_t emitted = 0;
    // Output goes out as it is made: a listing of a big value is never held
    // whole beside the table.
    result.Emit = [&outError, &emitted](const char* data, std::size_t size) {
        if (emitted < kWidePipeFrom && emitted + size >= kWidePipeFrom) WidenPipe(STDOUT_FILENO);
        emitted += size;
        const bool ok = tavo::WriteWhole(STDOUT_FILENO, data, size);
        if (!ok) outError = errno;
        return ok;
    };
    tavo::RunCommandLine(app, args, result);
    bool written = !result.OutFailed;
    if (written) written = result.Emit(result.Out.data(), result.Out.size());
    // A script that keeps --list or --report must not take a cut one for a
    // whole one: a full disk or a closed output is a failure.
    if (!written) {
        result.Err += "tavo-config: cannot write standard output: " + std::string(std::strerror(outError)) + "\n";
        if (result.Status == tavo::CommandDone) result.Status = tavo::CommandFailed;
    }
    static_cast<void>(tavo::WriteWhole(STDERR_FILENO, result.Err));
    if (!result.FullScreen) return result.Status;
    const int status = tavo::OpenTerminalDevice(app.Con.Dev);
    if (status != 0) return status;
    tavo::MainMenu(app);
    return 127;  // the hand-over did not take place
}
