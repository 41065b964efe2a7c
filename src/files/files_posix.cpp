#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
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
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
}  // namespace

NameLook NameFacts(const std::string& path) {
    NameLook look;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        look.Error = ErrorCode(errno, path);
    else
        FactsOf(st, look.Facts);
    return look;
}

std::optional<FileFacts> HandleFacts(FileHandle file) {
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0) return std::nullopt;
    FileFacts facts;
    FactsOf(st, facts);
    return facts;
}

namespace {
FileOpening OpenedAs(int fd, const std::string& path) {
    FileOpening opening;
    if (fd < 0)
        opening.Error = ErrorCode(errno, path);
    else
        opening.File = OwnedFile(fd);
    return opening;
}
}  // namespace

FileOpening OpenRead(const std::string& path) {
    return OpenedAs(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), path);
}

FileOpening CreateExclusive(const std::string& path, std::uint32_t mode) {
    return OpenedAs(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                           static_cast<mode_t>(mode)),
                    path);
}

FileOpening OpenWrite(const std::string& path) {
    return OpenedAs(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), path);
}

ReadPiece ReadSome(FileHandle file, char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(Fd(file), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        return {static_cast<std::size_t>(n), true};
    }
}

ReadPiece ReadAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return {};
    for (;;) {
        const ssize_t n = ::pread(Fd(file), data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        return {static_cast<std::size_t>(n), true};
    }
}

bool WriteWhole(FileHandle file, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(Fd(file), data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteWhole(FileHandle file, const std::string& bytes) { return WriteWhole(file, bytes.data(), bytes.size()); }

bool CutFile(FileHandle file, std::uint64_t size) {
    int r = 0;
    do r = ::ftruncate(Fd(file), static_cast<off_t>(size));
    while (r != 0 && errno == EINTR);
    return r == 0;
}

bool FlushFile(FileHandle file) { return ::fsync(Fd(file)) == 0; }

bool CloseFile(FileHandle& file) {
    if (file == kNoFile) return true;
    // After an interrupted close the descriptor is gone on Linux: never retry.
    const bool ok = ::close(Fd(file)) == 0 || errno == EINTR;
    file = kNoFile;
    return ok;
}

bool SetModeAndOwner(FileHandle file, const FileFacts& like) {
    // The owner first: a change of owner may clear the set-id bits. Root may
    // give the file back to its owner; a user may at most keep a group of
    // theirs; anything refused leaves the file the process's own.
    bool owned = ::fchown(Fd(file), like.Owner, like.Group) == 0;
    if (!owned) owned = ::fchown(Fd(file), static_cast<uid_t>(-1), like.Group) == 0;
    static_cast<void>(owned);
    return ::fchmod(Fd(file), static_cast<mode_t>(like.Mode)) == 0;
}

ModeOutcome GiveModeAndOwner(FileHandle file, const FileFacts& like, std::uint32_t created) {
    if (SetModeAndOwner(file, like)) return ModeOutcome::Kept;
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
    } else if (home != nullptr && home[0] == '/')
        own = OwnDirectory(home, "/.local/state/tavo-config", make);
    if (own) dirs.push_back(*own);
    // The one in the temporary directory is made only for a user without
    // the other, and looked in by all.
    if (own && make) return dirs;
    const char* temp = std::getenv("TMPDIR");
    const std::string tempBase = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
    if (std::optional<std::string> t = OwnDirectory(tempBase, "/tavo-config-" + std::to_string(::geteuid()), make))
        dirs.push_back(*t);
    return dirs;
}

bool RenameOver(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

std::int16_t RemoveName(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : ErrorCode(errno, path); }

void FlushDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::optional<std::string> FinalTarget(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::uint32_t ProcessTag() { return static_cast<std::uint32_t>(::getpid()); }

std::string LastFailureWords() { return std::strerror(errno); }

std::uint32_t ProcessUser() { return static_cast<std::uint32_t>(::geteuid()); }

void MarkInUse(FileHandle file) { ::flock(Fd(file), LOCK_EX | LOCK_NB); }

bool OwnerAloneMayRead(const FileFacts& facts) { return (facts.Mode & 077) == 0; }

bool TryMarkInUse(FileHandle file) {
    int r = 0;
    do r = ::flock(Fd(file), LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

namespace {
int DirFd(const HeldDir& dir) { return dir.Handle.IsOpen() ? Fd(dir.Handle.Get()) : AT_FDCWD; }

// errno of a step in a held directory as the PC's codes.
std::int16_t ErrorCodeIn(int err) {
    if (err == ENOENT) return ErrFileNotFound;
    if (err == ENOTDIR) return ErrPathNotFound;
    if (err == EEXIST) return ErrFileExists;
    return ErrAccessDenied;
}

// The parts of a path between its slashes, in order.
void PushParts(const std::string& path, std::deque<std::string>& parts) {
    std::deque<std::string> mine;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) mine.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    parts.insert(parts.begin(), mine.begin(), mine.end());
}

// Whether name in dir, a link not followed, still stands for the file of
// these facts: nothing swapped in after a look is acted on.
bool NameHolds(const HeldDir& dir, const std::string& name, const struct stat& held) {
    struct stat named {};
    return ::fstatat(DirFd(dir), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

OwnedFile OpenPath(int at, const char* name) {
    const int fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return OwnedFile(fd < 0 ? kNoFile : fd);
}
}  // namespace

LinkWalk WalkToEnd(const std::string& path) {
    LinkWalk walk;
    std::deque<std::string> parts;
    PushParts(path, parts);
    OwnedFile dir = OpenPath(AT_FDCWD, path.compare(0, 1, "/") == 0 ? "/" : ".");
    std::string dirPath = path.compare(0, 1, "/") == 0 ? "/" : ".";
    auto fail = [&walk](int err) {
        walk.Error = err == ENOENT || err == ENOTDIR ? ErrPathNotFound : ErrAccessDenied;
        errno = err;
        return std::move(walk);
    };
    if (!dir.IsOpen()) return fail(errno);
    if (parts.empty()) return fail(EISDIR);
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == ".") continue;
        const bool last = parts.empty();
        // Each step is opened from the directory held, never through a
        // link: a link is read and its text walked by the same steps.
        const int fd = ::openat(Fd(dir.Get()), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (last && errno == ENOENT) {
                walk.Name = part;
                break;
            }
            return fail(errno);
        }
        OwnedFile step(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail(errno);
        if (S_ISLNK(st.st_mode)) {
            if (static_cast<int>(walk.Links.size()) >= kMostLinks) return fail(ELOOP);
            char text[PATH_MAX];
            const ssize_t n = ::readlinkat(fd, "", text, sizeof text - 1);
            if (n <= 0) return fail(n < 0 ? errno : ENOENT);
            FileFacts link;
            FactsOf(st, link);
            walk.Links.push_back(link);
            const std::string to(text, static_cast<std::size_t>(n));
            if (to[0] == '/') {
                dir = OpenPath(AT_FDCWD, "/");
                dirPath = "/";
                if (!dir.IsOpen()) return fail(errno);
            }
            PushParts(to, parts);
            if (parts.empty()) return fail(EISDIR);
            continue;
        }
        if (last) {
            walk.Name = part;
            break;
        }
        if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
        dir = std::move(step);
        dirPath = dirPath == "/" ? "/" + part : dirPath + "/" + part;
    }
    if (walk.Name.empty() || walk.Name == "..") return fail(EISDIR);
    // A directory opened for reading can be flushed and listed; one that
    // refuses reading is still held for the steps in it.
    const int readable = ::openat(Fd(dir.Get()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) dir = OwnedFile(readable);
    walk.Dir.Handle = std::move(dir);
    walk.Dir.Path = dirPath;
    return walk;
}

NameLook NameFactsIn(const HeldDir& dir, const std::string& name) {
    NameLook look;
    struct stat st {};
    if (::fstatat(DirFd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        look.Error = ErrorCodeIn(errno);
    else
        FactsOf(st, look.Facts);
    return look;
}

namespace {
FileOpening OpenIn(const HeldDir& dir, const std::string& name, int flags, std::uint32_t mode) {
    const int fd =
        ::openat(DirFd(dir), name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode));
    FileOpening opening;
    if (fd < 0)
        opening.Error = ErrorCodeIn(errno);
    else
        opening.File = OwnedFile(fd);
    return opening;
}
}  // namespace

FileOpening OpenReadIn(const HeldDir& dir, const std::string& name) {
    return OpenIn(dir, name, O_RDONLY | O_NONBLOCK, 0);
}

FileOpening OpenWriteIn(const HeldDir& dir, const std::string& name) {
    return OpenIn(dir, name, O_WRONLY | O_NONBLOCK, 0);
}

FileOpening CreateExclusiveIn(const HeldDir& dir, const std::string& name, std::uint32_t mode) {
    return OpenIn(dir, name, O_WRONLY | O_CREAT | O_EXCL, mode);
}

AppendOpening OpenAppendIn(const HeldDir& dir, const std::string& name, bool mayCreate) {
    constexpr int kAppend = O_WRONLY | O_APPEND | O_NONBLOCK;
    AppendOpening result;
    // The name may come and go between the steps; a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        if (mayCreate) {
            FileOpening made = OpenIn(dir, name, kAppend | O_CREAT | O_EXCL, 0644);
            result.File = std::move(made.File);
            result.Error = made.Error;
            if (result.File.IsOpen()) {
                result.Created = true;
                return result;
            }
            if (result.Error != ErrFileExists) return result;
        }
        FileOpening there = OpenIn(dir, name, kAppend, 0);
        result.File = std::move(there.File);
        result.Error = there.Error;
        if (result.File.IsOpen() || result.Error != ErrFileNotFound || !mayCreate) return result;
    }
    return result;
}

bool RenameIn(const HeldDir& dir, const std::string& from, const std::string& to) {
    return ::renameat(DirFd(dir), from.c_str(), DirFd(dir), to.c_str()) == 0;
}

std::int16_t RemoveNameIn(const HeldDir& dir, const std::string& name) {
    return ::unlinkat(DirFd(dir), name.c_str(), 0) == 0 ? 0 : ErrorCodeIn(errno);
}

void FlushDirectory(const HeldDir& dir) {
    if (dir.Handle.IsOpen()) ::fsync(Fd(dir.Handle.Get()));
}

std::vector<std::string> NamesStartingWith(const HeldDir& dir, const std::string& prefix) {
    std::vector<std::string> names;
    // The listing gets a descriptor of its own: closing it closes that one.
    const int fd = ::openat(DirFd(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return names;
    }
    while (const struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    ::closedir(d);
    return names;
}

bool RemoveIfUnusedIn(const HeldDir& dir, const std::string& name, std::uint32_t user) {
    const OwnedFile file = OpenIn(dir, name, O_RDONLY | O_NONBLOCK, 0).File;
    if (!file.IsOpen()) return false;
    struct stat held {};
    // Removed only while this process holds the mark itself, only if the
    // name still stands for the file that was marked, and never a file that
    // has other names (a copy a save makes has one).
    const int fd = Fd(file.Get());
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == user && held.st_nlink == 1 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && NameHolds(dir, name, held))
        return ::unlinkat(DirFd(dir), name.c_str(), 0) == 0;
    return false;
}

namespace {
// An open-file-description lock: it goes with the open file, not with the
// process, so two saves in one process exclude each other too.
enum class Locking { Locked, Busy, Failed };

[[nodiscard]] Locking WriteLock(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    int r = 0;
    do r = ::fcntl(fd, F_OFD_SETLK, &fl);
    while (r != 0 && errno == EINTR);
    if (r == 0) return Locking::Locked;
    return errno == EAGAIN || errno == EACCES ? Locking::Busy : Locking::Failed;
}

// Whether no save holds a lock file. Anyone may open one to look, and a
// reader may lock it for reading, but only its maker holds it for writing.
bool Unheld(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_WRLCK;
}

// A lock file may be looked at by all once its maker holds it, so that a
// killed save's is told and removed by any later save.
void OpenToLooks(int fd) { ::fchmod(fd, 0644); }

const std::string kLockMark = ".lock";

// Makes the lock file under a name of its own, locks it, and only then
// puts it in place without replacing anything, so that a lock file is never
// seen unlocked while its maker lives: one found unlocked was left by a
// save that was killed. Where the file system has neither links nor such a
// rename, it is made in place and locked at once. Err is EEXIST when
// another save's lock file stands there.
struct MadeLock {
    OwnedFile File;
    int Err = 0;
};

[[nodiscard]] MadeLock MakeLockFile(const HeldDir& dir, const std::string& name, const std::string& lockName) {
    constexpr int kMake = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint32_t tag = static_cast<std::uint32_t>(::getpid()) * 2654435761u ^ static_cast<std::uint32_t>(ts.tv_nsec) ^
                        static_cast<std::uint32_t>(ts.tv_sec);
    std::string hex(8, '0');
    for (int k = 7; k >= 0; --k, tag >>= 4) hex[static_cast<std::size_t>(k)] = "0123456789abcdef"[tag & 15];
    // Named as a save's copy and marked in use as one is, so a kill here
    // leaves a leftover that the next save removes.
    const std::string candidate = name + ".new-" + hex;
    const int fd = ::openat(DirFd(dir), candidate.c_str(), kMake, 0600);
    if (fd < 0) return {OwnedFile(), errno};
    OwnedFile file(fd);
    ::flock(fd, LOCK_EX | LOCK_NB);
    bool placed = false;
    int err = ENOLCK;
    if (WriteLock(fd) == Locking::Locked) {
        OpenToLooks(fd);
        placed = ::linkat(DirFd(dir), candidate.c_str(), DirFd(dir), lockName.c_str(), 0) == 0;
        err = placed ? 0 : errno;
        if (!placed && err != EEXIST) {
            placed = ::renameat2(DirFd(dir), candidate.c_str(), DirFd(dir), lockName.c_str(), RENAME_NOREPLACE) == 0;
            err = placed ? 0 : errno;
        }
    }
    ::unlinkat(DirFd(dir), candidate.c_str(), 0);  // gone already after the rename
    if (placed) return {std::move(file), 0};
    if (err == EEXIST) return {OwnedFile(), err};
    file = OwnedFile();
    const int direct = ::openat(DirFd(dir), lockName.c_str(), kMake, 0600);
    if (direct < 0) return {OwnedFile(), errno};
    // Where locks are not kept, the file alone is the lock.
    if (WriteLock(direct) == Locking::Locked) OpenToLooks(direct);
    return {OwnedFile(direct), err};
}
}  // namespace

LockTry TryLockSaves(const HeldDir& dir, const std::string& name, SaveLock& lock) {
    ReleaseSaveLock(lock);
    const std::string lockName = name + kLockMark;
    // Only someone who may make files here can make the lock file.
    int err = 0;
    for (int round = 0; round < 2; ++round) {
        MadeLock made = MakeLockFile(dir, name, lockName);
        err = made.Err;
        if (made.File.IsOpen()) {
            lock.Lock = std::move(made.File);
            lock.LockName = lockName;
            const int copy = ::fcntl(DirFd(dir), F_DUPFD_CLOEXEC, 0);
            lock.Dir.Handle = OwnedFile(copy < 0 ? kNoFile : copy);
            lock.Dir.Path = dir.Path;
            return LockTry::Taken;
        }
        if (err != EEXIST) break;
        // Another save's, or one a killed save left, removed only while the
        // name still stands for the very file found unlocked.
        const OwnedFile probe = OpenIn(dir, lockName, O_RDONLY | O_NONBLOCK, 0).File;
        struct stat st {};
        if (!probe.IsOpen() || ::fstat(Fd(probe.Get()), &st) != 0 || !Unheld(Fd(probe.Get()))) return LockTry::Busy;
        // Unheld: its maker was killed before it could remove it.
        if (NameHolds(dir, lockName, st)) ::unlinkat(DirFd(dir), lockName.c_str(), 0);
    }
    if (err == EEXIST) return LockTry::Busy;
    if (err != EACCES && err != EPERM && err != EROFS) return LockTry::Unlockable;
    // A directory that refuses new files: the file itself carries the lock,
    // taken by those who may write it, and only while the name still holds
    // the file that was locked.
    OwnedFile file = OpenIn(dir, name, O_WRONLY | O_NONBLOCK, 0).File;
    if (!file.IsOpen()) return LockTry::Unlockable;
    const Locking locking = WriteLock(Fd(file.Get()));
    if (locking != Locking::Locked) return locking == Locking::Busy ? LockTry::Busy : LockTry::Unlockable;
    struct stat held {};
    if (::fstat(Fd(file.Get()), &held) != 0 || !NameHolds(dir, name, held)) return LockTry::Busy;
    lock.Lock = std::move(file);
    lock.LockName.clear();
    return LockTry::Taken;
}

void ReleaseSaveLock(SaveLock& lock) {
    if (!lock.Held()) return;
    // The lock file goes while it is still locked, so no waiter can find
    // it unheld; only the very file this save made.
    if (!lock.LockName.empty()) {
        struct stat held {};
        if (::fstat(Fd(lock.Lock.Get()), &held) == 0 && NameHolds(lock.Dir, lock.LockName, held))
            ::unlinkat(DirFd(lock.Dir), lock.LockName.c_str(), 0);
    }
    lock.Lock = OwnedFile();
    lock.Dir = HeldDir();
    lock.LockName.clear();
}

std::uint64_t HoldEndingSignals() {
    sigset_t set;
    sigset_t old;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
    // Which of them were held already, to be held on after the save.
    std::uint64_t held = 0;
    for (int sig = 1; sig <= 64; ++sig)
        if (sigismember(&old, sig) == 1) held |= std::uint64_t{1} << (sig - 1);
    return held;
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
