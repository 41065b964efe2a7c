// The command line beside the screens: reads, sets, checks and reports the
// settings from scripts, through the same settings file code and the same
// entry rules as the screens, without a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"

namespace tavo {

enum CommandStatus : int {
    CommandDone = 0,
    CommandFailed = 1,  // a value refused, a problem found, a file that cannot be read or written
    CommandUsage = 2,   // the arguments were not understood; nothing was touched
};

struct CommandResult {
    std::string Out;  // for standard output
    std::string Err;  // for standard error
    int Status = CommandDone;
    // No option asked for anything but a directory: the screens run.
    bool FullScreen = false;
    // Where set, standard output is handed over in pieces as it is made, so
    // that a listing of a big value is never held whole beside the table;
    // false says the output refused them, and the rest is dropped.
    std::function<bool(const char* data, std::size_t size)> Emit;
    bool OutFailed = false;
};

// Carries out the program's arguments (its own name left out). -C changes the
// process's working directory, for the screens as well. Emit is kept; what
// is left in Out at the end has not been handed to it yet.
void RunCommandLine(App& app, const std::vector<std::string>& args, CommandResult& result);

}  // namespace tavo
