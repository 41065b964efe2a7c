#include "settings/settings.h"

#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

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

// Where a slot's text stops matching like's, the part that did match is
// kept after all, and the reading goes on as usual.
void StopShadowing(SettingsLineReader& r) {
    r.shadowing = false;
    r.table[r.line].assign((*r.like)[r.line], 0, r.matched);
    r.table[r.line].append(r.blanksPast, ' ');
    r.blanksPast = 0;
}

bool Skipped(const SettingsLineReader& r) {
    return r.skip != nullptr && (*r.skip)[static_cast<std::size_t>(r.line - 1)];
}

void EndLine(SettingsLineReader& r) {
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

void AppendToLine(SettingsLineReader& r, const char* data, std::size_t size) {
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
void FeedLines(SettingsLineReader& r, const char* data, std::size_t size, std::uint64_t stillToCome) {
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
void FinishLines(SettingsLineReader& r) {
    if (!r.done && r.inLine) EndLine(r);
    if (r.line == 0) r.matches = false;
    if (!r.matches) return;
    for (int n = r.line; n <= kSlots; ++n) AssignFresh(r.table[n], DefaultText(n));
}

// What a save's read of the file as it is now may leave out: the slots
// this run holds (like) are not kept again while they match, those in skip
// not at all.
struct ReadBeside {
    const SettingsTable* like = nullptr;
    const std::array<bool, kSlots>* skip = nullptr;
};

// How one pass over an open settings file ended.
enum class PassEnd { Read, NoFacts, NotPlain, TooLarge, ReadFailed, OutOfMemory };

struct Pass {
    PassEnd End = PassEnd::Read;
    FileFacts Facts;
    bool Matches = false;             // read whole, and its first line is the version tag
    int Lines = 0;                    // lines the loader took, the version line among them
    std::array<bool, kSlots> Same{};  // slots found as like holds them
    bool Read() const { return End == PassEnd::Read; }
};

// Reads an open settings file into the table in one pass, as the loader
// does: nothing of a file that is not a regular one or is larger than the
// largest that is loaded, and a file that grows past it while it is read
// counts as a failed read. The table's old texts are freed first, so that at
// no moment two copies of a big file are held. Each piece read is also given
// to also(data, size); the reading goes on to the file's end when toTheEnd
// asks it, past the lines the loader takes.
template <typename Also>
[[nodiscard]] Pass ReadPass(FileHandle file, SettingsTable& table, const std::string& versionTag,
                            const ReadBeside& beside, bool toTheEnd, Also also) {
    Pass pass;
    const std::optional<FileFacts> facts = HandleFacts(file);
    if (!facts) {
        pass.End = PassEnd::NoFacts;
        return pass;
    }
    pass.Facts = *facts;
    if (!facts->Regular || facts->Size > kLargestFile) {
        pass.End = facts->Regular ? PassEnd::TooLarge : PassEnd::NotPlain;
        return pass;
    }
    for (int n = 1; n <= kSlots; ++n) AssignFresh(table[n], std::string());
    // Nothing read may end the program: a file that does not fit in memory
    // is unreadable like any other.
    try {
        SettingsLineReader reader{table, versionTag, {}};
        reader.like = beside.like;
        reader.skip = beside.skip;
        std::string piece(static_cast<std::size_t>(facts->Size < kPiece ? facts->Size + 1 : kPiece), '\0');
        std::uint64_t total = 0;
        while (!reader.done || toTheEnd) {
            const ReadPiece read = ReadSome(file, piece.data(), piece.size());
            if (!read.Ok) pass.End = PassEnd::ReadFailed;
            if (!read.Ok || read.Got == 0) break;
            total += read.Got;
            if (total > kLargestFile) {
                pass.End = PassEnd::ReadFailed;  // it grew past the limit while being read
                break;
            }
            also(static_cast<const char*>(piece.data()), read.Got);
            const std::uint64_t left = facts->Size > total ? facts->Size - total : 0;
            if (!reader.done) reader.Feed(piece.data(), read.Got, left);
        }
        pass.Matches = pass.Read() && reader.Finish();
        pass.Lines = reader.line;
        pass.Same = reader.same;
    } catch (const std::bad_alloc&) {
        pass.End = PassEnd::OutOfMemory;
        pass.Matches = false;
    }
    return pass;
}

[[nodiscard]] Pass ReadSettingsFile(const std::string& path, SettingsTable& table, const std::string& versionTag) {
    const ReadOpening opening = OpenToRead(path);
    if (!opening.File.IsOpen()) {
        Pass pass;
        pass.End = PassEnd::ReadFailed;
        return pass;
    }
    return ReadPass(opening.File.Get(), table, versionTag, ReadBeside{}, false, [](const char*, std::size_t) {});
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
        w.ok = WriteWhole(w.file, bytes);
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
struct Temporary {
    std::string Name;
    OwnedFile File;
};

[[nodiscard]] Temporary CreateTemporary(const HeldDir& dir, const std::string& name, std::uint32_t mode) {
    const std::uint32_t process = ProcessTag();
    Temporary temp;
    for (std::uint32_t attempt = 0; attempt < 100; ++attempt) {
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::uint32_t tag = process * 2654435761u ^ static_cast<std::uint32_t>(now) ^
                            static_cast<std::uint32_t>(now >> 32) ^ attempt * 0x9e3779b9u;
        std::string hex(8, '0');
        for (int k = 7; k >= 0; --k, tag >>= 4) hex[static_cast<std::size_t>(k)] = "0123456789abcdef"[tag & 15];
        temp.Name = name + kTempMark + hex;
        FileOpening made = CreateExclusiveIn(dir, temp.Name, mode);
        temp.File = std::move(made.File);
        if (temp.File.IsOpen()) MarkInUse(temp.File.Get());
        if (temp.File.IsOpen() || made.Error != ErrFileExists) return temp;
    }
    return temp;
}
}  // namespace

bool HasVersionMark(const std::string& bytes) { return bytes.compare(0, kVersionMark.size(), kVersionMark) == 0; }

std::string DefaultText(int n) { return SlotRowOf(n).Default; }

void ApplyDefaults(SettingsTable& table) {
    for (int n = 1; n <= kSlots; ++n) AssignFresh(table[n], DefaultText(n));
}

void SettingsLineReader::Feed(const char* data, std::size_t size, std::uint64_t stillToCome) {
    FeedLines(*this, data, size, stillToCome);
}

bool SettingsLineReader::Finish() {
    FinishLines(*this);
    return matches;
}

namespace {
[[nodiscard]] LoadResult LoadFromFile(SettingsTable& table, const std::string& versionTag) {
    LoadResult result;
    // A stale file is deleted and probed once more; if it cannot be deleted
    // the defaults are used and the probe does not loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        result.ProbeStatus = FileExists(kSettingsFile);
        if (result.ProbeStatus == FileNotOpenable) {
            const bool present = NamePresent(kSettingsFile);
            ApplyDefaults(table);
            result.Outcome = present ? LoadedUnreadable : LoadedDefaults;
            return result;
        }
        const Pass pass = ReadSettingsFile(kSettingsFile, table, versionTag);
        if (!pass.Read()) {
            ApplyDefaults(table);
            result.Outcome = LoadedUnreadable;
            return result;
        }
        if (pass.Matches) {
            result.Outcome = LoadedFromFile;
            return result;
        }
        result.ProbeStatus = DeleteFile(kSettingsFile);
        if (result.ProbeStatus != FileDeleted && result.ProbeStatus != ErrFileNotFound) break;
    }
    ApplyDefaults(table);
    result.Outcome = LoadedDefaults;
    return result;
}
}  // namespace

LoadResult LoadSettings(SettingsTable& table, const std::string& versionTag) {
    table.RestoredFromCopy = RestoreCutSave(kSettingsFile) == RestoreOutcome::Restored;
    const LoadResult result = LoadFromFile(table, versionTag);
    table.FileUnread = result.Outcome == LoadedUnreadable;
    NoteLoaded(table);
    return result;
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

// A step of the save: done, or why not in the system's words (or none).
struct Step {
    bool Done = false;
    std::string Reason;
};

struct Judgement {
    bool May = false;
    FileFacts Old;
    std::string Reason;  // why not
};

// Whether the name the walk ended at may be saved: the name itself when
// no link led there, else the file a link ends at when the rule allows it
// in the directory held; old gets the name's facts (Exists false for a file
// still to come). Judged anew after the lock: another save may have
// replaced the file meanwhile.
[[nodiscard]] Judgement JudgeTarget(const LinkWalk& walk) {
    Judgement judged;
    const NameLook look = NameFactsIn(walk.Dir, walk.Name);
    judged.Old = look.Facts;
    const FileFacts& old = judged.Old;
    if (look.Error != 0 && look.Error != ErrFileNotFound) {
        judged.Reason = LastFailureWords();
        return judged;
    }
    if (old.Link) {
        judged.Reason = "its link changed while it was followed";
        return judged;
    }
    judged.May = true;
    if (walk.Links.empty()) return judged;
    judged.May = false;
    // A link that ends at nothing is never followed to make a file there.
    if (!old.Exists) {
        judged.Reason = "it is a link to no file";
        return judged;
    }
    const FileOpening file = OpenReadIn(walk.Dir, walk.Name);
    if (!file.File.IsOpen()) {
        judged.Reason = "it is a link to a file that cannot be read";
        return judged;
    }
    const std::optional<FileFacts> opened = HandleFacts(file.File.Get());
    if (!LinkMayBeFollowed(walk, file.File.Get()) || !opened) {
        judged.Reason = kLinkOfAnother;
        return judged;
    }
    if (!SameFile(*opened, old)) {
        judged.Reason = "its link changed while it was followed";
        return judged;
    }
    judged.May = true;
    return judged;
}

// The leftovers of saves that were killed: this user's temporary files
// beside name that no running save holds.
void RemoveLeftovers(const HeldDir& dir, const std::string& name) {
    const std::string prefix = name + kTempMark;
    const std::uint32_t user = ProcessUser();
    for (const std::string& leftover : NamesStartingWith(dir, prefix)) {
        if (leftover.size() != prefix.size() + 8) continue;
        if (leftover.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos) continue;
        RemoveIfUnusedIn(dir, leftover, user);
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

// What became of a write in place; Opened is false when the file could not
// even be opened for it.
struct InPlaceWrite {
    Step Written;
    bool Opened = false;
};

// Writes the file where it stands, for the cases a replace cannot serve.
[[nodiscard]] InPlaceWrite WriteInPlace(const LinkWalk& target, const FileFacts& old, const Merge& merge,
                                        const std::string& versionTag, std::uint64_t size) {
    InPlaceWrite result;
    OwnedFile out = OpenWriteIn(target.Dir, target.Name).File;
    result.Opened = out.IsOpen();
    if (!result.Opened) {
        result.Written.Reason = LastFailureWords();
        return result;
    }
    // The old bytes are read for the copy kept while they are overwritten.
    OwnedFile in = OpenReadIn(target.Dir, target.Name).File;
    const std::optional<FileFacts> now = HandleFacts(out.Get());
    std::optional<FileFacts> read;
    if (in.IsOpen()) read = HandleFacts(in.Get());
    bool ok = false;
    if (!now || !read || !SameFile(*now, old) || !SameFile(*read, old)) {
        result.Written.Reason = "it changed while it was saved";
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
        if (!ok) result.Written.Reason = written.Reason;
    }
    const bool closedIn = in.Close();
    const bool closed = out.Close();
    static_cast<void>(closedIn);
    result.Written.Done = ok && closed;
    return result;
}

// What became of a replace; InPlace asks for a write in place instead,
// where the directory refuses a new file or the new one could not keep the
// old one's owner.
struct Replacing {
    Step Written;
    bool InPlace = false;
};

// The whole-or-nothing replace.
[[nodiscard]] Replacing WriteReplacing(const LinkWalk& target, const FileFacts& old, const Merge& merge,
                                       const std::string& versionTag, bool keepOwner) {
    Replacing result;
    std::string& reason = result.Written.Reason;
    // The new file is private until it has the old one's mode and owner; a
    // first file gets the usual mode for new files. It is made, renamed and
    // flushed in the directory held, wherever the path to it leads now.
    const HeldDir& dir = target.Dir;
    Temporary temp = CreateTemporary(dir, target.Name, old.Exists ? 0600u : 0666u);
    OwnedFile& file = temp.File;
    FileWriter w;
    w.file = file.Get();
    if (!file.IsOpen()) {
        reason = LastFailureWords();
        result.InPlace = old.Exists;
        return result;
    }
    bool ok = true;
    if (old.Exists) {
        // A file system that keeps no modes or owners has none to lose.
        const ModeOutcome kept = GiveModeAndOwner(w.file, old, 0600u);
        ok = kept != ModeOutcome::Refused;
        if (kept == ModeOutcome::NotKeptHere) keepOwner = false;
        const std::optional<FileFacts> made = HandleFacts(w.file);
        if (keepOwner && ok && made && (made->Owner != old.Owner || made->Group != old.Group)) {
            file = OwnedFile();
            static_cast<void>(RemoveNameIn(dir, temp.Name));
            result.InPlace = true;
            return result;
        }
    }
    if (ok) {
        WriteLines(w, merge, versionTag);
        ok = w.ok;
    }
    if (ok) ok = FlushFile(w.file);
    if (!ok) reason = LastFailureWords();
    const bool closed = file.Close();
    ok = ok && closed;
    // Only the file that was judged is replaced.
    if (ok) {
        const FileFacts now = NameFactsIn(dir, target.Name).Facts;
        ok = old.Exists ? SameFile(now, old) : !now.Exists;
        if (!ok) reason = "it changed while it was saved";
    }
    if (ok) {
        ok = RenameIn(dir, temp.Name, target.Name);
        if (!ok) reason = LastFailureWords();
    }
    if (!ok) {
        static_cast<void>(RemoveNameIn(dir, temp.Name));
        return result;
    }
    FlushDirectory(dir);
    result.Written.Done = true;
    return result;
}

// The save proper, under the directory's lock: the file as it is now, this
// run's changes over it, written whole.
[[nodiscard]] SaveOutcome SaveLocked(const SettingsTable& table, const std::string& versionTag, const LinkWalk& target,
                                     const FileFacts& old) {
    SaveOutcome outcome;
    std::string& reason = outcome.Reason;
    const bool whole = !table.Loaded.Known;
    SettingsTable file;
    Merge merge{table, file};
    for (int n = 1; n <= kSlots; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        merge.changed[i] =
            whole || table[n].size() != table.Loaded.Length[i] || Digest(table[n]) != table.Loaded.Digest[i];
    }
    if (old.Exists) {
        // Only a plain file with a write bit that can be read is written:
        // never a directory, a FIFO, a read-only, an unreadable or an
        // oversized file.
        if (table.FileUnread) {
            reason = "it could not be read when the settings were loaded";
            return outcome;
        }
        if (!old.Regular) {
            reason = old.Directory ? "it is a directory" : "it is not a plain file";
            return outcome;
        }
        if (!old.WriteBit) {
            reason = "it is read-only";
            return outcome;
        }
        if (old.Size > kLargestFile) {
            reason = "it is larger than the 64 MiB the program reads";
            return outcome;
        }
        // A table written whole needs nothing of the file but that it can
        // be read, as any file replaced must.
        const FileOpening reading = OpenReadIn(target.Dir, target.Name);
        std::optional<FileFacts> opened;
        if (reading.File.IsOpen()) opened = HandleFacts(reading.File.Get());
        bool ok = opened && SameFile(*opened, old);
        if (ok && !whole) {
            // Neither the slots this run changed nor those the file holds as
            // this run does are kept twice: a big value costs one copy.
            ReadBeside beside;
            beside.like = &table;
            beside.skip = &merge.changed;
            const Pass pass =
                ReadPass(reading.File.Get(), file, versionTag, beside, false, [](const char*, std::size_t) {});
            ok = pass.Read();
            if (ok && pass.Matches) merge.same = pass.Same;
            if (ok && !pass.Matches) ApplyDefaults(file);
        }
        if (!ok) {
            reason = "it cannot be read";
            return outcome;
        }
    } else {
        ApplyDefaults(file);
    }
    std::uint64_t size = versionTag.size() + 2;
    for (int n = 1; n <= kSlots; ++n) size += merge.Text(n).size() + 2;
    if (size > kLargestFile) {
        reason = "the settings would be larger than the 64 MiB the program reads";
        return outcome;
    }
    const std::uint32_t user = ProcessUser();
    // A replace would cut the other names of a file with several, and give
    // another user's file to this one.
    bool inPlace = old.Exists && (old.Links > 1 || (user != 0 && old.Owner != user));
    const bool chosen = inPlace;
    Step written;
    if (!inPlace) {
        const Replacing replaced = WriteReplacing(target, old, merge, versionTag, true);
        written = replaced.Written;
        inPlace = replaced.InPlace;
    }
    if (inPlace) {
        const InPlaceWrite there = WriteInPlace(target, old, merge, versionTag, size);
        written = there.Written;
        // A file this user may not write, in a directory that takes new
        // files, is still replaced as it always was, though it becomes the
        // user's or loses a second name.
        if (!there.Opened && chosen) written = WriteReplacing(target, old, merge, versionTag, false).Written;
    }
    outcome.Saved = written.Done;
    if (!written.Done) reason = written.Reason;
    return outcome;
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

SaveOutcome SaveSettings(const SettingsTable& table, const std::string& versionTag, const SaveWait& wait) {
    SaveOutcome outcome;
    // Every step from here on is taken in the directory the walk ended in,
    // held open, so that a directory swapped on the way cannot lead a step
    // elsewhere.
    const LinkWalk target = WalkToEnd(kSettingsFile);
    if (target.Error != 0) {
        outcome.Reason = LastFailureWords();
        return outcome;
    }
    // Judged before anything is made in that directory, the lock included.
    Judgement judged = JudgeTarget(target);
    if (!judged.May) {
        outcome.Reason = judged.Reason;
        return outcome;
    }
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
            outcome.Reason = "another save of it did not finish";
            return outcome;
        }
        if (!waiting && wait.Began) wait.Began();
        waiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A save cut while it wrote in place is undone first, so this one
    // starts from a whole file.
    const RestoreOutcome restore = RestoreCutSave(target);
    if (restore == RestoreOutcome::Busy || restore == RestoreOutcome::Failed) {
        outcome.Reason = restore == RestoreOutcome::Busy ? "another save of it did not finish"
                                                         : "the copy a cut save kept of it cannot be written back";
        return outcome;
    }
    // The file as it is now that no other save is under way.
    judged = JudgeTarget(target);
    if (!judged.May) {
        outcome.Reason = judged.Reason;
        return outcome;
    }
    if (lock.Held()) RemoveLeftovers(target.Dir, target.Name);
    return SaveLocked(table, versionTag, target, judged.Old);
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

// Why a pass read nothing of a file: it is not one the loader reads.
[[nodiscard]] std::string WhyNotRead(const Pass& pass) {
    if (pass.End == PassEnd::NoFacts) return "its facts cannot be read";
    if (pass.Facts.Directory) return "it is a directory";
    if (!pass.Facts.Regular) return "it is not a regular file";
    return "it is larger than the 64 MiB the program reads";
}
}  // namespace

SettingsFileView ViewSettingsFile(SettingsTable& table, const std::string& versionTag, bool wholeFile) {
    SettingsFileView view;
    const bool restored = RestoreCutSave(kSettingsFile) == RestoreOutcome::Restored;
    const bool present = FileExists(kSettingsFile) != FileNotOpenable || NamePresent(kSettingsFile);
    if (!present) {
        view.Outcome = LoadedDefaults;
        ApplyDefaults(table);
        return view;
    }
    view.Outcome = LoadedUnreadable;
    const ReadOpening opening = OpenToRead(kSettingsFile);
    const std::int16_t error = opening.Error;
    if (opening.LinkRefused) {
        view.Why = kLinkOfAnother;
        ApplyDefaults(table);
        return view;
    }
    if (!opening.File.IsOpen()) {
        // Windows refuses to open a directory as access denied.
        const NameLook named = NameFacts(kSettingsFile);
        if (named.Error == 0 && named.Facts.Directory)
            view.Why = "it is a directory";
        else
            view.Why = error == ErrAccessDenied ? "access denied" : "it cannot be opened";
        ApplyDefaults(table);
        return view;
    }
    LineCounter counter;
    bool firstLineEnded = false;
    // The first line shown and every line counted, from the very pieces
    // the loader reads.
    auto alsoSee = [&](const char* piece, std::size_t got) {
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
        if (wholeFile) CountLines(counter, piece, got);
    };
    const Pass pass = ReadPass(opening.File.Get(), table, versionTag, ReadBeside{}, wholeFile, alsoSee);
    if (pass.End == PassEnd::NoFacts || pass.End == PassEnd::NotPlain || pass.End == PassEnd::TooLarge) {
        view.Why = WhyNotRead(pass);
        ApplyDefaults(table);
        return view;
    }
    if (!pass.Read()) {
        view = SettingsFileView{};
        view.Outcome = LoadedUnreadable;
        view.Why = pass.End == PassEnd::OutOfMemory ? "the program ran out of memory" : "a read failed";
    } else {
        view.Outcome = LoadedFromFile;
        view.Matches = pass.Matches;
        view.Lines = wholeFile ? counter.lines + (counter.inLine ? 1 : 0) : static_cast<std::uint64_t>(pass.Lines);
    }
    if (!view.Matches) ApplyDefaults(table);
    view.Restored = restored;
    return view;
}

}  // namespace tavo
