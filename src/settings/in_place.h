// The save that writes TAVO.CNF where it stands (a file of several names,
// one whose owner a replace would lose, a directory that takes no new file):
// room made sure of first, and the old file's lines never mixed with the new
// ones, even by a kill, through a copy kept while a write cannot be whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/files.h"

namespace tavo {

// The save's new bytes: written in order from the file's start at its
// position, or, where they are few, gathered in memory.
struct NewBytes {
    std::uint64_t Size = 0;
    std::function<bool(FileHandle)> Write;
    std::function<std::string()> Gather;
};

struct InPlaceOutcome {
    bool Written = false;
    std::string Reason;  // why not, in the system's words
};

// Writes bytes over the file the walk ended at, open as out for writing and
// as in for reading, whose facts are old. Where it refuses, the file's bytes
// are as they were.
[[nodiscard]] InPlaceOutcome WriteOver(FileHandle out, FileHandle in, const FileFacts& old, const LinkWalk& target,
                                       const NewBytes& bytes);

enum class RestoreOutcome {
    Nothing,   // no copy of the file was kept
    Restored,  // a save was cut while it wrote: the file is as it was before it
    Busy,      // a save that is under way holds its copy
    Failed,    // a copy is there but could not be written back
};

// Puts back the file the walk ended at from the copy a cut in-place save
// kept, and removes the copy. Only the user's own copy of that very file is
// used.
[[nodiscard]] RestoreOutcome RestoreCutSave(const LinkWalk& target);
// The same for TAVO.CNF as a load finds it.
[[nodiscard]] RestoreOutcome RestoreCutSave(const std::string& path);

}  // namespace tavo
