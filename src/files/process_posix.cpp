#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/files.h"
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
    const std::optional<FileFacts> facts = HandleFacts(Handle);
    if (!facts || !facts->Regular) return std::nullopt;
    return facts->Size;
}

InputPiece InputStream::Read(char* data, std::size_t size) {
    InputPiece piece;
    while (piece.Got < size) {
        const ReadPiece read = ReadSome(Handle, data + piece.Got, size - piece.Got);
        if (!read.Ok) {
            piece.Failure = std::strerror(errno);
            break;
        }
        if (read.Got == 0) break;
        piece.Got += read.Got;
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
