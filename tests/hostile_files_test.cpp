// Hostile and huge settings files: every byte a hand-edited file may hold
// goes through the program unchanged, and a huge line loads in linear time.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "harness.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace tavo::test {
namespace {

std::string FileOf(const SettingsTable& table) {
    std::string bytes;
    FormatSettings(table, kVersionTag, bytes);
    return bytes;
}

bool ScreensShowed(const Script& script, const std::string& text) {
    for (const Frame& f : script.frames)
        for (int row = 1; row <= kRows; ++row)
            if (RowText(f, row).find(text) != std::string::npos) return true;
    return false;
}

double CpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Every byte that a hand-edited file may hold, blanks at the ends aside:
// escape sequences, BEL, NUL, and all of 128..255.
std::string HostileValue(int n) {
    std::string v = "\x1b[" + std::to_string(n) + "m\x1b]0;owned\x07";
    v += '\0';
    v += "\x1b[2J\x9b"
         "31m";
    for (int c = 128; c < 256; ++c) v += static_cast<char>(c);
    for (int c = 1; c < 32; ++c)
        if (c != '\r' && c != '\n') v += static_cast<char>(c);
    v += '\x7f';
    return v;
}

using HostileFiles = InTempDir;

TEST_F(HostileFiles, ControlAndHighBytesLoadWholeShowAsCellsAndSaveUnchanged) {
    SettingsTable hostile;
    for (int n = 1; n <= kSlots; ++n) hostile[n] = HostileValue(n);
    const std::string bytes = FileOf(hostile);
    WriteFile(kSettingsFile, bytes);

    SettingsTable loaded;
    LoadOutcome outcome = static_cast<LoadOutcome>(-1);  // not yet written
    outcome = LoadSettings(loaded, kVersionTag).Outcome;
    ASSERT_EQ(outcome, LoadedFromFile);
    for (int n = 1; n <= kSlots; ++n) EXPECT_TRUE(loaded[n] == hostile[n]) << "slot " << n;

    // Through the whole program the table goes back to the file byte for
    // byte, on Esc and on the way out.
    ProgramRun plain;
    RunMainMenu(plain, KeyList{kEsc} + Keys("Q"));
    EXPECT_EQ(plain.end, RunEnd::HandedOver);
    EXPECT_TRUE(ReadFile(kSettingsFile) == bytes) << "the file changed on its way through the program";

    // A screen that shows the values puts their bytes in the cells as they
    // are (the terminal turns each into its glyph).
    ProgramRun shown;
    RunMainMenu(shown, Keys("C") + kF10 + Keys("Q"));
    EXPECT_EQ(shown.end, RunEnd::HandedOver);
    for (int n = 1; n <= 11; ++n)
        EXPECT_TRUE(ScreensShowed(shown.script, hostile[n].substr(0, 11))) << "category " << n;
}

TEST_F(HostileFiles, ASixtyMegabyteLineLoadsInLinearTimeAndIsKeptWhole) {
    auto fileWithLine = [](std::size_t length, std::string& bytes) {
        bytes = kVersionTag + "\r\n  " + std::string(length, 'x') + "y  \r\n";
        for (int n = 2; n <= kSlots; ++n) bytes += DefaultText(n) + "\r\n";
    };
    auto loadCpu = [](double& seconds, SettingsTable& table) {
        LoadOutcome outcome = static_cast<LoadOutcome>(-1);  // not yet written
        const double t0 = CpuSeconds();
        outcome = LoadSettings(table, kVersionTag).Outcome;
        seconds = CpuSeconds() - t0;
        EXPECT_EQ(outcome, LoadedFromFile);
    };

    std::string bytes;
    SettingsTable table;
    fileWithLine(6'000'000, bytes);
    WriteFile(kSettingsFile, bytes);
    double small = 1e9;
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        loadCpu(s, table);
        small = std::min(small, s);
    }
    fileWithLine(60'000'000, bytes);
    WriteFile(kSettingsFile, bytes);
    double large = 0;
    loadCpu(large, table);
    ASSERT_EQ(table[1].size(), 60'000'001u);
    EXPECT_EQ(table[1].find_first_not_of('x'), 60'000'000u);
    // Ten times the bytes; a quadratic load would take a hundred times as
    // long. The bound is loose so that a busy machine does not fail it.
    EXPECT_LT(large, 40 * small + 0.5) << "6 MB: " << small << " s, 60 MB: " << large << " s";
    std::printf("[ figures  ] load CPU time 6 MB %.3f s, 60 MB %.3f s\n", small, large);

    // The whole program shows the menu over it and saves the value whole.
    ProgramRun run;
    run.script.recordFrames = false;
    RunMainMenu(run, KeyList{kF1} + Keys("Q"));
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    const std::string saved = ReadFile(kSettingsFile);
    EXPECT_EQ(saved.size(), bytes.size() - 4);  // the outer blanks go on load
    EXPECT_EQ(saved.compare(0, 19, kVersionTag + "\r\n"), 0);
    EXPECT_EQ(saved.find_first_not_of('x', 19), 19u + 60'000'000u);
}

}  // namespace
}  // namespace tavo::test
