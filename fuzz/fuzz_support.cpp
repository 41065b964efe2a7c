/*
 * Gives fuzz inputs an empty private directory to work in, and ends the process when an invariant
 * breaks. SetUpWorkDir runs once, before the rest, and fills the shared startDir and workDir.
 * After that EnterWorkDir and LeaveWorkDir bracket an input, and the relative names given to the
 * file helpers resolve in whichever directory is current between them.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "settings/settings.h"

namespace tavo::fuzz {

namespace {
std::filesystem::path workDir;
int startDir = -1;

void RemoveWorkDir() {
    std::error_code ec;
    if (!workDir.empty()) std::filesystem::remove_all(workDir, ec);
}
}  // namespace

// Going back to the starting directory comes before the abort, so that a relative path used while
// the crash is handled resolves there. Before startDir is open, LeaveWorkDir does nothing, so even
// the first check of the set-up may end here.
void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    LeaveWorkDir();
    std::abort();
}

void SetUpWorkDir(int* argc, char*** argv) {
    startDir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(startDir >= 0, "cannot open the starting directory");
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
    std::string tmpl = (base / "tavo-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in tmpl itself, so tmpl holds the real name only after this call.
    Check(::mkdtemp(tmpl.data()) != nullptr, "cannot make a working directory");
    workDir = tmpl;
    std::atexit(RemoveWorkDir);

    // A sanitizer report is written where the process stands at the time,
    // which may be the working directory: anchor it where we started.
    for (int i = 1; i < *argc; ++i)
        if (std::string((*argv)[i]).rfind("-artifact_prefix=", 0) == 0) return;
    // Static, as are args below: *argv points into them after this function has returned.
    static std::string prefix = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(prefix.data());
    // argv must end in a null pointer; argc rises by one only, for the prefix, and does not count
    // it.
    args.push_back(nullptr);
    *argv = args.data();
    ++*argc;
}

void EnterWorkDir() {
    Check(::chdir(workDir.c_str()) == 0, "cannot enter the working directory");
    std::error_code ec;
    // Emptied on entry, not on leaving, so the files of one input stay until the next begins.
    for (const auto& e : std::filesystem::directory_iterator(".", ec)) std::filesystem::remove_all(e.path(), ec);
}

void LeaveWorkDir() {
    // Reported without Check: a failing Check calls Fail, which calls this function again.
    if (startDir >= 0 && ::fchdir(startDir) != 0) std::perror("fchdir");
}

void TemporaryLeft(bool& left) {
    left = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(".", ec))
        if (e.path().filename().string().find(".new-") != std::string::npos) left = true;
}

// An empty file gives there true and no bytes; a file that cannot be opened gives there false.
void ReadWhole(const char* name, std::string& bytes, bool& there) {
    bytes.clear();
    there = false;
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    there = true;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

void WriteWhole(const char* name, const std::string& bytes) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "cannot write a file in the working directory");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write that takes only part of the bytes is continued by the loop; only an error or no
        // progress fails.
        Check(n > 0, "short write in the working directory");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void CheckSettingsFile(const std::string& bytes) {
    Check(bytes.compare(0, kVersionTag.size() + 2, kVersionTag + "\r\n") == 0,
          "the file does not begin with the version line");
    int lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            Check(i + 1 < bytes.size() && bytes[i + 1] == '\n', "a CR not followed by LF in the file");
            ++lines;
            // Steps over the LF of a checked pair, so the other branch meets only an LF without
            // its CR.
            ++i;
        } else {
            Check(bytes[i] != '\n', "an LF not preceded by CR in the file");
        }
    }
    Check(lines == kSlots + 1, "the file does not hold 34 lines");
    // The count above sees line ends only, so text behind the last one would pass it.
    Check(bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0, "text after the last line end");
}

}  // namespace tavo::fuzz
