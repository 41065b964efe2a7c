#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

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
    facts.Links = static_cast<std::uint32_t>(st.st_nlink);
    facts.Device = static_cast<std::uint64_t>(st.st_dev);
    facts.Inode = static_cast<std::uint64_t>(st.st_ino);
}

// The signals whose default ends the process and that can be held back;
// the faults are not among them, a held fault of the process's own kills it.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGPIPE, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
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

void OpenWrite(const std::string& path, FileHandle& file, std::int16_t& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    file = fd < 0 ? kNoFile : fd;
    error = fd < 0 ? ErrorCode(errno, path) : 0;
}

void OpenAppend(const std::string& path, FileHandle& file, bool& created, FileFacts& link, std::int16_t& error) {
    file = kNoFile;
    created = false;
    link = FileFacts{};
    constexpr int kAppend = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // The name may change under us between the steps; a few rounds settle it.
    int err = ENOENT;
    for (int round = 0; round < 8; ++round) {
        int fd = ::open(path.c_str(), kAppend | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            created = true;
            file = fd;
            error = 0;
            return;
        }
        err = errno;
        if (err != EEXIST) break;
        fd = ::open(path.c_str(), kAppend | O_NOFOLLOW);
        if (fd >= 0) {
            file = fd;
            error = 0;
            return;
        }
        err = errno;
        if (err == ENOENT) continue;
        if (err != ELOOP) break;
        // The link itself is held open, so its owner and its target are read
        // from one and the same link, whatever is laid in its place meanwhile.
        const int held = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (held < 0) {
            err = errno;
            if (err == ENOENT) continue;
            break;
        }
        struct stat st {};
        char target[PATH_MAX];
        ssize_t n = -1;
        if (::fstat(held, &st) == 0 && S_ISLNK(st.st_mode)) n = ::readlinkat(held, "", target, sizeof target - 1);
        err = errno;
        ::close(held);
        if (n < 0 && !S_ISLNK(st.st_mode)) continue;  // no longer a link: start again
        if (n < 0) break;
        target[n] = '\0';
        std::string dir;
        DirectoryOf(path, dir);
        const std::string to = target[0] == '/' ? std::string(target) : dir + "/" + target;
        fd = ::open(to.c_str(), kAppend);
        FactsOf(st, link);
        file = fd < 0 ? kNoFile : fd;
        error = fd < 0 ? ErrorCode(errno, to) : 0;
        return;
    }
    error = ErrorCode(err, path);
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

void ReadAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size, std::size_t& got, bool& ok) {
    got = 0;
    ok = offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (!ok) return;
    for (;;) {
        const ssize_t n = ::pread(Fd(file), data, size, static_cast<off_t>(offset));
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

void CutFile(FileHandle file, std::uint64_t size, bool& ok) {
    int r = 0;
    do r = ::ftruncate(Fd(file), static_cast<off_t>(size));
    while (r != 0 && errno == EINTR);
    ok = r == 0;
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

ModeOutcome GiveModeAndOwner(FileHandle file, const FileFacts& like, std::uint32_t created) {
    bool ok = false;
    SetModeAndOwner(file, like, ok);
    if (ok) return ModeOutcome::Kept;
    const int err = errno;
    struct stat st {};
    if (::fstat(Fd(file), &st) == 0 && (st.st_mode & 07777) == like.Mode) return ModeOutcome::Kept;
    // Kinds of refusal only a file system without modes gives for a file
    // its creator holds; a system with modes answers them for other causes
    // too, so the file itself must show that it has none.
    if (err != ENOSYS && err != EPERM && err != ENOTSUP && err != EOPNOTSUPP) {
        errno = err;
        return ModeOutcome::Refused;
    }
    // No such operation at all: nothing there to keep.
    if (err == ENOSYS) return ModeOutcome::NotKeptHere;
    constexpr long kMsdos = 0x4d44, kExfat = 0x2011BAB0, kSmb = 0x517B, kSmb2 = 0xFE534D42, kCifs = 0xFF534D42,
                   kNtfs = 0x5346544e;
    struct statfs fs {};
    if (::fstatfs(Fd(file), &fs) == 0) {
        const long kind = static_cast<long>(fs.f_type) & 0xffffffffL;
        if (kind == kMsdos || kind == kExfat || kind == kSmb || kind == kSmb2 || kind == kCifs || kind == kNtfs)
            return ModeOutcome::NotKeptHere;
    }
    // A umask only takes bits away: bits beyond those asked for at the
    // creation were made up by the file system, the same for every file.
    if ((st.st_mode & 0777 & ~created) != 0) return ModeOutcome::NotKeptHere;
    errno = err;
    return ModeOutcome::Refused;
}

Room ReserveRoom(FileHandle file, std::uint64_t size) {
    int r = 0;
    do r = ::fallocate(Fd(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    while (r != 0 && errno == EINTR);
    if (r == 0) return Room::Reserved;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return Room::NoRoom;
    return Room::CannotTell;
}

bool WriteWholeAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(Fd(file), data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::uint64_t WholeWriteLimit() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

namespace {
// base/below as a directory of this user's alone, each missing step made
// when make asks it; the last step is judged on what was opened, so a link
// or a stranger's directory there is refused.
std::optional<std::string> OwnDirectory(const std::string& base, const std::string& below, bool make) {
    std::string path = base;
    for (std::size_t at = 1; at <= below.size(); ++at) {
        if (at < below.size() && below[at] != '/') continue;
        path = base + below.substr(0, at);
        if (make && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    bool mine = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    if (mine && (st.st_mode & 077) != 0) mine = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!mine) return std::nullopt;
    return path;
}
}  // namespace

std::vector<std::string> PrivateDirectories(bool make) {
    std::vector<std::string> dirs;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::optional<std::string> own;
    if (state != nullptr && state[0] == '/') {
        // The state directory itself may be one still to make.
        if (make) ::mkdir(state, 0700);
        own = OwnDirectory(state, "/tavo-config", make);
    }
    else if (home != nullptr && home[0] == '/')
        own = OwnDirectory(home, "/.local/state/tavo-config", make);
    if (own) dirs.push_back(*own);
    // The one in the temporary directory is made only for a user without
    // the other, and looked in by all.
    if (own && make) return dirs;
    const char* temp = std::getenv("TMPDIR");
    const std::string tempBase = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
    if (std::optional<std::string> t =
            OwnDirectory(tempBase, "/tavo-config-" + std::to_string(::geteuid()), make))
        dirs.push_back(*t);
    return dirs;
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

void LastFailureWords(std::string& words) { words = std::strerror(errno); }

void ProcessUser(std::uint32_t& user) { user = static_cast<std::uint32_t>(::geteuid()); }

void TryLockSaves(const std::string& dir, FileHandle& lock, bool& busy) {
    lock = kNoFile;
    busy = false;
    // The directory itself carries the lock: it is there whether or not the
    // file is, and the lock goes with the process, however it ends.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    int r = 0;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r == 0) {
        lock = fd;
        return;
    }
    busy = errno == EWOULDBLOCK;
    ::close(fd);
}

void ReleaseSaveLock(FileHandle& lock) {
    if (lock == kNoFile) return;
    ::close(Fd(lock));
    lock = kNoFile;
}

void MarkInUse(FileHandle file) { ::flock(Fd(file), LOCK_EX | LOCK_NB); }

bool OwnerAloneMayRead(const FileFacts& facts) { return (facts.Mode & 077) == 0; }

bool TryMarkInUse(FileHandle file) {
    int r = 0;
    do r = ::flock(Fd(file), LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

void NamesStartingWith(const std::string& dir, const std::string& prefix, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    ::closedir(d);
}

void RemoveIfUnused(const std::string& path, std::uint32_t user, bool& removed) {
    removed = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {};
    struct stat named {};
    // Removed only while this process holds the mark itself, only if the
    // name still stands for the file that was marked, and never a file that
    // has other names (a copy a save makes has one).
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == user && held.st_nlink == 1 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
}

void HoldEndingSignals(std::uint64_t& held) {
    sigset_t set;
    sigset_t old;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
    // Which of them were held already, to be held on after the save.
    held = 0;
    for (int sig = 1; sig <= 64; ++sig)
        if (sigismember(&old, sig) == 1) held |= std::uint64_t{1} << (sig - 1);
}

void ReleaseEndingSignals(std::uint64_t held) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    for (int sig = 1; sig <= 64; ++sig)
        if ((held >> (sig - 1)) & 1) sigdelset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace tavo
