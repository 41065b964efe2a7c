// tavo-config: edits TAVO.CNF in the current directory, then starts TAVO.EXE;
// with options, reads, sets, checks or reports the settings without a terminal.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "files/files.h"
#include "platform/terminal.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    tavo::App app;
    // The arguments are settled before any terminal is opened, so a mistake
    // in them touches neither the terminal's modes nor a file.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    tavo::CommandResult result;
    int outError = 0;
    // Output goes out as it is made: a listing of a big value is never held
    // whole beside the table.
    result.Emit = [&outError](const char* data, std::size_t size, bool& ok) {
        ok = tavo::WriteWhole(STDOUT_FILENO, data, size);
        if (!ok) outError = errno;
    };
    tavo::RunCommandLine(app, args, result);
    bool written = !result.OutFailed;
    if (written) result.Emit(result.Out.data(), result.Out.size(), written);
    // A script that keeps --list or --report must not take a cut one for a
    // whole one: a full disk or a closed output is a failure.
    if (!written) {
        result.Err += "tavo-config: cannot write standard output: " + std::string(std::strerror(outError)) + "\n";
        if (result.Status == tavo::CommandDone) result.Status = tavo::CommandFailed;
    }
    static_cast<void>(tavo::WriteWhole(STDERR_FILENO, result.Err));
    if (!result.FullScreen) return result.Status;
    int status = 0;
    tavo::OpenTerminalDevice(app.Con.Dev, status);
    if (status != 0) return status;
    tavo::MainMenu(app);
    return 127;  // the hand-over did not take place
}
