// The settings file under faults: a save killed at any moment, a full disk,
// a directory that may not be written, hostile and huge files, and names
// that are not plain files. Risky cases run in a forked child, so a hang
// is cut short and a dropped privilege or a file-size limit stays there.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "harness.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace tavo::test {
namespace {

// Drops root to nobody, as a user who may not write the directory would be.
void DropToNobody() {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::setgroups(0, nullptr), 0);
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
}

std::string FileOf(const SettingsTable& table) {
    std::string bytes;
    FormatSettings(table, kVersionTag, bytes);
    return bytes;
}

void LongTable(SettingsTable& table, std::size_t length) {
    ApplyDefaults(table);
    for (int n = 1; n <= kSlots; ++n) table[n] = std::string(length, static_cast<char>('A' + n % 26));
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

using SaveFaults = InTempDir;

TEST_F(SaveFaults, KilledAtRandomMomentsLeavesTheOldFileOrTheNewOneWhole) {
    // Two tables whose files differ in every byte and in size: the long one
    // takes a while to write and flush, so many kills land inside a save.
    SettingsTable small;
    ApplyDefaults(small);
    SettingsTable large;
    LongTable(large, 20000);
    const std::string smallBytes = FileOf(small);
    const std::string largeBytes = FileOf(large);
    bool saved = false;
    SaveSettings(small, kVersionTag, saved);
    ASSERT_TRUE(saved);

    // Kill delays spread over a few rounds of saving, from the fork on.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        SaveSettings(large, kVersionTag, saved);
        SaveSettings(small, kVersionTag, saved);
    }
    const auto round = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) / 3;
    std::mt19937 rng(20241222);
    std::uniform_int_distribution<long> delay(0, 3 * round.count() + 200);

    int kills = 0;
    int changes = 0;
    std::string last = smallBytes;
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (kills < 300 && std::chrono::steady_clock::now() < stop) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (bool b = false;; b = !b) SaveSettings(b ? small : large, kVersionTag, saved);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++kills;
        const std::string now = ReadFile(kSettingsFile);
        ASSERT_TRUE(now == smallBytes || now == largeBytes)
            << "after kill " << kills << " TAVO.CNF holds " << now.size() << " bytes that are neither file";
        if (now != last) ++changes;
        last = now;
    }
    EXPECT_GE(kills, 100);
    // The children did get to save between the kills, so the kills met
    // saves under way (how many depends on the machine's load).
    EXPECT_GE(changes, 5) << kills << " kills";
    std::printf("[ figures  ] %d kills, TAVO.CNF replaced %d times between them\n", kills, changes);

    // A temporary file left by a kill is simply reused.
    SaveSettings(small, kVersionTag, saved);
    EXPECT_TRUE(saved);
    EXPECT_EQ(ReadFile(kSettingsFile), smallBytes);
    EXPECT_FALSE(FileThere("TAVO.CNF.new"));
}

TEST_F(SaveFaults, FullDiskFailsTheSaveAndKeepsTheOldFile) {
    WriteFile(kSettingsFile, DefaultFileBytes());
    InChild(30, [] {
        // The program ignores SIGXFSZ, so a write past the limit fails
        // with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = 4096;
        const rlimit rl{limit, limit};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &rl), 0);

        SettingsTable large;
        LongTable(large, 200);
        bool saved = true;
        SaveSettings(large, kVersionTag, saved);
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadFile(kSettingsFile), DefaultFileBytes());
        EXPECT_FALSE(FileThere("TAVO.CNF.new"));
    });
}

TEST_F(SaveFaults, FullDiskInAWholeRunShowsTheFailureAndKeepsTheEdits) {
    // A file already as long as the limit: the menu loads it, and saving
    // it again cannot get past the first block.
    SettingsTable large;
    LongTable(large, 200);
    const std::string old = FileOf(large);
    WriteFile(kSettingsFile, old);
    InChild(60, [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{4096, 4096};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &rl), 0);
        ProgramRun run;
        RunMainMenu(run, KeyList{kEsc, kEnter} + Keys("Q") + kEnter);
        EXPECT_EQ(run.end, RunEnd::HandedOver);
        EXPECT_TRUE(ScreensShowed(run.script, kMsgNotSaved));
        EXPECT_EQ(ReadFile(kSettingsFile), old);
        EXPECT_FALSE(FileThere("TAVO.CNF.new"));
    });
}

TEST_F(SaveFaults, ReadOnlyDirectoryFailsTheSaveAndKeepsTheOldFile) {
    WriteFile(kSettingsFile, DefaultFileBytes());
    ASSERT_EQ(::chmod(kSettingsFile.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(".", 0555), 0);  // readable and searchable by all, writable by none
    InChild(60, [] {
        DropToNobody();
        SettingsTable table;
        LongTable(table, 10);
        bool saved = true;
        SaveSettings(table, kVersionTag, saved);
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadFile(kSettingsFile), DefaultFileBytes());

        ProgramRun run;
        RunMainMenu(run, KeyList{kEsc, kEnter} + Keys("Q") + kEnter);
        EXPECT_EQ(run.end, RunEnd::HandedOver);
        EXPECT_TRUE(ScreensShowed(run.script, kMsgNotSaved));
        EXPECT_EQ(ReadFile(kSettingsFile), DefaultFileBytes());
        EXPECT_FALSE(FileThere("TAVO.CNF.new"));
    });
    ASSERT_EQ(::chmod(".", 0700), 0);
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
    std::int16_t status = 0;
    LoadOutcome outcome = static_cast<LoadOutcome>(-1);  // not yet written
    LoadSettings(loaded, kVersionTag, status, outcome);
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

TEST_F(HostileFiles, AHundredMegabyteLineLoadsInLinearTimeAndIsKeptWhole) {
    auto fileWithLine = [](std::size_t length, std::string& bytes) {
        bytes = kVersionTag + "\r\n  " + std::string(length, 'x') + "y  \r\n";
        for (int n = 2; n <= kSlots; ++n) bytes += DefaultText(n) + "\r\n";
    };
    auto loadCpu = [](double& seconds, SettingsTable& table) {
        std::int16_t status = 0;
        LoadOutcome outcome = static_cast<LoadOutcome>(-1);  // not yet written
        const double t0 = CpuSeconds();
        LoadSettings(table, kVersionTag, status, outcome);
        seconds = CpuSeconds() - t0;
        EXPECT_EQ(outcome, LoadedFromFile);
    };

    std::string bytes;
    SettingsTable table;
    fileWithLine(10'000'000, bytes);
    WriteFile(kSettingsFile, bytes);
    double small = 1e9;
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        loadCpu(s, table);
        small = std::min(small, s);
    }
    fileWithLine(100'000'000, bytes);
    WriteFile(kSettingsFile, bytes);
    double large = 0;
    loadCpu(large, table);
    ASSERT_EQ(table[1].size(), 100'000'001u);
    EXPECT_EQ(table[1].find_first_not_of('x'), 100'000'000u);
    // Ten times the bytes; a quadratic load would take a hundred times as
    // long. The bound is loose so that a busy machine does not fail it.
    EXPECT_LT(large, 40 * small + 0.5) << "10 MB: " << small << " s, 100 MB: " << large << " s";
    std::printf("[ figures  ] load CPU time 10 MB %.3f s, 100 MB %.3f s\n", small, large);

    // The whole program shows the menu over it and saves the value whole.
    ProgramRun run;
    run.script.recordFrames = false;
    RunMainMenu(run, KeyList{kF1} + Keys("Q"));
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    const std::string saved = ReadFile(kSettingsFile);
    EXPECT_EQ(saved.size(), bytes.size() - 4);  // the outer blanks go on load
    EXPECT_EQ(saved.compare(0, 19, kVersionTag + "\r\n"), 0);
    EXPECT_EQ(saved.find_first_not_of('x', 19), 19u + 100'000'000u);
}

// A directory or a FIFO under the settings file's name: the program neither
// hangs on it nor replaces it; it says once that the file cannot be read,
// says the saves fail, and hands over as usual.
struct NotAFile {
    const char* name;
    void (*make)();
    bool (*stillThere)();
};
const NotAFile kNotFiles[] = {
    {"directory",
     [] {
         ASSERT_EQ(::mkdir("TAVO.CNF", 0755), 0);
         WriteFile("TAVO.CNF/inside", "kept");
     },
     [] {
         struct stat st {};
         return ::lstat("TAVO.CNF", &st) == 0 && S_ISDIR(st.st_mode) && ReadFile("TAVO.CNF/inside") == "kept";
     }},
    {"fifo", [] { ASSERT_EQ(::mkfifo("TAVO.CNF", 0644), 0); },
     [] {
         struct stat st {};
         return ::lstat("TAVO.CNF", &st) == 0 && S_ISFIFO(st.st_mode);
     }},
};

TEST_F(HostileFiles, ADirectoryOrAFifoNamedLikeTheFileIsNeitherHungOnNorReplaced) {
    for (const NotAFile& c : kNotFiles) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(kSettingsFile);
        c.make();
        InChild(30, [&] {
            ProgramRun run;
            // The unreadable-file message, then Esc with its failed save and
            // message, then Q with its own; spare Enters beep at the menu.
            RunMainMenu(run, KeyList{kEnter, kEsc, kEnter} + Keys("Q") + KeyList{kEnter, kEnter, kEnter});
            EXPECT_EQ(run.end, RunEnd::HandedOver);
            EXPECT_TRUE(ScreensShowed(run.script, kMsgUnreadable));
            EXPECT_TRUE(ScreensShowed(run.script, kMsgNotSaved));
            ASSERT_EQ(run.script.started.size(), 1u);
            EXPECT_EQ(run.script.started[0], "TAVO.EXE");
        });
        EXPECT_TRUE(c.stillThere());
        EXPECT_FALSE(FileThere("TAVO.CNF.new"));
    }
}

}  // namespace
}  // namespace tavo::test
