// The 33 settings in memory and the settings file TAVO.CNF that carries them
// to the invoicing program.
#pragma once

#include <array>
#include <cstdint>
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

struct SettingsTable {
    std::array<std::string, kSlots> Slots;
    // A settings file was there that this table could not be loaded from
    // (the defaults stand in): a save must not replace that file with them.
    bool FileUnread = false;
    // Slot n, n from 1 to 33.
    std::string& operator[](int n) { return Slots[static_cast<std::size_t>(n - 1)]; }
    const std::string& operator[](int n) const { return Slots[static_cast<std::size_t>(n - 1)]; }
};

// The default text of slot n.
const std::string& DefaultText(int n);
void ApplyDefaults(SettingsTable& table);

enum LoadOutcome : int {
    LoadedFromFile = 0,
    LoadedDefaults = 1,    // no file, or one of another version
    LoadedUnreadable = 2,  // a file is there but cannot be read: defaults in memory, file left alone
};

// Fills the table from TAVO.CNF in the current directory, or with the defaults.
// keyStatus is left as the last file probe set it.
void LoadSettings(SettingsTable& table, const std::string& versionTag, std::int16_t& keyStatus, LoadOutcome& outcome);
// Writes the version line and the 33 slots, CR LF ended, replacing TAVO.CNF
// (or the file a link of that name ends at) whole or not at all; saved is
// false when the file was left as it was.
void SaveSettings(const SettingsTable& table, const std::string& versionTag, bool& saved);

// TAVO.CNF's bytes, read whole and left as they are (nothing is deleted):
// outcome LoadedFromFile when bytes hold them, LoadedDefaults when there is no
// file, LoadedUnreadable when one is there but cannot be read.
void ReadSettingsBytes(std::string& bytes, LoadOutcome& outcome);
// How many lines the loader finds in bytes: any line ends, and a last line
// without one counts.
void CountSettingsLines(const std::string& bytes, int& lines);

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
    // the whole file was asked for, else at most 34.
    std::uint64_t Lines = 0;
    static constexpr std::size_t kFirstLineShown = 60;
};
// Reads TAVO.CNF into the table in one pass, as the loader does, without
// deleting anything: the file's values when its version matches, else the
// defaults. The reading stops after line 34 unless wholeFile asks to count
// every line, which it does without keeping them.
void ViewSettingsFile(SettingsTable& table, const std::string& versionTag, bool wholeFile, SettingsFileView& view);

// Loading from bytes already in memory (the file's whole content).
void ParseSettings(const std::string& bytes, SettingsTable& table, const std::string& versionTag, bool& versionMatches);
// The file's bytes for a table.
void FormatSettings(const SettingsTable& table, const std::string& versionTag, std::string& bytes);

}  // namespace tavo
