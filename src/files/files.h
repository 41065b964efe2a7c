// The file seam: the few operating-system calls that the settings store, the
// probes and the device's whole writes make. Every rule (what counts as
// read-only, the largest settings file, links, the order of a save) lives in
// the code above; each system supplies these plain operations in its own
// file (files_posix.cpp here), selected by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavo {

// Error codes of the file operations, the same numbers as the PC's.
constexpr std::int16_t ErrFileNotFound = 2;
constexpr std::int16_t ErrPathNotFound = 3;  // a directory on the path is missing
constexpr std::int16_t ErrAccessDenied = 5;  // every other refusal
constexpr std::int16_t ErrFileExists = 80;   // an exclusive create met a name already taken

// An open file: a descriptor, or the system's handle as a number.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

struct FileFacts {
    bool Exists = false;
    bool Regular = false;
    bool Directory = false;
    bool Link = false;      // a symbolic link (only NameFacts sees one)
    bool WriteBit = false;  // any write permission bit: a file without one is read-only
    std::uint64_t Size = 0;
    std::uint32_t Mode = 0;  // permission bits as the system keeps them
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
    std::uint32_t Links = 1;  // names the file has (hard links)
    // Which file this is: two facts with the same pair are one file.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
};

// Two facts of one and the same file.
inline bool SameFile(const FileFacts& a, const FileFacts& b) {
    return a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode;
}

// The facts of a name: Error is 0 when the name was found, else 2, 3 or 5
// (Facts.Exists stays false).
struct NameLook {
    FileFacts Facts;
    std::int16_t Error = 0;
};
// Facts of the name itself, a link not followed.
[[nodiscard]] NameLook NameFacts(const std::string& path);
// Facts of an open file; none when the system gives none.
[[nodiscard]] std::optional<FileFacts> HandleFacts(FileHandle file);

// What one read gave: Got is 0 at the end of the file; Ok is false when the
// read failed.
struct ReadPiece {
    std::size_t Got = 0;
    bool Ok = false;
};
// Reads at most size bytes into data.
[[nodiscard]] ReadPiece ReadSome(FileHandle file, char* data, std::size_t size);
// Reads at most size bytes from offset on, wherever the last read ended.
[[nodiscard]] ReadPiece ReadAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size);
// Writes all of the bytes, going on after short writes and interruptions;
// false when the file refused the rest.
[[nodiscard]] bool WriteWhole(FileHandle file, const char* data, std::size_t size);
[[nodiscard]] bool WriteWhole(FileHandle file, const std::string& bytes);
// Cuts (or extends) an open file to size bytes.
[[nodiscard]] bool CutFile(FileHandle file, std::uint64_t size);
// Forces what was written onto the disk.
[[nodiscard]] bool FlushFile(FileHandle file);
// Closes and forgets the file; false when the close reported an error.
bool CloseFile(FileHandle& file);

// An open file owned: closed when it goes, handed on by moving only.
class OwnedFile {
  public:
    OwnedFile() = default;
    explicit OwnedFile(FileHandle file) : file_(file) {}
    ~OwnedFile() { Forget(); }
    OwnedFile(OwnedFile&& other) noexcept : file_(std::exchange(other.file_, kNoFile)) {}
    OwnedFile& operator=(OwnedFile&& other) noexcept {
        if (this != &other) {
            Forget();
            file_ = std::exchange(other.file_, kNoFile);
        }
        return *this;
    }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    FileHandle Get() const { return file_; }
    bool IsOpen() const { return file_ != kNoFile; }
    // Closes now, for a writer that must know the close went well.
    [[nodiscard]] bool Close() { return CloseFile(file_); }

  private:
    void Forget() { CloseFile(file_); }
    FileHandle file_ = kNoFile;
};

// A file opened, or why not: File is closed and Error 2, 3, 5 or 80.
struct FileOpening {
    OwnedFile File;
    std::int16_t Error = 0;
};

// Opens for reading, following links, without blocking on a FIFO or a device
// and without taking a terminal.
[[nodiscard]] FileOpening OpenRead(const std::string& path);
// Creates path as a new file for writing with the given permission bits;
// never opens anything already there (a link included): ErrFileExists.
[[nodiscard]] FileOpening CreateExclusive(const std::string& path, std::uint32_t mode);
// Opens a file that is already there for writing in place, never following
// a link at the name itself and never creating anything.
[[nodiscard]] FileOpening OpenWrite(const std::string& path);

// A directory held open: every later step on a name in it happens in this
// very directory, whatever is renamed or swapped on the path that led here.
// Path is the way it was reached, for systems that hold no directories.
struct HeldDir {
    OwnedFile Handle;
    std::string Path;
};

// Where a chain of links ends, resolved one step at a time: the directory
// that holds the last name, held open, and that name in it (which may not
// be there yet). Links has the facts of each link crossed on the way, the
// name's own first. Error is 0 when the place was reached, else 3 or 5.
struct LinkWalk {
    HeldDir Dir;
    std::string Name;
    std::vector<FileFacts> Links;
    std::int16_t Error = 0;
};
// At most this many links are crossed on one walk.
constexpr int kMostLinks = 40;
[[nodiscard]] LinkWalk WalkToEnd(const std::string& path);

// The operations on a name in a held directory; none follows a link at the
// name itself.
[[nodiscard]] NameLook NameFactsIn(const HeldDir& dir, const std::string& name);
[[nodiscard]] FileOpening OpenReadIn(const HeldDir& dir, const std::string& name);
[[nodiscard]] FileOpening OpenWriteIn(const HeldDir& dir, const std::string& name);
[[nodiscard]] FileOpening CreateExclusiveIn(const HeldDir& dir, const std::string& name, std::uint32_t mode);
// Opens name to append to, without blocking: made anew when mayCreate and
// the name is free (Created true), else the plain file already there.
struct AppendOpening {
    OwnedFile File;
    bool Created = false;
    std::int16_t Error = 0;
};
[[nodiscard]] AppendOpening OpenAppendIn(const HeldDir& dir, const std::string& name, bool mayCreate);
[[nodiscard]] bool RenameIn(const HeldDir& dir, const std::string& from, const std::string& to);
// Error 0 when the name went, else 2, 3 or 5.
[[nodiscard]] std::int16_t RemoveNameIn(const HeldDir& dir, const std::string& name);
void FlushDirectory(const HeldDir& dir);
// The names in dir that begin with prefix.
[[nodiscard]] std::vector<std::string> NamesStartingWith(const HeldDir& dir, const std::string& prefix);
// Removes name if it is a plain file of user's, of that one name, that no
// process marks as in use; false when it was left.
bool RemoveIfUnusedIn(const HeldDir& dir, const std::string& name, std::uint32_t user);

// Gives a file the permission bits of like and, where the process may set
// them, its owner and group; false only when the bits could not be set.
[[nodiscard]] bool SetModeAndOwner(FileHandle file, const FileFacts& like);
// What became of giving a new file the mode and owner of the one it replaces.
enum class ModeOutcome {
    Kept,
    Refused,      // the file system keeps modes and would not take this one
    NotKeptHere,  // the file system keeps no modes or owners at all: nothing to keep
};
// As SetModeAndOwner, for a file this process created with the bits created.
// A file system without modes (FAT, exFAT, many shares) is told by the
// refusal's own kind together with what it shows of the file itself: a kind
// of file system known to have none, or bits the creator never asked for.
[[nodiscard]] ModeOutcome GiveModeAndOwner(FileHandle file, const FileFacts& like, std::uint32_t created);

// Whether the disk has room for file to grow to size bytes, made sure of
// before a byte of it changes; the file's length and bytes stay as they are.
enum class Room { Reserved, NoRoom, CannotTell };
[[nodiscard]] Room ReserveRoom(FileHandle file, std::uint64_t size);
// Writes all of the bytes at offset, wherever the file's position is.
[[nodiscard]] bool WriteWholeAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size);
// The most bytes that one write at the start of a file puts there whole or
// not at all, even when the process is killed during it (one memory page).
[[nodiscard]] std::uint64_t WholeWriteLimit();
// The user's own directories for the program's state, that no one else may
// enter, made where missing when make asks it: the one in the user's home,
// and for a user without one, one in the temporary directory.
[[nodiscard]] std::vector<std::string> PrivateDirectories(bool make);
// Whether no one but the file's owner may read the file of these facts.
[[nodiscard]] bool OwnerAloneMayRead(const FileFacts& facts);
// Marks an open file as in use, as MarkInUse does; false when another
// process marks it already.
[[nodiscard]] bool TryMarkInUse(FileHandle file);

// Replaces to with from in one step.
[[nodiscard]] bool RenameOver(const std::string& from, const std::string& to);
// Removes the name itself (a link, not what it points to); error 0, 2, 3 or 5.
[[nodiscard]] std::int16_t RemoveName(const std::string& path);
// Forces a directory's entries onto the disk, where the system allows it.
void FlushDirectory(const std::string& dir);

// The file a chain of links ends at; none when the chain is broken.
[[nodiscard]] std::optional<std::string> FinalTarget(const std::string& path);
// The directory that holds path ("." for a bare name).
[[nodiscard]] std::string DirectoryOf(const std::string& path);
// A number that tells this process from others running at the same time.
[[nodiscard]] std::uint32_t ProcessTag();
// The system's own words for why the last failing call of this seam failed.
[[nodiscard]] std::string LastFailureWords();
// The user the program runs as, as files' owners are numbered.
[[nodiscard]] std::uint32_t ProcessUser();

// Whether the links a walk crossed may be followed to read, write or
// delete opened, the file found at the walk's end: only when each link is
// the program's user's own, or that file belongs to the link's owner.
// Judged on the file opened in the directory the walk holds, so nothing
// swapped in after a look or on the path can redirect the step.
[[nodiscard]] bool LinkMayBeFollowed(const LinkWalk& walk, FileHandle opened);
// Opens path for reading as the loader and the looks at a file do: a link
// is followed by the rule above, else the file counts as refused (5) with
// LinkRefused true, and nothing of it is read.
struct ReadOpening {
    OwnedFile File;
    std::int16_t Error = 0;
    bool LinkRefused = false;
};
[[nodiscard]] ReadOpening OpenToRead(const std::string& path);

// The turn of one save of a file, held until the guard goes. Only someone
// who may change the file can hold it, so no reader can delay a save: a
// lock file beside the file that only those who may make files there can
// make, locked for writing before it is put in place and removed after; or,
// where the directory refuses new files, a write lock on the file itself,
// opened for writing. A lock file that no one holds for writing was left by
// a save that was killed, and goes.
class SaveLock;
void ReleaseSaveLock(SaveLock& lock);
class SaveLock {
  public:
    SaveLock() = default;
    ~SaveLock() { ReleaseSaveLock(*this); }
    SaveLock(SaveLock&& other) noexcept = default;
    SaveLock& operator=(SaveLock&& other) noexcept {
        if (this != &other) {
            ReleaseSaveLock(*this);
            Lock = std::move(other.Lock);
            Dir = std::move(other.Dir);
            LockName = std::move(other.LockName);
        }
        return *this;
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    bool Held() const { return Lock.IsOpen(); }

    // What the system's side keeps; only files_*.cpp looks inside.
    OwnedFile Lock;
    HeldDir Dir;           // where a lock file stands, to be removed from
    std::string LockName;  // the lock file's name, empty for a lock on the file
};
enum class LockTry { Taken, Busy, Unlockable };
// Tries once to take the turn of name's saves in dir.
[[nodiscard]] LockTry TryLockSaves(const HeldDir& dir, const std::string& name, SaveLock& lock);
// Marks a file this process created as in use for as long as it is open.
void MarkInUse(FileHandle file);

// Signals that would end the process wait while a save has a file half made,
// and come after it; what was held before is returned, to be restored.
[[nodiscard]] std::uint64_t HoldEndingSignals();
void ReleaseEndingSignals(std::uint64_t held);

// Holds the ending signals for as long as it lives.
class HeldSignals {
  public:
    HeldSignals() : held_(HoldEndingSignals()) {}
    ~HeldSignals() { ReleaseEndingSignals(held_); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    std::uint64_t held_;
};

}  // namespace tavo
