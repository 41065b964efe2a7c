// The forms in which the command line gives the settings to scripts, and
// the reader that takes them back: Name=value lines, or one JSON object of
// strings, in UTF-8, every code page 437 byte as its glyph.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace tavo {

// A CP437 text as the inside of a JSON string (quotes not included),
// appended to out.
void AppendJsonCp437(std::string& out, const char* data, std::size_t size);
// A UTF-8 text as a JSON string, quotes included.
[[nodiscard]] std::string JsonString(const std::string& utf8);
// A given UTF-8 text as a message may show it: control characters as their
// glyphs, a malformed character as U+FFFD.
[[nodiscard]] std::string ShownGiven(const std::string& utf8);

// The runs of a text that a JSON string holds as they are: printable ASCII
// but the quote and the backslash. Each kind of byte that ends a run is
// looked for once as the text passes, so a text full of them costs no more
// than one without.
struct JsonRunFinder {
    const char* Data = nullptr;
    std::size_t Size = 0;
    bool Started = false;
    std::size_t PlainEnd = 0;  // Data[at, PlainEnd) is printable ASCII
    std::size_t Quote = 0;     // the next quote, or Size
    std::size_t Slash = 0;     // the next backslash, or Size
};
// The length of the run that starts at Data[at]; at never goes back.
[[nodiscard]] std::size_t JsonRunAt(JsonRunFinder& finder, std::size_t at);

// One line the reader refuses; line 0 where the fault belongs to no line.
struct BackupRefusal {
    std::uint64_t Line = 0;
    std::string Words;  // UTF-8, control characters shown as glyphs
};

enum BackupStep : int {
    BackupAtStart,    // nothing read yet but a byte-order mark or blanks
    BackupName,       // Name=value: the name, up to its "="
    BackupValue,      // Name=value: the value, up to the line end
    BackupSkipLine,   // Name=value: a refused line, up to its end
    BackupJsonName,   // JSON: before or inside a name
    BackupJsonColon,  // JSON: between a name and its ":"
    BackupJsonValue,  // JSON: before or inside a value
    BackupJsonNext,   // JSON: after a value, before "," or "}"
    BackupJsonEnd,    // JSON: after the object; only blanks may follow
    BackupStopped,    // the input could not be read on
};

// The most input one reading takes: the largest file the program reads.
constexpr std::uint64_t kLargestBackup = std::uint64_t{64} << 20;

// The state of one reading of a backup, fed piece by piece as it arrives,
// so a big value is converted once, into its slot, and never held twice.
struct BackupReader {
    // The values given, in CP437, each exactly as given; a slot given is
    // emptied when its name is read, so a reader may start from a table.
    SettingsTable Values;
    // The line on which each slot was given (index = slot); 0: not given.
    std::array<std::uint64_t, kSlots + 1> LineOf{};
    std::vector<BackupRefusal> Refusals;
    bool Json = false;
    // How many bytes of input, this piece included, are known to come: a
    // growing value is given room for them at once, not copied as it grows.
    std::uint64_t Coming = 0;
    // The reading stops past this many bytes of input.
    std::uint64_t LargestInput = kLargestBackup;

    // Where the reading stands.
    BackupStep Step = BackupAtStart;
    std::uint64_t Line = 1;
    std::size_t BomSeen = 0;  // bytes of a UTF-8 byte-order mark passed
    bool BlankStart = false;  // the input started with blanks or line ends
    bool InString = false;    // JSON: inside the quotes of a name or value
    bool AfterComma = false;  // JSON: a "," was read, so another pair is due
    std::string Name;         // the name being read, UTF-8
    bool NameTooLong = false;
    std::uint64_t PairLine = 0;   // the line the current name began on
    int Slot = 0;                 // the slot the value goes to; 0: none
    bool ValueRefused = false;    // the current value was refused
    std::string Pending;          // the start of a UTF-8 character cut by a piece
    std::size_t PendingNeed = 0;  // its length when whole
    bool SawCr = false;           // Name=value: a CR, which only an LF may follow
    int Escape = 0;               // JSON: 0 none, 1 after "\", 2..5 hex digits of \u
    char32_t Escaped = 0;         // the \u digits so far
    char32_t HighSurrogate = 0;   // JSON: the first half of a pair
    std::uint64_t Stored = 0;     // bytes held in Values
    std::uint64_t Taken = 0;      // bytes of input fed so far
};

// The longest name the reader looks up; longer ones are refused unread.
constexpr std::size_t kLongestName = 64;
// At most this many refusals are kept; the reading stops after them.
constexpr std::size_t kMostRefusals = 20;

// Takes the next piece of the input.
void FeedBackup(BackupReader& reader, const char* data, std::size_t size);
// The end of the input: a cut line or object, an empty input and heading
// characters given one or two alone are refused here.
void FinishBackup(BackupReader& reader);

}  // namespace tavo
