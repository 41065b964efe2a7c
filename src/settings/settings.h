// The kSlots settings in memory and the settings file TAVO.CNF that carries them
// to the invoicing program.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tavo {

constexpr int kSlots = 33;
inline const std::string kVersionTag = "TAVO ORIGINAL 5.8";
inline const std::string kSettingsFile = "TAVO.CNF";

// Slot numbers, fixed by the file format (slot n is line n + 1).
enum Slot : int {
    SalesCategory1 = 1,
    SalesCategory10 = 10,
    LaborCategory = 11,
    StartingCustomerId = 12,
    TaxOnLabor = 13,
    LineChar = 14,
    LeftFiller = 15,
    RightFiller = 16,
    InvoiceCopies = 17,
    TaxRate = 18,
    UseLetterhead = 19,
    StartLine = 20,
    AddressTab = 21,
    HeaderLine1 = 22,
    HeaderLine6 = 27,
    FooterLine1 = 28,
    FooterLine6 = 33,
};

// What each slot held when a table was last loaded: its length and a digest,
// enough for a save to tell the slots this run changed without a second copy
// of the texts.
struct LoadedSlots {
    bool Known = false;  // false: the table was never loaded, a save writes it whole
    std::array<std::uint64_t, kSlots> Digest{};
    std::array<std::size_t, kSlots> Length{};
};

struct SettingsTable {
    std::array<std::string, kSlots> Slots;
    LoadedSlots Loaded;
    // A settings file was there that this table could not be loaded from
    // (the defaults stand in): a save must not replace that file with them.
    bool FileUnread = false;
    // The last load put the file back as it was before a save that was cut
    // while it wrote in place: the user is told.
    bool RestoredFromCopy = false;
    // Slot n, n from 1 to kSlots.
    std::string& operator[](int n) { return Slots[static_cast<std::size_t>(n - 1)]; }
    const std::string& operator[](int n) const { return Slots[static_cast<std::size_t>(n - 1)]; }
};

// The default text of slot n.
std::string DefaultText(int n);
void ApplyDefaults(SettingsTable& table);

enum LoadOutcome : int {
    LoadedFromFile = 0,
    LoadedDefaults = 1,    // no file, or one of another version
    LoadedUnreadable = 2,  // a file is there but cannot be read: defaults in memory, file left alone
};

// What a load found, and the result word of the last file probe it made.
struct LoadResult {
    LoadOutcome Outcome = LoadedDefaults;
    std::int16_t ProbeStatus = 0;
};
// Fills the table from TAVO.CNF in the current directory, or with the defaults.
[[nodiscard]] LoadResult LoadSettings(SettingsTable& table, const std::string& versionTag);
// Records the table's texts as the ones loaded, so that a save writes only
// what changes after this.
void NoteLoaded(SettingsTable& table);

// Writes the version line and the kSlots slots, CR LF ended, to TAVO.CNF (or the
// file a link of that name ends at), whole or not at all. Under the
// directory's save lock it starts from the file as it is now and changes only
// the slots that differ from what the table last loaded (all of them for a
// table never loaded). Saved is false when the file was left as it was;
// Reason then says why in the system's words, or is empty.
struct SaveOutcome {
    bool Saved = false;
    std::string Reason;
};
// How long a save waits for another save of the same file to end, and
// what is told once when it starts to wait (a notice that it waits).
struct SaveWait {
    std::chrono::milliseconds Limit{10000};
    std::function<void()> Began;
};
[[nodiscard]] SaveOutcome SaveSettings(const SettingsTable& table, const std::string& versionTag,
                                       const SaveWait& wait = SaveWait{});

// Whether the bytes begin with a UTF-8 byte-order mark, which the loader
// passes over on the version line and a save does not write.
bool HasVersionMark(const std::string& bytes);

// What a look at TAVO.CNF found; the file is left as it is.
struct SettingsFileView {
    // LoadedDefaults when there is no file.
    LoadOutcome Outcome = LoadedDefaults;
    // The first line is the version tag: the table holds the file's values.
    bool Matches = false;
    // The first line's first bytes, at most kFirstLineShown of them, and
    // whether it goes on beyond them.
    std::string FirstLine;
    bool FirstLineLonger = false;
    // Lines counted as the loader counts them: every line of the file when
    // the whole file was asked for, else at most kSlots + 1.
    std::uint64_t Lines = 0;
    // Why a file that is there cannot be read, in a few words.
    std::string Why;
    // The file was first put back as it was before a save that was cut
    // while it wrote in place.
    bool Restored = false;
    static constexpr std::size_t kFirstLineShown = 60;
};
// Reads TAVO.CNF into the table in one pass, as the loader does, without
// deleting anything: the file's values when its version matches, else the
// defaults. The reading stops after line kSlots + 1 unless wholeFile asks to count
// every line, which it does without keeping them.
[[nodiscard]] SettingsFileView ViewSettingsFile(SettingsTable& table, const std::string& versionTag, bool wholeFile);

// The loader's reading of a settings file, its bytes taken piece by piece as
// they arrive: one pass, each slot's text appended where it lies. Lines end
// in CR LF, LF or a lone CR; a last line without an end counts.
struct SettingsLineReader {
    SettingsTable& table;
    const std::string& versionTag;
    std::string version;     // the first line, at most a few bytes longer than the tag
    std::size_t blanks = 0;  // blanks read after the version line's text so far
    int line = 0;            // 0 the version line, n slot n
    bool inLine = false;     // a byte of the line being read has been seen
    bool leading = true;     // the blanks before the text are still being dropped
    bool skipLf = false;     // the last line ended in CR: an LF next belongs to it
    bool done = false;       // another version, or every slot read
    bool matches = false;    // the version line is the tag
    // A save's look at the file as it is now keeps no second copy of what
    // this run already holds: a slot's text is not kept while it matches
    // like's, and a slot in skip is not kept at all.
    const SettingsTable* like = nullptr;
    const std::array<bool, kSlots>* skip = nullptr;
    std::array<bool, kSlots> same{};  // the slot's text is like's exactly
    bool shadowing = false;           // the line read so far matches like's slot
    std::size_t matched = 0;          // how much of like's slot it matches
    std::size_t blanksPast = 0;       // blanks after a whole match: trailing ones, or more text follows

    // Takes the next piece; stillToCome is how many bytes may follow it.
    void Feed(const char* data, std::size_t size, std::uint64_t stillToCome);
    // The file's end: lines missing at the end load as their defaults.
    // Whether the first line was the version tag; where it was not, the
    // table is left as the reader found it.
    [[nodiscard]] bool Finish();
};

}  // namespace tavo
