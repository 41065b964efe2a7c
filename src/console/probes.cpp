#include "console/probes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    // Non-blocking and without taking a terminal: a FIFO or a device under
    // the name must not stall the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) result = FileOpenable;
    ::close(fd);
}

namespace {
bool ParentMissing(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    struct stat st {};
    return ::stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}
}  // namespace

void DeleteFile(const std::string& name, std::int16_t& result) {
    std::string path;
    ProbeName(name, path);
    if (path.empty()) {
        result = ErrFileNotFound;
        return;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        result = (errno == ENOTDIR || (errno == ENOENT && ParentMissing(path))) ? ErrPathNotFound : ErrFileNotFound;
        return;
    }
    // Read-only is judged by the mode bits, so it holds even for root.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
        result = ErrAccessDenied;
        return;
    }
    if (::unlink(path.c_str()) == 0) {
        result = FileDeleted;
        return;
    }
    if (errno == ENOENT)
        result = ErrFileNotFound;
    else if (errno == ENOTDIR)
        result = ErrPathNotFound;
    else
        result = ErrAccessDenied;
}

void WriteWhole(int fd, const std::string& bytes, bool& ok) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = true;
}

void NamePresent(const std::string& name, bool& present) {
    std::string path;
    ProbeName(name, path);
    struct stat st {};
    present = !path.empty() && (::lstat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR));
}

}  // namespace tavo
