// --load's reader on arbitrary input: whatever a backup holds, the reading
// does not depend on where the input is cut into pieces, a value it takes
// holds no line end, and --load writes TAVO.CNF only when the whole input is
// taken: then the file is whole, holds the values given, and lists back to
// an input that loads the same file again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/backup.h"
#include "cli/command_line.h"
#include "fuzz_support.h"
#include "settings/settings.h"
#include "settings_bytes.h"

using namespace tavo;
using namespace tavo::fuzz;

namespace {

void ReadInPieces(const std::string& bytes, std::size_t piece, BackupReader& reader) {
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        FeedBackup(reader, bytes.data() + at, bytes.size() - at < piece ? bytes.size() - at : piece);
    FinishBackup(reader);
}

bool SameReading(const BackupReader& a, const BackupReader& b) {
    if (a.Values.Slots != b.Values.Slots || a.LineOf != b.LineOf || a.Json != b.Json) return false;
    if (a.Refusals.size() != b.Refusals.size()) return false;
    for (std::size_t i = 0; i < a.Refusals.size(); ++i)
        if (a.Refusals[i].Line != b.Refusals[i].Line || a.Refusals[i].Words != b.Refusals[i].Words) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    SetUpWorkDir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Whole, byte by byte, and in pieces of a size the input chooses.
    BackupReader whole;
    ReadInPieces(bytes, bytes.size() + 1, whole);
    BackupReader single;
    ReadInPieces(bytes, 1, single);
    Check(SameReading(whole, single), "the reading depends on where the input is cut");
    if (size > 0) {
        BackupReader cut;
        ReadInPieces(bytes, 1 + data[0] % 61, cut);
        Check(SameReading(whole, cut), "the reading depends on where the input is cut");
    }
    bool taken = whole.Refusals.empty();
    for (int n = 1; n <= kSlots; ++n) {
        const std::string& value = whole.Values[n];
        Check(value.find_first_of("\r\n") == std::string::npos, "a value taken holds a line end");
        if (whole.LineOf[static_cast<std::size_t>(n)] == 0) Check(value.empty(), "a slot not given holds a value");
    }

    // Through the program, over a file that must stay as it was unless the
    // whole input is taken.
    EnterWorkDir();
    SettingsTable before;
    ApplyDefaults(before);
    before[TaxRate] = ".0725";
    std::string file;
    FormatSettings(before, kVersionTag, file);
    WriteWhole(kSettingsFile.c_str(), file);
    WriteWhole("in", bytes);
    App app;
    CommandResult result;
    RunCommandLine(app, {"--load", "in"}, result);
    std::string onDisk;
    bool there = false;
    ReadWhole(kSettingsFile.c_str(), onDisk, there);
    Check(there, "the settings file is gone");
    if (!taken) {
        Check(result.Status == CommandFailed, "a refused input did not fail");
        Check(onDisk == file, "a refused input changed the file");
        LeaveWorkDir();
        return 0;
    }
    Check(result.Status == CommandDone, "an input taken whole was not stored");
    CheckSettingsFile(onDisk);
    SettingsTable expected = before;
    bool outerBlanks = false;
    for (int n = 1; n <= kSlots; ++n) {
        if (whole.LineOf[static_cast<std::size_t>(n)] == 0) continue;
        expected[n] = whole.Values[n];
        const std::string& v = expected[n];
        if (!v.empty() && (v.front() == ' ' || v.back() == ' ')) outerBlanks = true;
    }
    FormatSettings(expected, kVersionTag, file);
    Check(onDisk == file, "the file does not hold the values given");
    bool left = true;
    TemporaryLeft(left);
    Check(!left, "the load left its temporary file");

    // The loader trims the ends of every line, so only a file without
    // outer blanks comes back byte for byte.
    if (!outerBlanks) {
        for (const bool json : {false, true}) {
            CommandResult listed;
            RunCommandLine(
                app, json ? std::vector<std::string>{"--list", "--json"} : std::vector<std::string>{"--list"}, listed);
            Check(listed.Status == CommandDone, "the stored file does not list");
            WriteWhole("backup", listed.Out);
            std::remove(kSettingsFile.c_str());
            CommandResult again;
            RunCommandLine(app, {"--load", "backup"}, again);
            Check(again.Status == CommandDone, "a listing does not load");
            std::string restored;
            ReadWhole(kSettingsFile.c_str(), restored, there);
            Check(there && restored == onDisk, "a listing loads another file");
        }
    }
    LeaveWorkDir();
    return 0;
}
