#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "files/files.h"

namespace tavo {

namespace {
int Fd(FileHandle file) { return static_cast<int>(file); }

bool ParentMissing(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    struct stat st {};
    return ::stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// errno as the PC's codes: a missing directory on the path is told apart
// from a missing file.
std::int16_t ErrorCode(int err, const std::string& path) {
    if (err == ENOTDIR) return ErrPathNotFound;
    if (err == ENOENT) return ParentMissing(path) ? ErrPathNotFound : ErrFileNotFound;
    if (err == EEXIST) return ErrFileExists;
    return ErrAccessDenied;
}

void FactsOf(const struct stat& st, FileFacts& facts) {
    facts.Exists = true;
    facts.Regular = S_ISREG(st.st_mode);
    facts.Directory = S_ISDIR(st.st_mode);
    facts.Link = S_ISLNK(st.st_mode);
    facts.WriteBit = (st.st_mode & 0222) != 0;
    facts.Size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    facts.Mode = st.st_mode & 07777;
    facts.Owner = st.st_uid;
    facts.Group = st.st_gid;
}
}  // namespace

void NameFacts(const std::string& path, FileFacts& facts, std::int16_t& error) {
    facts = FileFacts{};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = ErrorCode(errno, path);
        return;
    }
    FactsOf(st, facts);
    error = 0;
}

void HandleFacts(FileHandle file, FileFacts& facts, bool& ok) {
    facts = FileFacts{};
    struct stat st {};
    ok = ::fstat(Fd(file), &st) == 0;
    if (ok) FactsOf(st, facts);
}

void OpenRead(const std::string& path, FileHandle& file, std::int16_t& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    file = fd < 0 ? kNoFile : fd;
    error = fd < 0 ? ErrorCode(errno, path) : 0;
}

void CreateExclusive(const std::string& path, std::uint32_t mode, FileHandle& file, std::int16_t& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    file = fd < 0 ? kNoFile : fd;
    error = fd < 0 ? ErrorCode(errno, path) : 0;
}

void ReadSome(FileHandle file, char* data, std::size_t size, std::size_t& got, bool& ok) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(Fd(file), data, size);
        if (n < 0 && errno == EINTR) continue;
        ok = n >= 0;
        if (ok) got = static_cast<std::size_t>(n);
        return;
    }
}

void WriteWhole(FileHandle file, const char* data, std::size_t size, bool& ok) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(Fd(file), data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = true;
}

void WriteWhole(FileHandle file, const std::string& bytes, bool& ok) {
    WriteWhole(file, bytes.data(), bytes.size(), ok);
}

void FlushFile(FileHandle file, bool& ok) { ok = ::fsync(Fd(file)) == 0; }

void CloseFile(FileHandle& file, bool& ok) {
    ok = true;
    if (file == kNoFile) return;
    // After an interrupted close the descriptor is gone on Linux: never retry.
    ok = ::close(Fd(file)) == 0 || errno == EINTR;
    file = kNoFile;
}

void SetModeAndOwner(FileHandle file, const FileFacts& like, bool& ok) {
    // The owner first: a change of owner may clear the set-id bits. Root may
    // give the file back to its owner; a user may at most keep a group of
    // theirs; anything refused leaves the file the process's own.
    bool owned = ::fchown(Fd(file), like.Owner, like.Group) == 0;
    if (!owned) owned = ::fchown(Fd(file), static_cast<uid_t>(-1), like.Group) == 0;
    static_cast<void>(owned);
    ok = ::fchmod(Fd(file), static_cast<mode_t>(like.Mode)) == 0;
}

void RenameOver(const std::string& from, const std::string& to, bool& ok) {
    ok = ::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveName(const std::string& path, std::int16_t& error) {
    error = ::unlink(path.c_str()) == 0 ? 0 : ErrorCode(errno, path);
}

void FlushDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void FinalTarget(const std::string& path, std::string& target, bool& ok) {
    char resolved[PATH_MAX];
    ok = ::realpath(path.c_str(), resolved) != nullptr;
    target = ok ? std::string(resolved) : std::string();
}

void DirectoryOf(const std::string& path, std::string& dir) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        dir = ".";
    else
        dir = slash == 0 ? std::string("/") : path.substr(0, slash);
}

void ProcessTag(std::uint32_t& tag) { tag = static_cast<std::uint32_t>(::getpid()); }

}  // namespace tavo
