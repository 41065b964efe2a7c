#include "files/probes.h"

namespace tavo {

namespace {
// The name as the probes use it: up to the first NUL, at most 79 characters.
std::string ProbeName(const std::string& name) {
    const std::size_t nul = name.find('\0');
    std::string path = name.substr(0, nul == std::string::npos ? name.size() : nul);
    if (path.size() > 79) path.resize(79);
    return path;
}
}  // namespace

std::int16_t FileExists(const std::string& name) {
    const std::string path = ProbeName(name);
    if (path.empty()) return FileNotOpenable;
    // The open never blocks and takes no terminal, so a FIFO or a device
    // under the name cannot stall the program.
    const FileOpening opening = OpenRead(path);
    if (!opening.File.IsOpen()) return FileNotOpenable;
    const std::optional<FileFacts> facts = HandleFacts(opening.File.Get());
    return facts && facts->Regular ? FileOpenable : FileNotOpenable;
}

std::int16_t DeleteFile(const std::string& name) {
    const std::string path = ProbeName(name);
    if (path.empty()) return ErrFileNotFound;
    const NameLook look = NameFacts(path);
    if (look.Error != 0) return look.Error == ErrPathNotFound ? ErrPathNotFound : ErrFileNotFound;
    // Read-only is judged by the mode bits, so it holds even for root. A
    // link is removed itself, whatever it points to.
    if (look.Facts.Directory || (look.Facts.Regular && !look.Facts.WriteBit)) return ErrAccessDenied;
    return RemoveName(path);
}

bool NamePresent(const std::string& name) {
    const std::string path = ProbeName(name);
    if (path.empty()) return false;
    const NameLook look = NameFacts(path);
    return look.Facts.Exists || (look.Error != ErrFileNotFound && look.Error != ErrPathNotFound);
}

}  // namespace tavo
