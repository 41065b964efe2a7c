// A DOS TAVO.EXE started through a DOS emulator in this program's place:
// which emulator, and the words that mount the shop's directory as C:, run
// the program there and leave the emulator when it ends. The terminal and
// the Windows console gather what their system says and start the command.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The one setting a shop has: the emulator's command, with its own options.
// Empty (or only blanks), it turns the emulator off.
inline constexpr const char* kEmulatorVariable = "TAVO_DOS_EMULATOR";

// The words of a command written in kEmulatorVariable: blanks and tabs part
// them; a double or single quote keeps blanks in a word up to the same quote
// again, the quotes themselves dropped; nothing else is special (no
// escapes, no variables, no globbing). Nothing where a quote is not closed.
[[nodiscard]] std::optional<std::vector<std::string>> SplitCommandWords(const std::string& text);

// Why the emulator cannot mount dir as drive C: (its name holds a double
// quote or a line end, which the mount command cannot carry, or is longer
// than it takes), or nothing where it can.
[[nodiscard]] std::optional<std::string> UnmountableReason(const std::string& dir);

// The words after the emulator's own: mount dir as C:, go there, run file,
// leave the emulator. dir must be mountable.
[[nodiscard]] std::vector<std::string> EmulatorArguments(const std::string& dir, const std::string& file);

// What the device found on its system.
struct EmulatorSystem {
    std::optional<std::string> Variable;      // kEmulatorVariable's value, where it is set
    std::optional<std::string> DefaultFound;  // the default emulator's file, where on the PATH
    bool Display = true;                      // the default emulator has a display to open
    std::string DefaultName;                  // "dosbox", "dosbox.exe"
    std::string Directory;                    // where TAVO.EXE stands, whole
};

// The emulator's command, or why there is none.
struct EmulatorStart {
    std::vector<std::string> Argv;       // the program's word first; empty where nothing starts
    std::optional<std::string> Program;  // the file found for the default; else Argv[0] is looked for
    std::string Reason;                  // where nothing starts: the words after "cannot start TAVO.EXE: "
};

[[nodiscard]] EmulatorStart PlanEmulatorStart(const EmulatorSystem& system, const std::string& file);

// The first file called name in one of the directories of pathList (parted
// by separator; an empty part is the current directory) that is a regular
// file, with an execute bit where execBit asks for one; read through the
// file seam, links followed.
[[nodiscard]] std::optional<std::string> FindOnPath(const std::string& name, const std::string& pathList,
                                                    char separator, bool execBit);

}  // namespace tavo
