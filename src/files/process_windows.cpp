#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/process.h"

namespace tavo {

namespace {
// The stream is the C library's, which reads standard input as the console
// or the pipe gives it.
std::FILE* Stream(std::intptr_t handle) { return reinterpret_cast<std::FILE*>(handle); }
}  // namespace

DirectoryChange ChangeDirectory(const std::string& dir) {
    if (::_chdir(dir.c_str()) == 0) return {true, ""};
    return {false, std::strerror(errno)};
}

InputStream::InputStream(InputStream&& other) noexcept : Handle(other.Handle), Owned(other.Owned) {
    other.Handle = 0;
    other.Owned = false;
}

InputStream& InputStream::operator=(InputStream&& other) noexcept {
    if (this != &other) {
        Close();
        Handle = other.Handle;
        Owned = other.Owned;
        other.Handle = 0;
        other.Owned = false;
    }
    return *this;
}

InputStream::~InputStream() { Close(); }

void InputStream::Close() {
    if (Owned && Handle != 0) std::fclose(Stream(Handle));
    Handle = 0;
    Owned = false;
}

std::optional<std::uint64_t> InputStream::PlainFileSize() const {
    struct _stat64 facts {};
    if (::_fstat64(::_fileno(Stream(Handle)), &facts) != 0 || (facts.st_mode & _S_IFMT) != _S_IFREG)
        return std::nullopt;
    return facts.st_size > 0 ? static_cast<std::uint64_t>(facts.st_size) : 0;
}

InputPiece InputStream::Read(char* data, std::size_t size) {
    InputPiece piece;
    piece.Got = std::fread(data, 1, size, Stream(Handle));
    if (piece.Got < size && std::ferror(Stream(Handle))) piece.Failure = std::strerror(errno);
    return piece;
}

InputStream StandardInput() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    return InputStream(reinterpret_cast<std::intptr_t>(stdin), false);
}

InputOpening OpenInputFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {std::nullopt, std::strerror(errno)};
    return {InputStream(reinterpret_cast<std::intptr_t>(file), true), ""};
}

}  // namespace tavo
