#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/process.h"

namespace tavo {

DirectoryChange ChangeDirectory(const std::string& dir) {
    if (::chdir(dir.c_str()) == 0) return {true, ""};
    return {false, std::strerror(errno)};
}

InputStream::InputStream(InputStream&& other) noexcept : Handle(other.Handle), Owned(other.Owned) {
    other.Handle = -1;
    other.Owned = false;
}

InputStream& InputStream::operator=(InputStream&& other) noexcept {
    if (this != &other) {
        Close();
        Handle = other.Handle;
        Owned = other.Owned;
        other.Handle = -1;
        other.Owned = false;
    }
    return *this;
}

InputStream::~InputStream() { Close(); }

void InputStream::Close() {
    if (Owned && Handle >= 0) ::close(static_cast<int>(Handle));
    Handle = -1;
    Owned = false;
}

std::optional<std::uint64_t> InputStream::PlainFileSize() const {
    struct stat facts {};
    if (::fstat(static_cast<int>(Handle), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    return facts.st_size > 0 ? static_cast<std::uint64_t>(facts.st_size) : 0;
}

InputPiece InputStream::Read(char* data, std::size_t size) {
    InputPiece piece;
    while (piece.Got < size) {
        const ssize_t n = ::read(static_cast<int>(Handle), data + piece.Got, size - piece.Got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            piece.Failure = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        piece.Got += static_cast<std::size_t>(n);
    }
    return piece;
}

InputStream StandardInput() { return InputStream(STDIN_FILENO, false); }

InputOpening OpenInputFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, std::strerror(errno)};
    return {InputStream(fd, true), ""};
}

}  // namespace tavo
