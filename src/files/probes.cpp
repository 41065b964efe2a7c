#include "files/probes.h"

namespace tavo {

namespace {
// The name as the probes use it: up to the first NUL, at most 79 characters.
void ProbeName(const std::string& name, std::string& out) {
    const std::size_t nul = name.find('\0');
    out = name.substr(0, nul == std::string::npos ? name.size() : nul);
    if (out.size() > 79) out.resize(79);
}
}  // namespace

void FileExists(const std::string& name, std::int16_t& result) {
    result = FileNotOpenable;
    std::string path;
    ProbeName(name, path);
    if (path.empty()) return;
    // The open never blocks and takes no terminal, so a FIFO or a device
    // under the name cannot stall the program.
    FileHandle file = kNoFile;
    std::int16_t error = 0;
    OpenRead(path, file, error);
    if (file == kNoFile) return;
    FileFacts facts;
    bool ok = false;
    HandleFacts(file, facts, ok);
    if (ok && facts.Regular) result = FileOpenable;
    CloseFile(file, ok);
}

void DeleteFile(const std::string& name, std::int16_t& result) {
    std::string path;
    ProbeName(name, path);
    if (path.empty()) {
        result = ErrFileNotFound;
        return;
    }
    FileFacts facts;
    NameFacts(path, facts, result);
    if (result != 0) {
        if (result != ErrPathNotFound) result = ErrFileNotFound;
        return;
    }
    // Read-only is judged by the mode bits, so it holds even for root. A
    // link is removed itself, whatever it points to.
    if (facts.Directory || (facts.Regular && !facts.WriteBit)) {
        result = ErrAccessDenied;
        return;
    }
    RemoveName(path, result);
}

void NamePresent(const std::string& name, bool& present) {
    std::string path;
    ProbeName(name, path);
    FileFacts facts;
    std::int16_t error = 0;
    if (!path.empty()) NameFacts(path, facts, error);
    present = !path.empty() && (facts.Exists || (error != ErrFileNotFound && error != ErrPathNotFound));
}

}  // namespace tavo
