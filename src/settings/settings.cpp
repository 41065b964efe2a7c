#include "settings/settings.h"

#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "files/files.h"
#include "files/probes.h"
#include "settings/in_place.h"
#include "settings/slots.h"

namespace tavo {

namespace {
// A larger settings file counts as unreadable: it is never loaded, replaced
// or deleted by the loader.
constexpr std::uint64_t kLargestFile = std::uint64_t{64} << 20;
// The piece read or written at a time.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// Gives a slot text in a buffer of the text's own size: a plain assignment of
// a short text would keep a big buffer that a long value left.
void AssignFresh(std::string& slot, const std::string& text) {
    std::string fresh(text);
    slot.swap(fresh);
}

const std::string kVersionMark = "\xEF\xBB\xBF";

// The loader's state between pieces of the file: one pass over the bytes,
// each slot's text appended where it lies.
struct LineReader {
    SettingsTable& table;
    const std::string& versionTag;
    std::string version;   // the first line, at most a few bytes longer than the tag
    std::size_t blanks = 0;  // blanks read after the version line's text so far
    int line = 0;          // 0 the version line, n slot n
    bool inLine = false;   // a byte of the line being read has been seen
    bool leading = true;   // the blanks before the text are still being dropped
    bool skipLf = false;   // the last line ended in CR: an LF next belongs to it
    bool done = false;     // another version, or every slot read
    bool matches = false;  // the version line is the tag
    // A save's look at the file as it is now keeps no second copy of what
    // this run already holds: a slot's text is not kept while it matches
    // like's, and a slot in skip is not kept at all.
    const SettingsTable* like = nullptr;
    const std::array<bool, kSlots>* skip = nullptr;
    std::array<bool, kSlots> same{};  // the slot's text is like's exactly
    bool shadowing = false;           // the line read so far matches like's slot
    std::size_t matched = 0;          // how much of like's slot it matches
    std::size_t blanksPast = 0;       // blanks after a whole match: trailing ones, or more text follows
};

// Where a slot's text stops matching like's, the part that did match is
// kept after all, and the reading goes on as usual.
void StopShadowing(LineReader& r) {
    r.shadowing = false;
    r.table[r.line].assign((*r.like)[r.line], 0, r.matched);
    r.table[r.line].append(r.blanksPast, ' ');
    r.blanksPast = 0;
}

bool Skipped(const LineReader& r) { return r.skip != nullptr && (*r.skip)[static_cast<std::size_t>(r.line - 1)]; }

void EndLine(LineReader& r) {
    if (r.line == 0) {
        // Editors elsewhere put a byte-order mark before the line and blanks
        // after it; neither makes the file another version's.
        const std::size_t mark = HasVersionMark(r.version) ? kVersionMark.size() : 0;
        r.matches = r.version.compare(mark, std::string::npos, r.versionTag) == 0;
        r.done = !r.matches;
    } else {
        if (r.shadowing) {
            if (r.matched == (*r.like)[r.line].size())
                r.same[static_cast<std::size_t>(r.line - 1)] = true;
            else
                StopShadowing(r);
            r.shadowing = false;
        }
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
    if (!r.done) {
        r.table[r.line].clear();
        r.shadowing = r.like != nullptr && !Skipped(r);
        r.matched = 0;
        r.blanksPast = 0;
    }
}

void AppendToLine(LineReader& r, const char* data, std::size_t size) {
    if (r.line == 0) {
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == ' ') {
                ++r.blanks;
                continue;
            }
            // However many blanks stand inside the line, a count past the
            // tag's length is as good as the whole run.
            const std::size_t most = r.versionTag.size() + 1;
            r.version.append(r.blanks < most ? r.blanks : most, ' ');
            r.blanks = 0;
            r.version += data[i];
            // A first line longer than the tag and its mark is another
            // version: no need to read the rest of it.
            if (r.version.size() > r.versionTag.size() + kVersionMark.size()) {
                r.done = true;
                return;
            }
        }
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
    if (Skipped(r)) return;
    if (r.shadowing) {
        // Blanks after the whole of like's text may be the line's trailing
        // ones, which the loader drops: they keep the match until more text
        // follows them.
        const std::string& want = (*r.like)[r.line];
        const std::size_t left = want.size() - r.matched;
        const std::size_t fit = size < left ? size : left;
        if (std::memcmp(want.data() + r.matched, data, fit) == 0) {
            std::size_t blanks = fit;
            while (blanks < size && data[blanks] == ' ') ++blanks;
            if (blanks == size) {
                r.matched += fit;
                r.blanksPast += size - fit;
                return;
            }
        }
        StopShadowing(r);
    }
    r.table[r.line].append(data, size);
}

// The lines of one piece of a file as the loader ends them (CR LF, LF or a
// lone CR): line(from, end) for each, end at its CR or LF, or at size where
// the line goes on in the next piece, for as long as line returns true.
// skipLf carries a CR that ended the last piece, whose LF may open this one.
// The next CR and the next LF are each looked for once as the lines pass, so
// a file of one kind of line end is not searched again for the other.
template <typename Line>
void EachLine(const char* data, std::size_t size, bool& skipLf, Line line) {
    std::size_t cr = 0;
    std::size_t lf = 0;
    auto next = [&](char end, std::size_t from, std::size_t& at) {
        const void* found = std::memchr(data + from, end, size - from);
        at = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
    };
    next('\r', 0, cr);
    next('\n', 0, lf);
    std::size_t i = 0;
    while (i < size) {
        if (skipLf) {
            skipLf = false;
            if (data[i] == '\n') {
                ++i;
                continue;
            }
        }
        if (cr < i) next('\r', i, cr);
        if (lf < i) next('\n', i, lf);
        const std::size_t end = cr < lf ? cr : lf;
        const bool ended = end < size;
        if (ended) skipLf = data[end] == '\r';
        if (!line(i, end) || !ended) return;
        i = end + 1;
    }
}

// One piece of the file; stillToCome is how many bytes may follow it.
void FeedLines(LineReader& r, const char* data, std::size_t size, std::uint64_t stillToCome) {
    EachLine(data, size, r.skipLf, [&](std::size_t from, std::size_t end) {
        r.inLine = true;
        AppendToLine(r, data + from, end - from);
        if (end == size) {
            // The line goes on in the next piece: room for all that may
            // follow at once, so the text is never copied as it grows.
            if (r.line >= 1 && !r.done && !r.shadowing && !Skipped(r) && stillToCome > 0) {
                std::string& slot = r.table[r.line];
                const std::uint64_t need = slot.size() + stillToCome;
                if (slot.capacity() < need) slot.reserve(static_cast<std::size_t>(need));
            }
            return false;
        }
        EndLine(r);
        return !r.done;
    });
}

// The end of the file: a last line without a line end counts; lines missing
// at the end load as their defaults. An empty file belongs to no version.
void FinishLines(LineReader& r) {
    if (!r.done && r.inLine) EndLine(r);
    if (r.line == 0) r.matches = false;
    if (!r.matches) return;
    for (int n = r.line; n <= kSlots; ++n) AssignFresh(r.table[n], DefaultText(n));
}

// Reads the settings file into the table in one pass; ok is false when it
// cannot be read whole, is not a regular file or is larger than the largest
// that is loaded. The table's old texts are freed first, so that at no
// moment two copies of a big file are held.
// What a save's read of the file as it is now may leave out, and what it
// found the same as this run's table.
struct ReadBeside {
    const SettingsTable* like = nullptr;
    const std::array<bool, kSlots>* skip = nullptr;
    std::array<bool, kSlots> same{};
};

void ReadSettingsFileBeside(const OwnedFile& opened, SettingsTable& table, const std::string& versionTag,
                            ReadBeside& beside, bool& ok, bool& matches) {
    ok = false;
    matches = false;
    if (!opened.IsOpen()) return;
    const FileHandle file = opened.Get();
    FileFacts facts;
    HandleFacts(file, facts, ok);
    if (!ok || !facts.Regular || facts.Size > kLargestFile) {
        ok = false;
        return;
    }
    for (int n = 1; n <= kSlots; ++n) AssignFresh(table[n], std::string());
    // Nothing read may end the program: a file that does not fit in memory
    // is unreadable like any other.
    try {
        LineReader reader{table, versionTag, {}};
        reader.like = beside.like;
        reader.skip = beside.skip;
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
        beside.same = reader.same;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) matches = false;
}

void ReadSettingsFile(const std::string& path, SettingsTable& table, const std::string& versionTag, bool& ok,
                      bool& matches) {
    const ReadOpening opening = OpenToRead(path);
    ReadBeside none;
    ReadSettingsFileBeside(opening.File, table, versionTag, none, ok, matches);
}

// The save's output: small pieces gathered, big texts written as they are,
// so no formatted copy of the table is ever made.
struct FileWriter {
    FileHandle file = kNoFile;  // owned by the caller
    std::string buffer;
    bool ok = true;
    std::string* gathered = nullptr;  // set: the bytes go here instead of the file
};

void Emit(FileWriter& w, const std::string& bytes) {
    if (w.gathered != nullptr)
        *w.gathered += bytes;
    else
        WriteWhole(w.file, bytes, w.ok);
}

void FlushWriter(FileWriter& w) {
    if (w.ok && !w.buffer.empty()) Emit(w, w.buffer);
    w.buffer.clear();
}

void PutLine(FileWriter& w, const std::string& text) {
    if (!w.ok) return;
    if (w.buffer.size() + text.size() + 2 > kPiece) FlushWriter(w);
    if (text.size() + 2 > kPiece) {
        if (w.ok) Emit(w, text);
    } else {
        w.buffer += text;
    }
    w.buffer += "\r\n";
}

// Why a link is not followed, to read or to write.
const std::string kLinkOfAnother = "it is a link to a file of another user";

// A save's temporary file is the target's name, this and eight hex digits.
const std::string kTempMark = ".new-";

// Creates a new temporary file of this save's own beside name in dir; an
// existing name is never opened, so no leftover or other instance can get
// in the way.
void CreateTemporary(const HeldDir& dir, const std::string& name, std::uint32_t mode, std::string& temp,
                     OwnedFile& file) {
    std::uint32_t process = 0;
    ProcessTag(process);
    std::int16_t error = 0;
    file = OwnedFile();
    for (std::uint32_t attempt = 0; attempt < 100; ++attempt) {
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::uint32_t tag = process * 2654435761u ^ static_cast<std::uint32_t>(now) ^
                            static_cast<std::uint32_t>(now >> 32) ^ attempt * 0x9e3779b9u;
        std::string hex(8, '0');
        for (int k = 7; k >= 0; --k, tag >>= 4) hex[static_cast<std::size_t>(k)] = "0123456789abcdef"[tag & 15];
        temp = name + kTempMark + hex;
        CreateExclusiveIn(dir, temp, mode, file, error);
        if (file.IsOpen()) MarkInUse(file.Get());
        if (file.IsOpen() || error != ErrFileExists) return;
    }
}
}  // namespace

bool HasVersionMark(const std::string& bytes) { return bytes.compare(0, kVersionMark.size(), kVersionMark) == 0; }

std::string DefaultText(int n) { return SlotRowOf(n).Default; }

void ApplyDefaults(SettingsTable& table) {
    for (int n = 1; n <= kSlots; ++n) AssignFresh(table[n], DefaultText(n));
}

void ParseSettings(const std::string& bytes, SettingsTable& table, const std::string& versionTag,
                   bool& versionMatches) {
    // Lines end in CR LF, LF or a lone CR; a last line without an end counts.
    LineReader reader{table, versionTag, {}};
    FeedLines(reader, bytes.data(), bytes.size(), 0);
    FinishLines(reader);
    versionMatches = reader.matches;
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
        ReadSettingsFile(kSettingsFile, table, versionTag, ok, matches);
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
    table.RestoredFromCopy = RestoreCutSave(kSettingsFile) == RestoreOutcome::Restored;
    LoadFromFile(table, versionTag, keyStatus, outcome);
    table.FileUnread = outcome == LoadedUnreadable;
    NoteLoaded(table);
}

namespace {
// A slot's text is told from another by its length and this digest, taken
// eight bytes at a time in four lanes side by side (a multiply waits for the
// one before it in its lane only), so that a big slot costs little beside
// its reading.
std::uint64_t Digest(const std::string& text) {
    auto mix = [](std::uint64_t& hash, std::uint64_t word) {
        hash = (hash ^ word) * 0xff51afd7ed558ccdull;
        hash ^= hash >> 32;
    };
    std::uint64_t lanes[4] = {0x9e3779b97f4a7c15ull ^ text.size(), 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                              0x27d4eb2f165667c5ull};
    const char* data = text.data();
    const std::size_t quads = text.size() / 32 * 32;
    for (std::size_t i = 0; i < quads; i += 32) {
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i + 8 * k, 8);
            mix(lanes[k], word);
        }
    }
    std::uint64_t hash = lanes[0];
    for (std::size_t k = 1; k < 4; ++k) mix(hash, lanes[k]);
    const std::size_t whole = text.size() / 8 * 8;
    for (std::size_t i = quads; i < whole; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, 8);
        mix(hash, word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, data + whole, text.size() - whole);
    mix(hash, tail);
    return hash;
}

// Whether the name the walk ended at may be saved: the name itself when
// no link led there, else the file a link ends at when the rule allows it
// in the directory held; old gets the name's facts (Exists false for a file
// still to come). Judged anew after the lock: another save may have
// replaced the file meanwhile.
bool JudgeTarget(const LinkWalk& walk, FileFacts& old, std::string& reason) {
    std::int16_t error = 0;
    NameFactsIn(walk.Dir, walk.Name, old, error);
    if (error != 0 && error != ErrFileNotFound) {
        LastFailureWords(reason);
        return false;
    }
    if (old.Link) {
        reason = "its link changed while it was followed";
        return false;
    }
    if (walk.Links.empty()) return true;
    // A link that ends at nothing is never followed to make a file there.
    if (!old.Exists) {
        reason = "it is a link to no file";
        return false;
    }
    OwnedFile file;
    OpenReadIn(walk.Dir, walk.Name, file, error);
    if (!file.IsOpen()) {
        reason = "it is a link to a file that cannot be read";
        return false;
    }
    FileFacts opened;
    bool known = false;
    HandleFacts(file.Get(), opened, known);
    if (!LinkMayBeFollowed(walk, file.Get()) || !known) {
        reason = kLinkOfAnother;
        return false;
    }
    if (!SameFile(opened, old)) {
        reason = "its link changed while it was followed";
        return false;
    }
    return true;
}

// The leftovers of saves that were killed: this user's temporary files
// beside name that no running save holds.
void RemoveLeftovers(const HeldDir& dir, const std::string& name) {
    const std::string prefix = name + kTempMark;
    std::vector<std::string> names;
    NamesStartingWith(dir, prefix, names);
    std::uint32_t user = 0;
    ProcessUser(user);
    for (const std::string& leftover : names) {
        if (leftover.size() != prefix.size() + 8) continue;
        if (leftover.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos) continue;
        bool removed = false;
        RemoveIfUnusedIn(dir, leftover, user, removed);
    }
}

// One save's text of slot n: this run's where it changed it, else the file's.
struct Merge {
    const SettingsTable& mine;
    const SettingsTable& file;
    std::array<bool, kSlots> changed{};
    std::array<bool, kSlots> same{};  // the file holds what this run holds: not read twice
    const std::string& Text(int n) const {
        const auto i = static_cast<std::size_t>(n - 1);
        return changed[i] || same[i] ? mine[n] : file[n];
    }
};

void WriteLines(FileWriter& w, const Merge& merge, const std::string& versionTag) {
    PutLine(w, versionTag);
    for (int n = 1; n <= kSlots; ++n) PutLine(w, merge.Text(n));
    FlushWriter(w);
}

// Writes the file where it stands, for the cases a replace cannot serve.
// opened is false when the file could not even be opened for it.
void WriteInPlace(const LinkWalk& target, const FileFacts& old, const Merge& merge, const std::string& versionTag,
                  std::uint64_t size, bool& ok, bool& opened, std::string& reason) {
    OwnedFile out;
    std::int16_t error = 0;
    OpenWriteIn(target.Dir, target.Name, out, error);
    opened = out.IsOpen();
    if (!opened) {
        ok = false;
        LastFailureWords(reason);
        return;
    }
    // The old bytes are read for the copy kept while they are overwritten.
    OwnedFile in;
    OpenReadIn(target.Dir, target.Name, in, error);
    FileFacts now;
    FileFacts read;
    bool known = false;
    HandleFacts(out.Get(), now, ok);
    if (in.IsOpen()) HandleFacts(in.Get(), read, known);
    if (!ok || !known || !SameFile(now, old) || !SameFile(read, old)) {
        ok = false;
        reason = "it changed while it was saved";
    } else {
        NewBytes bytes;
        bytes.Size = size;
        bytes.Write = [&](FileHandle file) {
            FileWriter w;
            w.file = file;
            WriteLines(w, merge, versionTag);
            return w.ok;
        };
        bytes.Gather = [&] {
            std::string all;
            FileWriter w;
            w.gathered = &all;
            WriteLines(w, merge, versionTag);
            return all;
        };
        InPlaceOutcome written = WriteOver(out.Get(), in.Get(), old, target, bytes);
        ok = written.Written;
        if (!ok) reason = written.Reason;
    }
    const bool closedIn = in.Close();
    const bool closed = out.Close();
    static_cast<void>(closedIn);
    ok = ok && closed;
}

// The whole-or-nothing replace; inPlace is set instead where the directory
// refuses a new file or the new one could not keep the old one's owner.
void WriteReplacing(const LinkWalk& target, const FileFacts& old, const Merge& merge, const std::string& versionTag,
                    bool keepOwner, bool& ok, bool& inPlace, std::string& reason) {
    ok = false;
    inPlace = false;
    // The new file is private until it has the old one's mode and owner; a
    // first file gets the usual mode for new files. It is made, renamed and
    // flushed in the directory held, wherever the path to it leads now.
    const HeldDir& dir = target.Dir;
    std::string temp;
    OwnedFile file;
    CreateTemporary(dir, target.Name, old.Exists ? 0600u : 0666u, temp, file);
    FileWriter w;
    w.file = file.Get();
    if (!file.IsOpen()) {
        LastFailureWords(reason);
        inPlace = old.Exists;
        return;
    }
    std::int16_t error = 0;
    if (old.Exists) {
        // A file system that keeps no modes or owners has none to lose.
        const ModeOutcome kept = GiveModeAndOwner(w.file, old, 0600u);
        ok = kept != ModeOutcome::Refused;
        if (kept == ModeOutcome::NotKeptHere) keepOwner = false;
        FileFacts made;
        bool known = false;
        HandleFacts(w.file, made, known);
        if (keepOwner && ok && known && (made.Owner != old.Owner || made.Group != old.Group)) {
            file = OwnedFile();
            RemoveNameIn(dir, temp, error);
            inPlace = true;
            return;
        }
    } else {
        ok = true;
    }
    if (ok) {
        WriteLines(w, merge, versionTag);
        ok = w.ok;
    }
    if (ok) FlushFile(w.file, ok);
    if (!ok) LastFailureWords(reason);
    const bool closed = file.Close();
    ok = ok && closed;
    // Only the file that was judged is replaced.
    if (ok) {
        FileFacts now;
        NameFactsIn(dir, target.Name, now, error);
        ok = old.Exists ? SameFile(now, old) : !now.Exists;
        if (!ok) reason = "it changed while it was saved";
    }
    if (ok) {
        RenameIn(dir, temp, target.Name, ok);
        if (!ok) LastFailureWords(reason);
    }
    if (!ok) {
        RemoveNameIn(dir, temp, error);
        return;
    }
    FlushDirectory(dir);
}

// The save proper, under the directory's lock: the file as it is now, this
// run's changes over it, written whole.
void SaveLocked(const SettingsTable& table, const std::string& versionTag, const LinkWalk& target, const FileFacts& old,
                bool& saved, std::string& reason) {
    saved = false;
    const bool whole = !table.Loaded.Known;
    SettingsTable file;
    Merge merge{table, file};
    for (int n = 1; n <= kSlots; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        merge.changed[i] = whole || table[n].size() != table.Loaded.Length[i] || Digest(table[n]) != table.Loaded.Digest[i];
    }
    if (old.Exists) {
        // Only a plain file with a write bit that can be read is written:
        // never a directory, a FIFO, a read-only, an unreadable or an
        // oversized file.
        if (table.FileUnread) {
            reason = "it could not be read when the settings were loaded";
            return;
        }
        if (!old.Regular) {
            reason = old.Directory ? "it is a directory" : "it is not a plain file";
            return;
        }
        if (!old.WriteBit) {
            reason = "it is read-only";
            return;
        }
        if (old.Size > kLargestFile) {
            reason = "it is larger than the 64 MiB the program reads";
            return;
        }
        // A table written whole needs nothing of the file but that it can
        // be read, as any file replaced must.
        bool ok = false;
        bool matches = false;
        OwnedFile reading;
        std::int16_t error = 0;
        OpenReadIn(target.Dir, target.Name, reading, error);
        FileFacts opened;
        if (reading.IsOpen()) HandleFacts(reading.Get(), opened, ok);
        ok = ok && SameFile(opened, old);
        if (ok && !whole) {
            // Neither the slots this run changed nor those the file holds as
            // this run does are kept twice: a big value costs one copy.
            ReadBeside beside;
            beside.like = &table;
            beside.skip = &merge.changed;
            ReadSettingsFileBeside(reading, file, versionTag, beside, ok, matches);
            if (ok && matches) merge.same = beside.same;
            if (ok && !matches) ApplyDefaults(file);
        }
        if (!ok) {
            reason = "it cannot be read";
            return;
        }
    } else {
        ApplyDefaults(file);
    }
    std::uint64_t size = versionTag.size() + 2;
    for (int n = 1; n <= kSlots; ++n) size += merge.Text(n).size() + 2;
    if (size > kLargestFile) {
        reason = "the settings would be larger than the 64 MiB the program reads";
        return;
    }
    std::uint32_t user = 0;
    ProcessUser(user);
    // A replace would cut the other names of a file with several, and give
    // another user's file to this one.
    bool inPlace = old.Exists && (old.Links > 1 || (user != 0 && old.Owner != user));
    const bool chosen = inPlace;
    bool ok = false;
    if (!inPlace) WriteReplacing(target, old, merge, versionTag, true, ok, inPlace, reason);
    if (inPlace) {
        reason.clear();
        bool opened = false;
        WriteInPlace(target, old, merge, versionTag, size, ok, opened, reason);
        // A file this user may not write, in a directory that takes new
        // files, is still replaced as it always was, though it becomes the
        // user's or loses a second name.
        if (!opened && chosen) {
            bool again = false;
            WriteReplacing(target, old, merge, versionTag, false, ok, again, reason);
        }
    }
    saved = ok;
}
}  // namespace

void NoteLoaded(SettingsTable& table) {
    table.Loaded.Known = true;
    for (int n = 1; n <= kSlots; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        table.Loaded.Length[i] = table[n].size();
        table.Loaded.Digest[i] = Digest(table[n]);
    }
}

void SaveSettings(const SettingsTable& table, const std::string& versionTag, const SaveWait& wait, bool& saved,
                  std::string& reason) {
    saved = false;
    reason.clear();
    // Every step from here on is taken in the directory the walk ended in,
    // held open, so that a directory swapped on the way cannot lead a step
    // elsewhere.
    const LinkWalk target = WalkToEnd(kSettingsFile);
    if (target.Error != 0) {
        LastFailureWords(reason);
        return;
    }
    FileFacts old;
    // Judged before anything is made in that directory, the lock included.
    if (!JudgeTarget(target, old, reason)) return;
    // Saves of one file take turns, each for as long as its own read and
    // write; a file that cannot be locked is saved without. The signals
    // that would end the run wait while a lock or a copy is half made.
    std::optional<HeldSignals> held;  // released after the lock, which goes first
    SaveLock lock;
    const auto until = std::chrono::steady_clock::now() + wait.Limit;
    bool waiting = false;
    for (;;) {
        held.emplace();
        const LockTry got = TryLockSaves(target.Dir, target.Name, lock);
        if (got != LockTry::Busy) break;
        held.reset();
        if (std::chrono::steady_clock::now() >= until) {
            reason = "another save of it did not finish";
            return;
        }
        if (!waiting && wait.Began) wait.Began();
        waiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A save cut while it wrote in place is undone first, so this one
    // starts from a whole file.
    const RestoreOutcome restore = RestoreCutSave(target);
    if (restore == RestoreOutcome::Busy || restore == RestoreOutcome::Failed) {
        reason = restore == RestoreOutcome::Busy ? "another save of it did not finish"
                                                 : "the copy a cut save kept of it cannot be written back";
        return;
    }
    // The file as it is now that no other save is under way.
    if (!JudgeTarget(target, old, reason)) return;
    if (lock.Held()) RemoveLeftovers(target.Dir, target.Name);
    SaveLocked(table, versionTag, target, old, saved, reason);
}

void SaveSettings(const SettingsTable& table, const std::string& versionTag, bool& saved, std::string& reason) {
    SaveSettings(table, versionTag, SaveWait{}, saved, reason);
}

void SaveSettings(const SettingsTable& table, const std::string& versionTag, bool& saved) {
    std::string reason;
    SaveSettings(table, versionTag, saved, reason);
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
    EachLine(data, size, c.skipLf, [&](std::size_t, std::size_t end) {
        c.inLine = end == size;
        if (!c.inLine) ++c.lines;
        return true;
    });
}
}  // namespace

// Why an open file is not one the loader reads.
void WhyNotRead(const FileFacts& facts, bool ok, std::string& why) {
    if (!ok)
        why = "its facts cannot be read";
    else if (facts.Directory)
        why = "it is a directory";
    else if (!facts.Regular)
        why = "it is not a regular file";
    else if (facts.Size > kLargestFile)
        why = "it is larger than the 64 MiB the program reads";
}

void ViewSettingsFile(SettingsTable& table, const std::string& versionTag, bool wholeFile, SettingsFileView& view) {
    view = SettingsFileView{};
    const bool restored = RestoreCutSave(kSettingsFile) == RestoreOutcome::Restored;
    std::int16_t status = 0;
    FileExists(kSettingsFile, status);
    bool present = true;
    if (status == FileNotOpenable) NamePresent(kSettingsFile, present);
    if (!present) {
        view.Outcome = LoadedDefaults;
        ApplyDefaults(table);
        return;
    }
    view.Outcome = LoadedUnreadable;
    const ReadOpening opening = OpenToRead(kSettingsFile);
    const std::int16_t error = opening.Error;
    const FileHandle file = opening.File.Get();
    if (opening.LinkRefused) {
        view.Why = kLinkOfAnother;
        ApplyDefaults(table);
        return;
    }
    if (!opening.File.IsOpen()) {
        // Windows refuses to open a directory as access denied.
        FileFacts named;
        std::int16_t namedError = 0;
        NameFacts(kSettingsFile, named, namedError);
        if (namedError == 0 && named.Directory)
            view.Why = "it is a directory";
        else
            view.Why = error == ErrAccessDenied ? "access denied" : "it cannot be opened";
        ApplyDefaults(table);
        return;
    }
    FileFacts facts;
    bool ok = false;
    HandleFacts(file, facts, ok);
    if (!ok || !facts.Regular || facts.Size > kLargestFile) {
        WhyNotRead(facts, ok, view.Why);
        ApplyDefaults(table);
        return;
    }
    for (int n = 1; n <= kSlots; ++n) AssignFresh(table[n], std::string());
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
        view.Why = "the program ran out of memory";
    }
    if (!ok) {
        std::string why = view.Why.empty() ? std::string("a read failed") : view.Why;
        view = SettingsFileView{};
        view.Outcome = LoadedUnreadable;
        view.Why = why;
    } else {
        view.Outcome = LoadedFromFile;
        view.Matches = matches;
    }
    if (!view.Matches) ApplyDefaults(table);
    view.Restored = restored;
}

}  // namespace tavo
