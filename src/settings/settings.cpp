#include "settings/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/probes.h"

namespace tavo {

namespace {
const std::array<std::string, kSlots> kDefaults = {
    "Sale Cat #1",
    "Sale Cat #2",
    "Sale Cat #3",
    "Sale Cat #4",
    "Sale Cat #5",
    "Sale Cat #6",
    "Sale Cat #7",
    "Sale Cat #8",
    "Sale Cat #9",
    "Sale Cat 10",
    "LABOR CHRGS",
    "0",
    "TRUE",
    "-",
    "|",
    "|",
    "1",
    ".05",
    "TRUE",
    "0",
    "1",
    "YOUR COMPANY'S NAME & ADDRESS GOES HERE",
    "To Insert Your Own Data In",
    "These Six Lines Of Text,",
    "Hit RECONFIGURE From The Main Menu.",
    "Then Hit 'P' (for PRINTED OUTPUT) On",
    "The Configure Program's Main Menu.",
    "TERMS: NET CASH - 30 DAYS",
    "To Insert Your Own Data In",
    "These Six Lines Of Text,",
    "Hit RECONFIGURE From The Main Menu.",
    "Then Hit 'P' (for PRINTED OUTPUT) On",
    "The Configure Program's Main Menu.",
};

// Written beside TAVO.CNF and renamed over it, so a crash or a full disk
// never leaves a half-written settings file.
const char* const kTempFile = "TAVO.CNF.new";

void TrimBlanks(const std::string& bytes, std::size_t begin, std::size_t end, std::string& out) {
    while (begin < end && bytes[begin] == ' ') ++begin;
    while (end > begin && bytes[end - 1] == ' ') --end;
    out.assign(bytes, begin, end - begin);
}

// Reads the whole regular file; ok is false on any failure.
void ReadWholeFile(const char* path, std::string& bytes, bool& ok) {
    ok = false;
    bytes.clear();
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    ok = true;
}

}  // namespace

const std::string& DefaultText(int n) { return kDefaults[static_cast<std::size_t>(n - 1)]; }

void ApplyDefaults(SettingsTable& table) {
    for (int n = 1; n <= kSlots; ++n) table[n] = DefaultText(n);
}

void ParseSettings(const std::string& bytes, SettingsTable& table, const std::string& versionTag,
                   bool& versionMatches) {
    // Lines end in CR LF, LF or a lone CR; a last line without an end counts.
    std::size_t pos = 0;
    int line = 0;
    versionMatches = false;
    while (pos < bytes.size() && line <= kSlots) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        if (line == 0) {
            versionMatches = bytes.compare(pos, end - pos, versionTag) == 0;
            if (!versionMatches) return;
        } else {
            TrimBlanks(bytes, pos, end, table[line]);
        }
        ++line;
        pos = end;
        if (pos < bytes.size()) {
            if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ++pos;
            ++pos;
        }
    }
    if (line == 0) return;  // an empty file belongs to no version
    // Lines missing at the end load as their defaults.
    for (int n = line; n <= kSlots; ++n) table[n] = DefaultText(n);
}

void FormatSettings(const SettingsTable& table, const std::string& versionTag, std::string& bytes) {
    std::size_t size = versionTag.size() + 2;
    for (const auto& s : table.Slots) size += s.size() + 2;
    bytes.clear();
    bytes.reserve(size);
    bytes += versionTag;
    bytes += "\r\n";
    for (const auto& s : table.Slots) {
        bytes += s;
        bytes += "\r\n";
    }
}

void LoadSettings(SettingsTable& table, const std::string& versionTag, std::int16_t& keyStatus, LoadOutcome& outcome) {
    // A stale file is deleted and probed once more; if it cannot be deleted
    // the defaults are used and the probe does not loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FileExists(kSettingsFile, keyStatus);
        if (keyStatus == FileNotOpenable) {
            bool present = false;
            NamePresent(kSettingsFile, present);
            ApplyDefaults(table);
            outcome = present ? LoadedUnreadable : LoadedDefaults;
            return;
        }
        std::string bytes;
        bool ok = false;
        ReadWholeFile(kSettingsFile.c_str(), bytes, ok);
        if (!ok) {
            ApplyDefaults(table);
            outcome = LoadedUnreadable;
            return;
        }
        bool matches = false;
        SettingsTable loaded;
        ParseSettings(bytes, loaded, versionTag, matches);
        if (matches) {
            table = std::move(loaded);
            outcome = LoadedFromFile;
            return;
        }
        DeleteFile(kSettingsFile, keyStatus);
        if (keyStatus != FileDeleted && keyStatus != ErrFileNotFound) break;
    }
    ApplyDefaults(table);
    outcome = LoadedDefaults;
}

void SaveSettings(const SettingsTable& table, const std::string& versionTag, bool& saved) {
    saved = false;
    mode_t mode = 0;
    struct stat st {};
    if (::lstat(kSettingsFile.c_str(), &st) == 0) {
        // Only a plain file with a write bit that can be read is replaced:
        // never a directory, a FIFO, a link, a read-only or an unreadable file.
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return;
        std::int16_t readable = 0;
        FileExists(kSettingsFile, readable);
        if (readable == 0) return;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    std::string bytes;
    FormatSettings(table, versionTag, bytes);

    int fd = ::open(kTempFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == ELOOP || errno == EISDIR || errno == ENXIO)) {
        // A leftover that is not a plain file is removed, then the name reused.
        ::unlink(kTempFile);
        fd = ::open(kTempFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    }
    if (fd < 0) return;
    bool ok = false;
    WriteWhole(fd, bytes, ok);
    if (ok) ok = ::fchmod(fd, mode) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(kTempFile, kSettingsFile.c_str()) == 0;
    if (!ok) {
        ::unlink(kTempFile);
        return;
    }
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    saved = true;
}

}  // namespace tavo
