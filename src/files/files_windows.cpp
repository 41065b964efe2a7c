#include <windows.h>

#include "files/files.h"

namespace tavo {

namespace {
HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Paths travel as UTF-8, so a link's target in any script comes back whole.
std::wstring Wide(const std::string& path) {
    if (path.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& path) {
    if (path.empty()) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The system's errors as the PC's codes, which share their numbers.
std::int16_t ErrorCode(DWORD err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_NAME: return ErrFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY: return ErrPathNotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return ErrFileExists;
        default: return ErrAccessDenied;
    }
}

void FactsOf(DWORD attrs, std::uint64_t size, FileFacts& facts) {
    facts.Exists = true;
    facts.Directory = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.Link = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.Regular = !facts.Directory && !facts.Link && (attrs & FILE_ATTRIBUTE_DEVICE) == 0;
    // The read-only attribute is the only write bit Windows keeps.
    facts.WriteBit = (attrs & FILE_ATTRIBUTE_READONLY) == 0;
    facts.Size = size;
    facts.Mode = facts.WriteBit ? 0666 : 0444;
}
}  // namespace

NameLook NameFacts(const std::string& path) {
    NameLook look;
    FileFacts& facts = look.Facts;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Attributes of the name itself: a link is reported, not followed.
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
        look.Error = ErrorCode(GetLastError());
        if (look.Error == ErrFileExists) look.Error = ErrAccessDenied;
        return look;
    }
    FactsOf(data.dwFileAttributes, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, facts);
    // Which file it is and how many names it has, from the name itself.
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return look;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) {
        facts.Links = info.nNumberOfLinks;
        facts.Device = info.dwVolumeSerialNumber;
        facts.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(h);
    return look;
}

std::optional<FileFacts> HandleFacts(FileHandle file) {
    FileFacts facts;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(Handle(file), &info) == 0) return std::nullopt;
    FactsOf(info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT),
            (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, facts);
    // Only a file on a disk is a plain file: never a console, a pipe or a port.
    if (GetFileType(Handle(file)) != FILE_TYPE_DISK) facts.Regular = false;
    facts.Links = info.nNumberOfLinks;
    facts.Device = info.dwVolumeSerialNumber;
    facts.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return facts;
}

namespace {
FileOpening OpenedAs(HANDLE h) {
    FileOpening opening;
    if (h == INVALID_HANDLE_VALUE)
        opening.Error = ErrorCode(GetLastError());
    else
        opening.File = OwnedFile(reinterpret_cast<FileHandle>(h));
    return opening;
}
}  // namespace

FileOpening OpenRead(const std::string& path) {
    // Shared with every other reader and writer, so no second instance or
    // editor is locked out while the settings are read.
    return OpenedAs(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileOpening CreateExclusive(const std::string& path, std::uint32_t mode) {
    // CREATE_NEW never opens what is there, a link included.
    const DWORD attrs = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    return OpenedAs(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attrs, nullptr));
}

FileOpening OpenWrite(const std::string& path) {
    return OpenedAs(CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

namespace {
AppendOpening OpenAppend(const std::string& path) {
    AppendOpening result;
    FileFacts link;
    const std::wstring name = Wide(path);
    // Writes go at the end, and a failed one can be cut back.
    constexpr DWORD kAccess = FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES;
    DWORD err = ERROR_FILE_NOT_FOUND;
    for (int round = 0; round < 8; ++round) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        const bool there = GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data) != 0;
        if (there && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            link.Exists = true;
            link.Link = true;
        }
        // Opening follows a link to the file it ends at, and only a free name is made.
        HANDLE h = CreateFileW(name.c_str(), kAccess, FILE_SHARE_READ, nullptr, there ? OPEN_EXISTING : CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            err = GetLastError();
            if ((!there && err == ERROR_FILE_EXISTS) || (there && !link.Link && err == ERROR_FILE_NOT_FOUND)) {
                link = FileFacts{};
                continue;
            }
            break;
        }
        LARGE_INTEGER end{};
        SetFilePointerEx(h, LARGE_INTEGER{}, &end, FILE_END);
        result.Created = !there;
        result.File = OwnedFile(reinterpret_cast<FileHandle>(h));
        return result;
    }
    result.Error = ErrorCode(err);
    if (result.Error == ErrFileExists) result.Error = ErrAccessDenied;
    return result;
}
}  // namespace

ReadPiece ReadSome(FileHandle file, char* data, std::size_t size) {
    DWORD n = 0;
    const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (ReadFile(Handle(file), data, want, &n, nullptr) == 0) return {};
    return {n, true};
}

ReadPiece ReadAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size) {
    // A synchronous handle reads at the offset the OVERLAPPED names.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    bool ok = ReadFile(Handle(file), data, want, &n, &at) != 0;
    // The end of the file is no failure: nothing there to read.
    if (!ok && GetLastError() == ERROR_HANDLE_EOF) {
        ok = true;
        n = 0;
    }
    if (!ok) return {};
    return {n, true};
}

bool WriteWhole(FileHandle file, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = size - done > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size - done);
        DWORD n = 0;
        if (!WriteFile(Handle(file), data + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

bool WriteWhole(FileHandle file, const std::string& bytes) { return WriteWhole(file, bytes.data(), bytes.size()); }

bool CutFile(FileHandle file, std::uint64_t size) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(Handle(file)) != 0;
}

bool FlushFile(FileHandle file) { return FlushFileBuffers(Handle(file)) != 0; }

bool CloseFile(FileHandle& file) {
    if (file == kNoFile) return true;
    const bool ok = CloseHandle(Handle(file)) != 0;
    file = kNoFile;
    return ok;
}

bool SetModeAndOwner(FileHandle file, const FileFacts& like) {
    // Windows keeps no owner bits to copy: the new file takes the
    // directory's permissions, as every file made there does.
    FILE_BASIC_INFO info{};
    if (GetFileInformationByHandleEx(Handle(file), FileBasicInfo, &info, sizeof info) == 0) return false;
    DWORD attrs = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (!like.WriteBit) attrs |= FILE_ATTRIBUTE_READONLY;
    if (attrs == info.FileAttributes) return true;
    info.FileAttributes = attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs;
    return SetFileInformationByHandle(Handle(file), FileBasicInfo, &info, sizeof info) != 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
    // One step, and on the disk before it reports success.
    // A reader elsewhere that has the old file open (another copy of the
    // program loading it) holds off the replace for a moment: wait it out.
    for (int tries = 0;; ++tries) {
        const bool ok =
            MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        const DWORD err = ok ? 0 : GetLastError();
        if (ok || tries >= 100 || (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION)) return ok;
        Sleep(10);
        SetLastError(err);
    }
}

std::int16_t RemoveName(const std::string& path) {
    if (DeleteFileW(Wide(path).c_str())) return 0;
    const std::int16_t error = ErrorCode(GetLastError());
    return error == ErrFileExists ? ErrAccessDenied : error;
}

// MOVEFILE_WRITE_THROUGH has already put the directory's entry on the disk.
ModeOutcome GiveModeAndOwner(FileHandle file, const FileFacts& like, std::uint32_t) {
    return SetModeAndOwner(file, like) ? ModeOutcome::Kept : ModeOutcome::Refused;
}

// The disk's room is found by the writes themselves.
Room ReserveRoom(FileHandle, std::uint64_t) { return Room::CannotTell; }

bool WriteWholeAt(FileHandle file, std::uint64_t offset, const char* data, std::size_t size) {
    // The file's position is left where it was, as a positioned write leaves it.
    LARGE_INTEGER zero{};
    LARGE_INTEGER was{};
    if (SetFilePointerEx(Handle(file), zero, &was, FILE_CURRENT) == 0) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN) == 0) return false;
    const bool ok = WriteWhole(file, data, size);
    return SetFilePointerEx(Handle(file), was, nullptr, FILE_BEGIN) != 0 && ok;
}

std::uint64_t WholeWriteLimit() { return 4096; }

// Copies kept during a save stay beside the file on Windows.
std::vector<std::string> PrivateDirectories(bool make) {
    // The user's own application data, which others may not read.
    std::wstring base(MAX_PATH, L'\0');
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), static_cast<DWORD>(base.size()));
    if (n == 0 || n >= base.size()) return {};
    base.resize(n);
    const std::wstring dir = base + L"\\tavo-config";
    if (make && CreateDirectoryW(dir.c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    const DWORD attrs = GetFileAttributesW(dir.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return {};
    return {Narrow(dir)};
}

// Files take the permissions of the directory they are made in: the user's
// own for the copies a save keeps.
bool OwnerAloneMayRead(const FileFacts&) { return true; }

// A file this process opened is held by its share mode already.
bool TryMarkInUse(FileHandle) { return true; }

void FlushDirectory(const std::string&) {}

std::optional<std::string> FinalTarget(const std::string& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED);
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= full.size()) return std::nullopt;
    full.resize(n);
    // The long-path prefix is the system's own spelling, not the user's.
    if (full.rfind(L"\\\\?\\UNC\\", 0) == 0)
        full = L"\\\\" + full.substr(8);
    else if (full.rfind(L"\\\\?\\", 0) == 0)
        full = full.substr(4);
    return Narrow(full);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    // "C:NAME" stands in the current directory of drive C.
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);  // the root keeps its separator
    return path.substr(0, slash);
}

std::uint32_t ProcessTag() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

std::string LastFailureWords() {
    const DWORD err = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = n > 0 && text != nullptr ? Narrow(std::wstring(text, n)) : "error " + std::to_string(err);
    if (text != nullptr) LocalFree(text);
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == '.' || words.back() == ' '))
        words.pop_back();
    return words;
}

// Windows keeps no owner numbers in FileFacts: every file counts as the user's.
std::uint32_t ProcessUser() { return 0; }

LockTry TryLockSaves(const HeldDir& dir, const std::string&, SaveLock& lock) {
    ReleaseSaveLock(lock);
    // A named mutex of the directory's full path: nothing in the directory,
    // and one that a process left by dying is handed to the next waiter.
    std::wstring wide = Wide(dir.Path.empty() ? std::string(".") : dir.Path);
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size()) return LockTry::Unlockable;
    full.resize(n);
    while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    std::uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : full) {
        hash ^= static_cast<std::uint64_t>(towupper(c == L'/' ? L'\\' : c));
        hash *= 1099511628211ull;
    }
    wchar_t name[64];
    wsprintfW(name, L"Global\\TavoConfigSave-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
              static_cast<unsigned long>(hash & 0xffffffffu));
    HANDLE h = CreateMutexW(nullptr, FALSE, name);
    if (h == nullptr) return LockTry::Unlockable;
    const DWORD got = WaitForSingleObject(h, 0);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
        lock.Lock = OwnedFile(reinterpret_cast<FileHandle>(h));
        return LockTry::Taken;
    }
    CloseHandle(h);
    return got == WAIT_TIMEOUT ? LockTry::Busy : LockTry::Unlockable;
}

void ReleaseSaveLock(SaveLock& lock) {
    if (!lock.Held()) return;
    ReleaseMutex(Handle(lock.Lock.Get()));
    lock.Lock = OwnedFile();
}

// CreateExclusive shares nothing: while its handle is open the file cannot
// be deleted by anyone.
void MarkInUse(FileHandle) {}

namespace {
std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(Wide(dir + "\\" + prefix + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}
}  // namespace

namespace {
bool RemoveIfUnused(const std::string& path) {
    const DWORD attrs = GetFileAttributesW(Wide(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES &&
           (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) == 0 &&
           DeleteFileW(Wide(path).c_str()) != 0;
}
}  // namespace

// Windows holds no directories for these steps: each is taken by the path
// the walk found, a link there resolved by the system.
namespace {
std::string In(const HeldDir& dir, const std::string& name) {
    if (dir.Path.empty() || dir.Path == ".") return name;
    const char last = dir.Path.back();
    return last == '\\' || last == '/' || last == ':' ? dir.Path + name : dir.Path + "\\" + name;
}
}  // namespace

LinkWalk WalkToEnd(const std::string& path) {
    LinkWalk walk;
    std::string target = path;
    if (NameFacts(path).Facts.Link) target = FinalTarget(path).value_or(path);
    walk.Dir.Path = DirectoryOf(target);
    const std::size_t slash = target.find_last_of("/\\");
    walk.Name = slash == std::string::npos ? (target.size() >= 2 && target[1] == ':' ? target.substr(2) : target)
                                           : target.substr(slash + 1);
    if (walk.Name.empty()) walk.Error = ErrAccessDenied;
    return walk;
}

NameLook NameFactsIn(const HeldDir& dir, const std::string& name) { return NameFacts(In(dir, name)); }

FileOpening OpenReadIn(const HeldDir& dir, const std::string& name) { return OpenRead(In(dir, name)); }

FileOpening OpenWriteIn(const HeldDir& dir, const std::string& name) { return OpenWrite(In(dir, name)); }

FileOpening CreateExclusiveIn(const HeldDir& dir, const std::string& name, std::uint32_t mode) {
    return CreateExclusive(In(dir, name), mode);
}

AppendOpening OpenAppendIn(const HeldDir& dir, const std::string& name, bool mayCreate) {
    AppendOpening opening = OpenAppend(In(dir, name));
    if (opening.Created && !mayCreate) {
        opening.File = OwnedFile();
        static_cast<void>(RemoveName(In(dir, name)));
        opening.Created = false;
        opening.Error = ErrFileNotFound;
    }
    return opening;
}

bool RenameIn(const HeldDir& dir, const std::string& from, const std::string& to) {
    return RenameOver(In(dir, from), In(dir, to));
}

std::int16_t RemoveNameIn(const HeldDir& dir, const std::string& name) { return RemoveName(In(dir, name)); }

void FlushDirectory(const HeldDir&) {}

std::vector<std::string> NamesStartingWith(const HeldDir& dir, const std::string& prefix) {
    return NamesStartingWith(dir.Path.empty() ? std::string(".") : dir.Path, prefix);
}

bool RemoveIfUnusedIn(const HeldDir& dir, const std::string& name, std::uint32_t) {
    return RemoveIfUnused(In(dir, name));
}

// A console's break comes on a thread of its own; nothing to hold here.
std::uint64_t HoldEndingSignals() { return 0; }
void ReleaseEndingSignals(std::uint64_t) {}

}  // namespace tavo
