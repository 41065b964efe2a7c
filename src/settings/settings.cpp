#include "settings/settings.h"

#include <chrono>
#include <cstring>
#include <new>

#include "console/files.h"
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

// A larger settings file counts as unreadable: it is never loaded, replaced
// or deleted by the loader.
constexpr std::uint64_t kLargestFile = std::uint64_t{64} << 20;
// The piece read or written at a time.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// Frees a slot's memory: assigning a short text would keep a big buffer.
void ReleaseSlot(std::string& slot, const std::string& text) {
    std::string fresh(text);
    slot.swap(fresh);
}

// The loader's state between pieces of the file: one pass over the bytes,
// each slot's text appended where it lies.
struct LineReader {
    SettingsTable& table;
    const std::string& versionTag;
    std::string version;   // the first line, at most one byte longer than the tag
    int line = 0;          // 0 the version line, n slot n
    bool inLine = false;   // a byte of the line being read has been seen
    bool leading = true;   // the blanks before the text are still being dropped
    bool skipLf = false;   // the last line ended in CR: an LF next belongs to it
    bool done = false;     // another version, or every slot read
    bool matches = false;  // the version line is the tag
};

void EndLine(LineReader& r) {
    if (r.line == 0) {
        r.matches = r.version == r.versionTag;
        r.done = !r.matches;
    } else {
        std::string& slot = r.table[r.line];
        std::size_t end = slot.size();
        while (end > 0 && slot[end - 1] == ' ') --end;
        slot.resize(end);
        // A line that spanned pieces reserved room for the rest of the file;
        // give back what is far beyond the text.
        if (slot.capacity() > 2 * slot.size() + kPiece) slot.shrink_to_fit();
    }
    ++r.line;
    r.inLine = false;
    r.leading = true;
    if (r.line > kSlots) r.done = true;
    if (!r.done) r.table[r.line].clear();
}

void AppendToLine(LineReader& r, const char* data, std::size_t size) {
    if (r.line == 0) {
        const std::size_t room = r.versionTag.size() + 1 - r.version.size();
        r.version.append(data, size < room ? size : room);
        // A first line longer than the tag is another version: no need to
        // read the rest of it.
        if (r.version.size() > r.versionTag.size()) r.done = true;
        return;
    }
    if (r.leading) {
        while (size > 0 && *data == ' ') {
            ++data;
            --size;
        }
        if (size == 0) return;
        r.leading = false;
    }
    r.table[r.line].append(data, size);
}

// One piece of the file; stillToCome is how many bytes may follow it.
void FeedLines(LineReader& r, const char* data, std::size_t size, std::uint64_t stillToCome) {
    // The next CR and the next LF, each looked for once as the lines pass.
    std::size_t cr = 0;
    std::size_t lf = 0;
    auto next = [&](char c, std::size_t from, std::size_t& at) {
        const void* found = std::memchr(data + from, c, size - from);
        at = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
    };
    next('\r', 0, cr);
    next('\n', 0, lf);
    std::size_t i = 0;
    while (i < size && !r.done) {
        if (r.skipLf) {
            r.skipLf = false;
            if (data[i] == '\n') {
                ++i;
                continue;
            }
        }
        if (cr < i) next('\r', i, cr);
        if (lf < i) next('\n', i, lf);
        const std::size_t j = cr < lf ? cr : lf;
        r.inLine = true;
        AppendToLine(r, data + i, j - i);
        if (j == size) {
            // The line goes on in the next piece: room for all that may
            // follow at once, so the text is never copied as it grows.
            if (r.line >= 1 && !r.done && stillToCome > 0) {
                std::string& slot = r.table[r.line];
                const std::uint64_t need = slot.size() + stillToCome;
                if (slot.capacity() < need) slot.reserve(static_cast<std::size_t>(need));
            }
            return;
        }
        r.skipLf = data[j] == '\r';
        EndLine(r);
        i = j + 1;
    }
}

// The end of the file: a last line without a line end counts; lines missing
// at the end load as their defaults. An empty file belongs to no version.
void FinishLines(LineReader& r) {
    if (!r.done && r.inLine) EndLine(r);
    if (r.line == 0) r.matches = false;
    if (!r.matches) return;
    for (int n = r.line; n <= kSlots; ++n) ReleaseSlot(r.table[n], DefaultText(n));
}

// Reads the settings file into the table in one pass; ok is false when it
// cannot be read whole, is not a regular file or is larger than the largest
// that is loaded. The table's old texts are freed first, so that at no
// moment two copies of a big file are held.
void ReadSettingsFile(SettingsTable& table, const std::string& versionTag, bool& ok, bool& matches) {
    ok = false;
    matches = false;
    FileHandle file = kNoFile;
    std::int16_t error = 0;
    OpenRead(kSettingsFile, file, error);
    if (file == kNoFile) return;
    FileFacts facts;
    bool closed = false;
    HandleFacts(file, facts, ok);
    if (!ok || !facts.Regular || facts.Size > kLargestFile) {
        ok = false;
        CloseFile(file, closed);
        return;
    }
    for (int n = 1; n <= kSlots; ++n) ReleaseSlot(table[n], std::string());
    // Nothing read may end the program: a file that does not fit in memory
    // is unreadable like any other.
    try {
        LineReader reader{table, versionTag, {}};
        std::string piece(static_cast<std::size_t>(facts.Size < kPiece ? facts.Size + 1 : kPiece), '\0');
        std::uint64_t total = 0;
        while (!reader.done) {
            std::size_t got = 0;
            ReadSome(file, piece.data(), piece.size(), got, ok);
            if (!ok) break;
            if (got == 0) break;
            total += got;
            if (total > kLargestFile) {
                ok = false;  // it grew past the limit while being read
                break;
            }
            const std::uint64_t left = facts.Size > total ? facts.Size - total : 0;
            FeedLines(reader, piece.data(), got, left);
        }
        if (ok) FinishLines(reader);
        matches = reader.matches;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    CloseFile(file, closed);
    if (!ok) matches = false;
}

// The save's output: small pieces gathered, big texts written as they are,
// so no formatted copy of the table is ever made.
struct FileWriter {
    FileHandle file = kNoFile;
    std::string buffer;
    bool ok = true;
};

void FlushWriter(FileWriter& w) {
    if (w.ok && !w.buffer.empty()) WriteWhole(w.file, w.buffer, w.ok);
    w.buffer.clear();
}

void PutLine(FileWriter& w, const std::string& text) {
    if (!w.ok) return;
    if (w.buffer.size() + text.size() + 2 > kPiece) FlushWriter(w);
    if (text.size() + 2 > kPiece) {
        if (w.ok) WriteWhole(w.file, text, w.ok);
    } else {
        w.buffer += text;
    }
    w.buffer += "\r\n";
}

void FileSize(const SettingsTable& table, const std::string& versionTag, std::size_t& size) {
    size = versionTag.size() + 2;
    for (const auto& s : table.Slots) size += s.size() + 2;
}

// Creates a new temporary file of this save's own beside target; an existing
// name is never opened, so no leftover or other instance can get in the way.
void CreateTemporary(const std::string& target, std::uint32_t mode, std::string& temp, FileHandle& file) {
    std::uint32_t process = 0;
    ProcessTag(process);
    std::int16_t error = 0;
    file = kNoFile;
    for (std::uint32_t attempt = 0; attempt < 100; ++attempt) {
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::uint32_t tag = process * 2654435761u ^ static_cast<std::uint32_t>(now) ^
                            static_cast<std::uint32_t>(now >> 32) ^ attempt * 0x9e3779b9u;
        std::string hex(8, '0');
        for (int k = 7; k >= 0; --k, tag >>= 4) hex[static_cast<std::size_t>(k)] = "0123456789abcdef"[tag & 15];
        temp = target + ".new-" + hex;
        CreateExclusive(temp, mode, file, error);
        if (file != kNoFile || error != ErrFileExists) return;
    }
}
}  // namespace

const std::string& DefaultText(int n) { return kDefaults[static_cast<std::size_t>(n - 1)]; }

void ApplyDefaults(SettingsTable& table) {
    for (int n = 1; n <= kSlots; ++n) ReleaseSlot(table[n], DefaultText(n));
}

void ParseSettings(const std::string& bytes, SettingsTable& table, const std::string& versionTag,
                   bool& versionMatches) {
    // Lines end in CR LF, LF or a lone CR; a last line without an end counts.
    LineReader reader{table, versionTag, {}};
    FeedLines(reader, bytes.data(), bytes.size(), 0);
    FinishLines(reader);
    versionMatches = reader.matches;
}

void CountSettingsLines(const std::string& bytes, int& lines) {
    lines = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        ++lines;
        pos = end;
        if (pos < bytes.size()) {
            if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ++pos;
            ++pos;
        }
    }
}

void ReadSettingsBytes(std::string& bytes, LoadOutcome& outcome) {
    bytes.clear();
    std::int16_t status = 0;
    FileExists(kSettingsFile, status);
    if (status == FileNotOpenable) {
        bool present = false;
        NamePresent(kSettingsFile, present);
        outcome = present ? LoadedUnreadable : LoadedDefaults;
        return;
    }
    outcome = LoadedUnreadable;
    FileHandle file = kNoFile;
    std::int16_t error = 0;
    OpenRead(kSettingsFile, file, error);
    if (file == kNoFile) return;
    FileFacts facts;
    bool ok = false;
    bool closed = false;
    HandleFacts(file, facts, ok);
    if (ok && facts.Regular && facts.Size <= kLargestFile) {
        try {
            bytes.reserve(static_cast<std::size_t>(facts.Size));
            std::string piece(kPiece, '\0');
            for (;;) {
                std::size_t got = 0;
                ReadSome(file, piece.data(), piece.size(), got, ok);
                if (!ok || got == 0) break;
                bytes.append(piece, 0, got);
                if (bytes.size() > kLargestFile) ok = false;
                if (!ok) break;
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    } else {
        ok = false;
    }
    CloseFile(file, closed);
    if (ok)
        outcome = LoadedFromFile;
    else
        bytes.clear();
}

void FormatSettings(const SettingsTable& table, const std::string& versionTag, std::string& bytes) {
    std::size_t size = 0;
    FileSize(table, versionTag, size);
    bytes.clear();
    bytes.reserve(size);
    bytes += versionTag;
    bytes += "\r\n";
    for (const auto& s : table.Slots) {
        bytes += s;
        bytes += "\r\n";
    }
}

namespace {
void LoadFromFile(SettingsTable& table, const std::string& versionTag, std::int16_t& keyStatus, LoadOutcome& outcome) {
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
        bool ok = false;
        bool matches = false;
        ReadSettingsFile(table, versionTag, ok, matches);
        if (!ok) {
            ApplyDefaults(table);
            outcome = LoadedUnreadable;
            return;
        }
        if (matches) {
            outcome = LoadedFromFile;
            return;
        }
        DeleteFile(kSettingsFile, keyStatus);
        if (keyStatus != FileDeleted && keyStatus != ErrFileNotFound) break;
    }
    ApplyDefaults(table);
    outcome = LoadedDefaults;
}
}  // namespace

void LoadSettings(SettingsTable& table, const std::string& versionTag, std::int16_t& keyStatus, LoadOutcome& outcome) {
    LoadFromFile(table, versionTag, keyStatus, outcome);
    table.FileUnread = outcome == LoadedUnreadable;
}

void SaveSettings(const SettingsTable& table, const std::string& versionTag, bool& saved) {
    saved = false;
    // A link is followed to the file it ends at, which is replaced in its
    // own directory; the link stays as it is.
    std::string target = kSettingsFile;
    FileFacts old;
    std::int16_t error = 0;
    NameFacts(target, old, error);
    if (old.Link) {
        bool found = false;
        FinalTarget(kSettingsFile, target, found);
        if (!found) return;
        NameFacts(target, old, error);
    }
    if (old.Exists) {
        if (table.FileUnread) return;
        // Only a plain file with a write bit that can be read is replaced:
        // never a directory, a FIFO, a read-only, an unreadable or an
        // oversized file.
        if (!old.Regular || !old.WriteBit || old.Size > kLargestFile) return;
        FileHandle probe = kNoFile;
        OpenRead(target, probe, error);
        if (probe == kNoFile) return;
        bool closed = false;
        CloseFile(probe, closed);
    } else if (error != ErrFileNotFound) {
        return;
    }

    // The new file is private until it has the old one's mode and owner; a
    // first file gets the usual mode for new files.
    std::string temp;
    FileWriter w;
    CreateTemporary(target, old.Exists ? 0600u : 0666u, temp, w.file);
    if (w.file == kNoFile) return;
    std::size_t size = 0;
    FileSize(table, versionTag, size);
    w.buffer.reserve(size < kPiece ? size : kPiece);
    PutLine(w, versionTag);
    for (const auto& s : table.Slots) PutLine(w, s);
    FlushWriter(w);
    bool ok = w.ok;
    if (ok && old.Exists) SetModeAndOwner(w.file, old, ok);
    if (ok) FlushFile(w.file, ok);
    bool closed = false;
    CloseFile(w.file, closed);
    ok = ok && closed;
    if (ok) RenameOver(temp, target, ok);
    if (!ok) {
        RemoveName(temp, error);
        return;
    }
    std::string dir;
    DirectoryOf(target, dir);
    FlushDirectory(dir);
    saved = true;
}

namespace {
// The lines of a file counted as the loader ends them (CR LF, LF or a lone
// CR; a last line without an end counts), piece by piece.
struct LineCounter {
    std::uint64_t lines = 0;
    bool inLine = false;
    bool skipLf = false;
};

void CountLines(LineCounter& c, const char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        if (c.skipLf) {
            c.skipLf = false;
            if (data[i] == '\n') {
                ++i;
                continue;
            }
        }
        // The next line end of either kind.
        const void* cr = std::memchr(data + i, '\r', size - i);
        const void* lf = std::memchr(data + i, '\n', size - i);
        const char* end = static_cast<const char*>(cr);
        if (end == nullptr || (lf != nullptr && static_cast<const char*>(lf) < end)) end = static_cast<const char*>(lf);
        if (end == nullptr) {
            c.inLine = true;
            return;
        }
        ++c.lines;
        c.inLine = false;
        c.skipLf = *end == '\r';
        i = static_cast<std::size_t>(end - data) + 1;
    }
}
}  // namespace

void ViewSettingsFile(SettingsTable& table, const std::string& versionTag, bool wholeFile, SettingsFileView& view) {
    view = SettingsFileView{};
    std::int16_t status = 0;
    FileExists(kSettingsFile, status);
    if (status == FileNotOpenable) {
        bool present = false;
        NamePresent(kSettingsFile, present);
        view.Outcome = present ? LoadedUnreadable : LoadedDefaults;
        ApplyDefaults(table);
        return;
    }
    view.Outcome = LoadedUnreadable;
    FileHandle file = kNoFile;
    std::int16_t error = 0;
    OpenRead(kSettingsFile, file, error);
    if (file == kNoFile) {
        ApplyDefaults(table);
        return;
    }
    FileFacts facts;
    bool ok = false;
    bool closed = false;
    HandleFacts(file, facts, ok);
    if (!ok || !facts.Regular || facts.Size > kLargestFile) {
        CloseFile(file, closed);
        ApplyDefaults(table);
        return;
    }
    for (int n = 1; n <= kSlots; ++n) ReleaseSlot(table[n], std::string());
    bool matches = false;
    try {
        LineReader reader{table, versionTag, {}};
        LineCounter counter;
        bool firstLineEnded = false;
        std::string piece(static_cast<std::size_t>(facts.Size < kPiece ? facts.Size + 1 : kPiece), '\0');
        std::uint64_t total = 0;
        while (!reader.done || wholeFile) {
            std::size_t got = 0;
            ReadSome(file, piece.data(), piece.size(), got, ok);
            if (!ok || got == 0) break;
            total += got;
            if (total > kLargestFile) {
                ok = false;  // it grew past the limit while being read
                break;
            }
            if (!firstLineEnded) {
                // One byte more than is shown tells whether it goes on.
                const std::size_t room = SettingsFileView::kFirstLineShown + 1 - view.FirstLine.size();
                const std::size_t limit = got < room ? got : room;
                std::size_t end = 0;
                while (end < limit && piece[end] != '\r' && piece[end] != '\n') ++end;
                view.FirstLine.append(piece, 0, end);
                if (end < limit) {
                    firstLineEnded = true;
                } else if (view.FirstLine.size() > SettingsFileView::kFirstLineShown) {
                    view.FirstLine.resize(SettingsFileView::kFirstLineShown);
                    view.FirstLineLonger = true;
                    firstLineEnded = true;
                }
            }
            const std::uint64_t left = facts.Size > total ? facts.Size - total : 0;
            if (!reader.done) FeedLines(reader, piece.data(), got, left);
            if (wholeFile) CountLines(counter, piece.data(), got);
        }
        if (ok) FinishLines(reader);
        matches = reader.matches;
        view.Lines = wholeFile ? counter.lines + (counter.inLine ? 1 : 0) : static_cast<std::uint64_t>(reader.line);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    CloseFile(file, closed);
    if (!ok) {
        view = SettingsFileView{};
        view.Outcome = LoadedUnreadable;
    } else {
        view.Outcome = LoadedFromFile;
        view.Matches = matches;
    }
    if (!view.Matches) ApplyDefaults(table);
}

}  // namespace tavo
