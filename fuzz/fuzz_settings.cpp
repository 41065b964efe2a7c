// The settings loader on arbitrary file bytes: whatever a hand-edited or
// damaged TAVO.CNF holds, loading gives 33 slots without line ends, and the
// next save writes a whole 34-line file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/settings.h"
#include "settings_bytes.h"

using namespace tavo;
using namespace tavo::fuzz;

namespace {

void CheckSlots(const SettingsTable& table, bool trimmed) {
    for (const auto& s : table.Slots) {
        Check(s.find_first_of("\r\n") == std::string::npos, "a slot holds a line end");
        if (trimmed && !s.empty()) Check(s.front() != ' ' && s.back() != ' ', "a loaded slot keeps outer blanks");
    }
}

void CheckDefaults(const SettingsTable& table) {
    for (int n = 1; n <= kSlots; ++n) Check(table[n] == DefaultText(n), "a slot is not its default");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    SetUpWorkDir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // In memory. A table that the parse does not take stays as it was.
    SettingsTable parsed;
    parsed[1] = "untouched";
    const bool matches = ParseSettings(bytes, parsed, kVersionTag);
    // The version line is the tag, after a byte-order mark an editor may
    // put before it and with the blanks it may leave after it.
    const std::size_t mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::size_t end = mark + kVersionTag.size();
    while (end < bytes.size() && bytes[end] == ' ') ++end;
    Check(matches == (bytes.compare(mark, kVersionTag.size(), kVersionTag) == 0 &&
                      (end == bytes.size() || bytes[end] == '\r' || bytes[end] == '\n')),
          "the version line was judged wrongly");
    if (!matches) Check(parsed[1] == "untouched", "a file of another version changed the table");
    CheckSlots(parsed, matches);

    std::string formatted;
    FormatSettings(parsed, kVersionTag, formatted);
    CheckSettingsFile(formatted);
    if (matches) {
        // What was loaded is saved and loaded back unchanged.
        SettingsTable again;
        const bool againMatches = ParseSettings(formatted, again, kVersionTag);
        Check(againMatches && again.Slots == parsed.Slots, "a save and load changed the table");
    }

    // Through the file, as the menu does it.
    EnterWorkDir();
    WriteWhole(kSettingsFile.c_str(), bytes);
    SettingsTable loaded;
    LoadOutcome outcome = static_cast<LoadOutcome>(-1);  // not yet written
    outcome = LoadSettings(loaded, kVersionTag).Outcome;
    std::string onDisk;
    bool there = false;
    if (matches) {
        Check(outcome == LoadedFromFile, "a file of this version was not loaded");
        Check(loaded.Slots == parsed.Slots, "the file loads otherwise than its bytes parse");
        ReadWhole(kSettingsFile.c_str(), onDisk, there);
        Check(there && onDisk == bytes, "loading changed the file");
    } else {
        Check(outcome == LoadedDefaults, "a file of another version did not give the defaults");
        CheckDefaults(loaded);
        ReadWhole(kSettingsFile.c_str(), onDisk, there);
        Check(!there, "a file of another version was not deleted");
    }

    bool saved = false;
    saved = SaveSettings(loaded, kVersionTag).Saved;
    Check(saved, "the save failed in a writable directory");
    ReadWhole(kSettingsFile.c_str(), onDisk, there);
    Check(there, "the save left no file");
    CheckSettingsFile(onDisk);
    FormatSettings(loaded, kVersionTag, formatted);
    Check(onDisk == formatted, "the file does not hold the table");
    bool left = true;
    TemporaryLeft(left);
    Check(!left, "the save left its temporary file");
    LeaveWorkDir();
    return 0;
}
