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

void NameFacts(const std::string& path, FileFacts& facts, std::int16_t& error) {
    facts = FileFacts{};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Attributes of the name itself: a link is reported, not followed.
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
        error = ErrorCode(GetLastError());
        if (error == ErrFileExists) error = ErrAccessDenied;
        return;
    }
    FactsOf(data.dwFileAttributes, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, facts);
    error = 0;
    // Which file it is and how many names it has, from the name itself.
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) {
        facts.Links = info.nNumberOfLinks;
        facts.Device = info.dwVolumeSerialNumber;
        facts.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(h);
}

void HandleFacts(FileHandle file, FileFacts& facts, bool& ok) {
    facts = FileFacts{};
    BY_HANDLE_FILE_INFORMATION info{};
    ok = GetFileInformationByHandle(Handle(file), &info) != 0;
    if (!ok) return;
    FactsOf(info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT),
            (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, facts);
    // Only a file on a disk is a plain file: never a console, a pipe or a port.
    if (GetFileType(Handle(file)) != FILE_TYPE_DISK) facts.Regular = false;
    facts.Links = info.nNumberOfLinks;
    facts.Device = info.dwVolumeSerialNumber;
    facts.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

void OpenRead(const std::string& path, FileHandle& file, std::int16_t& error) {
    // Shared with every other reader and writer, so no second instance or
    // editor is locked out while the settings are read.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    file = h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(h);
    error = h == INVALID_HANDLE_VALUE ? ErrorCode(GetLastError()) : 0;
}

void CreateExclusive(const std::string& path, std::uint32_t mode, FileHandle& file, std::int16_t& error) {
    // CREATE_NEW never opens what is there, a link included.
    const DWORD attrs = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attrs, nullptr);
    file = h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(h);
    error = h == INVALID_HANDLE_VALUE ? ErrorCode(GetLastError()) : 0;
}

void OpenWrite(const std::string& path, FileHandle& file, std::int16_t& error) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    file = h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(h);
    error = h == INVALID_HANDLE_VALUE ? ErrorCode(GetLastError()) : 0;
}

namespace {
void OpenAppend(const std::string& path, FileHandle& file, bool& created, FileFacts& link, std::int16_t& error) {
    file = kNoFile;
    created = false;
    link = FileFacts{};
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
        created = !there;
        file = reinterpret_cast<FileHandle>(h);
        error = 0;
        return;
    }
    error = ErrorCode(err);
    if (error == ErrFileExists) error = ErrAccessDenied;
}
}  // namespace

void ReadSome(FileHandle file, char* data, std::size_t size, std::size_t& got, bool& ok) {
    DWORD n = 0;
    const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    ok = ReadFile(Handle(file), data, want, &n, nullptr) != 0;
    got = ok ? n : 0;
}

void ReadAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size, std::size_t& got, bool& ok) {
    // A synchronous handle reads at the offset the OVERLAPPED names.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    ok = ReadFile(Handle(file), data, want, &n, &at) != 0;
    // The end of the file is no failure: nothing there to read.
    if (!ok && GetLastError() == ERROR_HANDLE_EOF) {
        ok = true;
        n = 0;
    }
    got = ok ? n : 0;
}

void WriteWhole(FileHandle file, const char* data, std::size_t size, bool& ok) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = size - done > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size - done);
        DWORD n = 0;
        if (!WriteFile(Handle(file), data + done, chunk, &n, nullptr) || n == 0) {
            ok = false;
            return;
        }
        done += n;
    }
    ok = true;
}

void WriteWhole(FileHandle file, const std::string& bytes, bool& ok) {
    WriteWhole(file, bytes.data(), bytes.size(), ok);
}

void CutFile(FileHandle file, std::uint64_t size, bool& ok) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    ok = SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(Handle(file)) != 0;
}

void FlushFile(FileHandle file, bool& ok) { ok = FlushFileBuffers(Handle(file)) != 0; }

void CloseFile(FileHandle& file, bool& ok) {
    ok = true;
    if (file == kNoFile) return;
    ok = CloseHandle(Handle(file)) != 0;
    file = kNoFile;
}

void SetModeAndOwner(FileHandle file, const FileFacts& like, bool& ok) {
    // Windows keeps no owner bits to copy: the new file takes the
    // directory's permissions, as every file made there does.
    FILE_BASIC_INFO info{};
    ok = GetFileInformationByHandleEx(Handle(file), FileBasicInfo, &info, sizeof info) != 0;
    if (!ok) return;
    DWORD attrs = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (!like.WriteBit) attrs |= FILE_ATTRIBUTE_READONLY;
    if (attrs == info.FileAttributes) return;
    info.FileAttributes = attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs;
    ok = SetFileInformationByHandle(Handle(file), FileBasicInfo, &info, sizeof info) != 0;
}

void RenameOver(const std::string& from, const std::string& to, bool& ok) {
    // One step, and on the disk before it reports success.
    // A reader elsewhere that has the old file open (another copy of the
    // program loading it) holds off the replace for a moment: wait it out.
    for (int tries = 0;; ++tries) {
        ok = MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        const DWORD err = ok ? 0 : GetLastError();
        if (ok || tries >= 100 || (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION)) break;
        Sleep(10);
        SetLastError(err);
    }
}

void RemoveName(const std::string& path, std::int16_t& error) {
    if (DeleteFileW(Wide(path).c_str())) {
        error = 0;
        return;
    }
    error = ErrorCode(GetLastError());
    if (error == ErrFileExists) error = ErrAccessDenied;
}

// MOVEFILE_WRITE_THROUGH has already put the directory's entry on the disk.
ModeOutcome GiveModeAndOwner(FileHandle file, const FileFacts& like, std::uint32_t) {
    bool ok = false;
    SetModeAndOwner(file, like, ok);
    return ok ? ModeOutcome::Kept : ModeOutcome::Refused;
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
    bool ok = false;
    WriteWhole(file, data, size, ok);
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

void FinalTarget(const std::string& path, std::string& target, bool& ok) {
    target.clear();
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ok = h != INVALID_HANDLE_VALUE;
    if (!ok) return;
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED);
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    ok = n > 0 && n < full.size();
    if (!ok) return;
    full.resize(n);
    // The long-path prefix is the system's own spelling, not the user's.
    if (full.rfind(L"\\\\?\\UNC\\", 0) == 0)
        full = L"\\\\" + full.substr(8);
    else if (full.rfind(L"\\\\?\\", 0) == 0)
        full = full.substr(4);
    target = Narrow(full);
}

void DirectoryOf(const std::string& path, std::string& dir) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        // "C:NAME" stands in the current directory of drive C.
        dir = path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
        return;
    }
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        dir = path.substr(0, slash + 1);  // the root keeps its separator
    else
        dir = path.substr(0, slash);
}

void ProcessTag(std::uint32_t& tag) { tag = static_cast<std::uint32_t>(GetCurrentProcessId()); }

void LastFailureWords(std::string& words) {
    const DWORD err = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    words = n > 0 && text != nullptr ? Narrow(std::wstring(text, n)) : "error " + std::to_string(err);
    if (text != nullptr) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' ||
                              words.back() == ' '))
        words.pop_back();
}

// Windows keeps no owner numbers in FileFacts: every file counts as the user's.
void ProcessUser(std::uint32_t& user) { user = 0; }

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
void NamesStartingWith(const std::string& dir, const std::string& prefix, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(Wide(dir + "\\" + prefix + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
}
}  // namespace

namespace {
void RemoveIfUnused(const std::string& path, std::uint32_t, bool& removed) {
    const DWORD attrs = GetFileAttributesW(Wide(path).c_str());
    removed = attrs != INVALID_FILE_ATTRIBUTES &&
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

void Own(FileHandle raw, OwnedFile& file) { file = OwnedFile(raw); }
}  // namespace

LinkWalk WalkToEnd(const std::string& path) {
    LinkWalk walk;
    std::string target = path;
    FileFacts facts;
    std::int16_t error = 0;
    NameFacts(path, facts, error);
    if (facts.Link) {
        bool found = false;
        FinalTarget(path, target, found);
        if (!found) target = path;
    }
    DirectoryOf(target, walk.Dir.Path);
    const std::size_t slash = target.find_last_of("/\\");
    walk.Name = slash == std::string::npos ? (target.size() >= 2 && target[1] == ':' ? target.substr(2) : target)
                                           : target.substr(slash + 1);
    if (walk.Name.empty()) walk.Error = ErrAccessDenied;
    return walk;
}

void HeldDirFacts(const HeldDir& dir, FileFacts& facts, bool& ok) {
    std::int16_t error = 0;
    NameFacts(dir.Path.empty() ? std::string(".") : dir.Path, facts, error);
    ok = error == 0;
}

void NameFactsIn(const HeldDir& dir, const std::string& name, FileFacts& facts, std::int16_t& error) {
    NameFacts(In(dir, name), facts, error);
}

void OpenReadIn(const HeldDir& dir, const std::string& name, OwnedFile& file, std::int16_t& error) {
    FileHandle raw = kNoFile;
    OpenRead(In(dir, name), raw, error);
    Own(raw, file);
}

void OpenWriteIn(const HeldDir& dir, const std::string& name, OwnedFile& file, std::int16_t& error) {
    FileHandle raw = kNoFile;
    OpenWrite(In(dir, name), raw, error);
    Own(raw, file);
}

void CreateExclusiveIn(const HeldDir& dir, const std::string& name, std::uint32_t mode, OwnedFile& file,
                       std::int16_t& error) {
    FileHandle raw = kNoFile;
    CreateExclusive(In(dir, name), mode, raw, error);
    Own(raw, file);
}

void OpenAppendIn(const HeldDir& dir, const std::string& name, bool mayCreate, OwnedFile& file, bool& created,
                  std::int16_t& error) {
    FileHandle raw = kNoFile;
    FileFacts link;
    OpenAppend(In(dir, name), raw, created, link, error);
    Own(raw, file);
    if (created && !mayCreate) {
        file = OwnedFile();
        std::int16_t ignored = 0;
        RemoveName(In(dir, name), ignored);
        created = false;
        error = ErrFileNotFound;
    }
}

void RenameIn(const HeldDir& dir, const std::string& from, const std::string& to, bool& ok) {
    RenameOver(In(dir, from), In(dir, to), ok);
}

void RemoveNameIn(const HeldDir& dir, const std::string& name, std::int16_t& error) {
    RemoveName(In(dir, name), error);
}

void FlushDirectory(const HeldDir&) {}

void NamesStartingWith(const HeldDir& dir, const std::string& prefix, std::vector<std::string>& names) {
    NamesStartingWith(dir.Path.empty() ? std::string(".") : dir.Path, prefix, names);
}

void RemoveIfUnusedIn(const HeldDir& dir, const std::string& name, std::uint32_t user, bool& removed) {
    RemoveIfUnused(In(dir, name), user, removed);
}

// A console's break comes on a thread of its own; nothing to hold here.
void HoldEndingSignals(std::uint64_t& held) { held = 0; }
void ReleaseEndingSignals(std::uint64_t) {}

}  // namespace tavo
