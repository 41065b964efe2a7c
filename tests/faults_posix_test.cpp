// The settings file under faults: a save killed at any moment, a full disk,
// a directory that may not be written, names that are not plain files, links
// and owners. Risky cases run in a forked child, so a hang
// is cut short and a dropped privilege or a file-size limit stays there.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/files.h"
#include "harness.h"
#include "in_child.h"
#include "settings/names.h"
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
    saved = SaveSettings(small, kVersionTag).Saved;
    ASSERT_TRUE(saved);

    // Each kill comes a few of the child's saves in (counted from the saves
    // it reports, not from the clock: on a loaded machine a child may wait
    // longer than a round to run at all), at a random moment of the next.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        saved = SaveSettings(large, kVersionTag).Saved;
        saved = SaveSettings(small, kVersionTag).Saved;
    }
    const auto round = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) / 3;
    std::mt19937 rng(20241222);
    std::uniform_int_distribution<long> delay(0, round.count() + 200);
    std::uniform_int_distribution<int> savesIn(0, 2);

    int kills = 0;
    int changes = 0;
    int leftovers = 0;
    std::string last = smallBytes;
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (kills < 300 && std::chrono::steady_clock::now() < stop) {
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(reports[0]);
            for (bool b = false;; b = !b) {
                saved = SaveSettings(b ? small : large, kVersionTag).Saved;
                if (::write(reports[1], "s", 1) != 1) ::_exit(1);
            }
        }
        ::close(reports[1]);
        bool reported = true;
        for (int n = savesIn(rng); n > 0 && reported; --n) {
            char s = 0;
            reported = ::read(reports[0], &s, 1) == 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Open until the kill, so the child's next report is no SIGPIPE.
        ::close(reports[0]);
        ASSERT_TRUE(reported) << "the child stopped saving";
        ++kills;
        const std::string now = ReadFile(kSettingsFile);
        ASSERT_TRUE(now == smallBytes || now == largeBytes)
            << "after kill " << kills << " TAVO.CNF holds " << now.size() << " bytes that are neither file";
        if (now != last) ++changes;
        last = now;
        // A killed save leaves its temporary file. Removed at once, its
        // unwritten data never reaches the disk, so the next saves' flushes
        // do not wait for it.
        for (const std::string& name : Temporaries(".")) {
            std::filesystem::remove(name);
            ++leftovers;
        }
    }
    // Enough kills to have met saves at every step; on a machine loaded
    // with slow flushes each round takes longer, so the floor is modest.
    EXPECT_GE(kills, 30);
    // The children did get to save between the kills, so the kills met
    // saves under way (how many depends on the machine's load).
    EXPECT_GE(changes, 5) << kills << " kills";
    std::printf("[ figures  ] %d kills, TAVO.CNF replaced %d times between them, %d temporary files left by them\n",
                kills, changes, leftovers);

    saved = SaveSettings(small, kVersionTag).Saved;
    EXPECT_TRUE(saved);
    EXPECT_EQ(ReadFile(kSettingsFile), smallBytes);
    EXPECT_TRUE(Temporaries(".").empty());
}

TEST_F(SaveFaults, FullDiskFailsTheSaveAndKeepsTheOldFile) {
    WriteFile(kSettingsFile, DefaultFileBytes());
    InChild(30, [] {
        ASSERT_NO_FATAL_FAILURE(FullDiskAt(4096));

        SettingsTable large;
        LongTable(large, 200);
        bool saved = true;
        saved = SaveSettings(large, kVersionTag).Saved;
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadFile(kSettingsFile), DefaultFileBytes());
        EXPECT_TRUE(Temporaries(".").empty());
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
        ASSERT_NO_FATAL_FAILURE(FullDiskAt(4096));
        ProgramRun run;
        RunMainMenu(run, KeyList{kEsc, kEnter} + Keys("Q") + kEnter);
        EXPECT_EQ(run.end, RunEnd::HandedOver);
        EXPECT_TRUE(ScreensShowed(run.script, kMsgNotSaved));
        EXPECT_EQ(ReadFile(kSettingsFile), old);
        EXPECT_TRUE(Temporaries(".").empty());
    });
}

TEST_F(SaveFaults, WhileASaveWaitsForAnotherTheSavingNoticeSaysSo) {
    WriteFile(kSettingsFile, DefaultFileBytes());
    // Another save of the file that does not end while this run saves.
    const LinkWalk file = WalkToEnd(kSettingsFile);
    SaveLock other;
    ASSERT_EQ(TryLockSaves(file.Dir, file.Name, other), LockTry::Taken);
    ProgramRun run;
    run.app.SaveWaitLimit = std::chrono::milliseconds(30);
    std::vector<Frame> presented;
    run.script.hooks.present = [&presented](const Console& con) { presented.push_back(TakeFrame(con)); };
    // Esc saves from the menu, Q on the way out: both wait, both fail.
    RunMainMenu(run, KeyList{kEsc, kEnter} + Keys("Q") + kEnter);
    ReleaseSaveLock(other);
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    int waits = 0;
    for (const Frame& f : presented) {
        if (RowText(f, 13).find(kSaveWaiting) != std::string::npos) {
            ++waits;
            EXPECT_NE(RowText(f, 12).find("SAVING ALL SETTINGS TO 'TAVO.CNF'"), std::string::npos) << Dump(f);
        }
    }
    EXPECT_GE(waits, 2);  // the menu's save and the one on the way out
    EXPECT_TRUE(ScreensShowed(run.script, kMsgNotSaved));
    EXPECT_EQ(ReadFile(kSettingsFile), DefaultFileBytes());

    // With no other save under way nothing waits.
    ProgramRun free;
    free.app.SaveWaitLimit = std::chrono::milliseconds(30);
    RunMainMenu(free, KeyList{kEsc} + Keys("Q"));
    EXPECT_EQ(free.end, RunEnd::HandedOver);
    EXPECT_FALSE(ScreensShowed(free.script, kSaveWaiting));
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
        saved = SaveSettings(table, kVersionTag).Saved;
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadFile(kSettingsFile), DefaultFileBytes());

        ProgramRun run;
        RunMainMenu(run, KeyList{kEsc, kEnter} + Keys("Q") + kEnter);
        EXPECT_EQ(run.end, RunEnd::HandedOver);
        EXPECT_TRUE(ScreensShowed(run.script, kMsgNotSaved));
        EXPECT_EQ(ReadFile(kSettingsFile), DefaultFileBytes());
        EXPECT_TRUE(Temporaries(".").empty());
    });
    ASSERT_EQ(::chmod(".", 0700), 0);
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

using NotPlainFiles = InTempDir;

TEST_F(NotPlainFiles, ADirectoryOrAFifoNamedLikeTheFileIsNeitherHungOnNorReplaced) {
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
        EXPECT_TRUE(Temporaries(".").empty());
    }
}

// The settings file where it meets the rest of the file system: whatever
// lies at the old temporary name, a second program saving in the same
// directory, links, owners, and files too big to load.
using FileEdges = InTempDir;

// A settings file whose first category has outer blanks, so that a save
// (which writes the trimmed text) tells itself apart from the file it replaced.
std::string PaddedFile() {
    std::string bytes = DefaultFileBytes();
    bytes.replace(bytes.find("Sale Cat #1"), 11, "  Shared  ");
    return bytes;
}
std::string SavedFile() {
    std::string bytes = DefaultFileBytes();
    bytes.replace(bytes.find("Sale Cat #1"), 11, "Shared");
    return bytes;
}

// Esc saves and reloads once, Q saves and hands over.
void SaveTwice(ProgramRun& run) { RunMainMenu(run, KeyList{kEsc} + Keys("Q") + KeyList{kEnter, kEnter}); }

ino_t InodeOf(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct Leftover {
    const char* name;
    void (*make)();
    bool (*untouched)();
};
const Leftover kLeftovers[] = {
    {"plain file", [] { WriteFile("TAVO.CNF.new", "half a file"); },
     [] { return ReadFile("TAVO.CNF.new") == "half a file"; }},
    {"fifo", [] { ASSERT_EQ(::mkfifo("TAVO.CNF.new", 0644), 0); },
     [] {
         struct stat st {};
         return ::lstat("TAVO.CNF.new", &st) == 0 && S_ISFIFO(st.st_mode);
     }},
    {"hard link to a file elsewhere",
     [] {
         ASSERT_EQ(::mkdir("elsewhere", 0755), 0);
         WriteFile("elsewhere/victim", "the victim's own");
         ASSERT_EQ(::link("elsewhere/victim", "TAVO.CNF.new"), 0);
     },
     [] {
         return ReadFile("elsewhere/victim") == "the victim's own" &&
                InodeOf("elsewhere/victim") == InodeOf("TAVO.CNF.new");
     }},
    // A file of two names is written in place, so both names keep it.
    {"hard link to TAVO.CNF itself", [] { ASSERT_EQ(::link("TAVO.CNF", "TAVO.CNF.new"), 0); },
     [] { return ReadFile("TAVO.CNF.new") == SavedFile() && InodeOf("TAVO.CNF.new") == InodeOf("TAVO.CNF"); }},
    {"symbolic link",
     [] {
         ASSERT_EQ(::mkdir("elsewhere", 0755), 0);
         ASSERT_EQ(::symlink("elsewhere/target", "TAVO.CNF.new"), 0);
     },
     [] {
         struct stat st {};
         return ::lstat("TAVO.CNF.new", &st) == 0 && S_ISLNK(st.st_mode) && !FileThere("elsewhere/target");
     }},
    {"directory", [] { ASSERT_EQ(::mkdir("TAVO.CNF.new", 0755), 0); },
     [] {
         struct stat st {};
         return ::lstat("TAVO.CNF.new", &st) == 0 && S_ISDIR(st.st_mode);
     }},
};

TEST_F(FileEdges, WhateverLiesAtTheOldTemporaryNameNeitherBlocksNorRedirectsASave) {
    for (const Leftover& c : kLeftovers) {
        SCOPED_TRACE(c.name);
        for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
        WriteFile(kSettingsFile, PaddedFile());
        c.make();
        InChild(20, [] {
            ProgramRun run;
            SaveTwice(run);
            EXPECT_EQ(run.end, RunEnd::HandedOver);
            EXPECT_FALSE(ScreensShowed(run.script, kMsgNotSaved));
        });
        EXPECT_EQ(ReadFile(kSettingsFile), SavedFile());
        EXPECT_TRUE(c.untouched());
        EXPECT_TRUE(Temporaries(".").empty());
    }
}

TEST_F(FileEdges, TwoProgramsSavingInOneDirectoryNeverLeaveAnythingButWholeFiles) {
    // Long slots make each save take a while, so the two overlap often.
    SettingsTable big;
    LongTable(big, 20000);
    const std::string bytes = FileOf(big);
    WriteFile(kSettingsFile, bytes);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int counts[2];
    ASSERT_EQ(::pipe(counts), 0);
    pid_t programs[2] = {};
    for (pid_t& pid : programs) {
        std::fflush(nullptr);
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each Esc saves what the pass loaded, then the next pass loads
            // the file again: a half file would come back as defaults.
            long saves = 0;
            while (std::chrono::steady_clock::now() < deadline) {
                ProgramRun run;
                run.script.recordFrames = false;
                RunMainMenu(run, KeyList(20, kEsc));
                saves += 20;
            }
            const bool sent = ::write(counts[1], &saves, sizeof saves) == sizeof saves;
            ::_exit(sent ? 0 : 1);
        }
    }
    ::close(counts[1]);
    long reloads = 0;
    long damaged = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadFile(kSettingsFile) != bytes) ++damaged;
        ++reloads;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    long saves = 0;
    for (pid_t pid : programs) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        long one = 0;
        if (::read(counts[0], &one, sizeof one) == sizeof one) {
            EXPECT_GT(one, 0);
            saves += one;
        }
    }
    ::close(counts[0]);
    EXPECT_EQ(damaged, 0) << "of " << reloads << " reloads";
    EXPECT_EQ(ReadFile(kSettingsFile), bytes);
    EXPECT_TRUE(Temporaries(".").empty());
    std::printf("[ figures  ] two programs: %ld saves, %ld reloads checked, damaged: %ld\n", saves, reloads, damaged);
}

TEST_F(FileEdges, ALinkIsFollowedForLoadAndSaveAndStaysALink) {
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    const std::string absolute = dir_ + "/shared/settings";
    struct Case {
        const char* name;
        std::string link;  // what TAVO.CNF points at
    };
    const Case cases[] = {{"relative", "shared/settings"}, {"absolute", absolute}, {"through another link", "hop"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(kSettingsFile.c_str());
        ::unlink("hop");
        WriteFile("shared/settings", PaddedFile());
        ASSERT_EQ(::chmod("shared/settings", 0640), 0);
        ASSERT_EQ(::symlink("shared/settings", "hop"), 0);
        ASSERT_EQ(::symlink(c.link.c_str(), kSettingsFile.c_str()), 0);
        // The old file, held open, has lost its name when the save put a
        // new file in its place rather than writing into it.
        const int old = ::open("shared/settings", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(old, 0);

        ProgramRun run;
        SaveTwice(run);
        EXPECT_EQ(run.end, RunEnd::HandedOver);
        EXPECT_FALSE(ScreensShowed(run.script, kMsgNotSaved));
        EXPECT_EQ(ReadFile("shared/settings"), SavedFile());
        struct stat held {};
        ASSERT_EQ(::fstat(old, &held), 0);
        ::close(old);
        EXPECT_EQ(held.st_nlink, 0u) << "the file was rewritten in place";
        struct stat st {};
        ASSERT_EQ(::stat("shared/settings", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        char text[4096] = {};
        ASSERT_GT(::readlink(kSettingsFile.c_str(), text, sizeof text - 1), 0) << "the link is gone";
        EXPECT_EQ(std::string(text), c.link);
        EXPECT_TRUE(Temporaries(".").empty());
        EXPECT_TRUE(Temporaries("shared").empty());
    }
}

TEST_F(FileEdges, TheRulesOfTheFileApplyToTheLinksTarget) {
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    ASSERT_EQ(::symlink("shared/settings", kSettingsFile.c_str()), 0);

    // A read-only target is not replaced; the link stays.
    WriteFile("shared/settings", PaddedFile());
    ASSERT_EQ(::chmod("shared/settings", 0444), 0);
    ProgramRun readOnly;
    RunMainMenu(readOnly, KeyList{kEsc, kEnter} + Keys("Q") + KeyList{kEnter, kEnter});
    EXPECT_EQ(readOnly.end, RunEnd::HandedOver);
    EXPECT_TRUE(ScreensShowed(readOnly.script, kMsgNotSaved));
    EXPECT_EQ(ReadFile("shared/settings"), PaddedFile());

    // A link to nothing: unreadable, and nothing is made at its end.
    ASSERT_EQ(::unlink("shared/settings"), 0);
    ProgramRun dangling;
    RunMainMenu(dangling, KeyList{kEnter, kEsc, kEnter} + Keys("Q") + KeyList{kEnter, kEnter});
    EXPECT_EQ(dangling.end, RunEnd::HandedOver);
    EXPECT_TRUE(ScreensShowed(dangling.script, kMsgUnreadable));
    EXPECT_TRUE(ScreensShowed(dangling.script, kMsgNotSaved));
    EXPECT_FALSE(FileThere("shared/settings"));
    EXPECT_TRUE(Temporaries("shared").empty());

    // A target of another version: the name in this directory is removed,
    // as a delete of it removes it, and the file it pointed at stays.
    WriteFile("shared/settings", "TAVO ORIGINAL 5.7\r\n");
    SettingsTable table;
    LoadOutcome outcome = static_cast<LoadOutcome>(-1);  // not yet written
    outcome = LoadSettings(table, kVersionTag).Outcome;
    EXPECT_EQ(outcome, LoadedDefaults);
    EXPECT_EQ(InodeOf(kSettingsFile), 0u);
    EXPECT_EQ(ReadFile("shared/settings"), "TAVO ORIGINAL 5.7\r\n");
}

TEST_F(FileEdges, RootSavingAUsersFileLeavesItTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may save another user's file";
    WriteFile(kSettingsFile, PaddedFile());
    ASSERT_EQ(::chown(kSettingsFile.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(kSettingsFile.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(".", 0755), 0);

    ProgramRun run;
    SaveTwice(run);
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    EXPECT_EQ(ReadFile(kSettingsFile), SavedFile());
    struct stat st {};
    ASSERT_EQ(::stat(kSettingsFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The user still reads it as theirs.
    InChild(30, [] {
        DropToNobody();
        SettingsTable table;
        LoadOutcome outcome = static_cast<LoadOutcome>(-1);  // not yet written
        outcome = LoadSettings(table, kVersionTag).Outcome;
        EXPECT_EQ(outcome, LoadedFromFile);
        EXPECT_EQ(table[1], "Shared");
    });
    ASSERT_EQ(::chmod(".", 0700), 0);
}

// The first bytes and the size of a file, without reading all of it.
void HeadAndSize(const std::string& name, std::string& head, off_t& size) {
    head.clear();
    size = -1;
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) head.assign(buf, static_cast<std::size_t>(n));
    struct stat st {};
    if (::fstat(fd, &st) == 0) size = st.st_size;
    ::close(fd);
}

TEST_F(FileEdges, AFileOverSixtyFourMebibytesIsUnreadableAndLeftAlone) {
    const off_t largest = off_t{64} << 20;
    const char* const firstLines[] = {"TAVO ORIGINAL 5.8\r\nA\r\n", "TAVO ORIGINAL 5.7\r\nA\r\n"};
    for (const char* first : firstLines) {
        SCOPED_TRACE(first);
        // Sparse: the size costs no disk.
        WriteFile(kSettingsFile, first);
        ASSERT_EQ(::truncate(kSettingsFile.c_str(), largest + 1), 0);
        InChild(60, [] {
            ProgramRun run;
            RunMainMenu(run, KeyList{kEnter, kEsc, kEnter} + Keys("Q") + KeyList{kEnter, kEnter, kEnter});
            EXPECT_EQ(run.end, RunEnd::HandedOver);
            EXPECT_TRUE(ScreensShowed(run.script, kMsgUnreadable));
            EXPECT_TRUE(ScreensShowed(run.script, kMsgNotSaved));
        });
        std::string head;
        off_t size = 0;
        HeadAndSize(kSettingsFile, head, size);
        EXPECT_EQ(size, largest + 1);
        EXPECT_EQ(head.substr(0, std::strlen(first)), first);
        EXPECT_TRUE(Temporaries(".").empty());
    }

    // The largest that is loaded still loads whole.
    WriteFile(kSettingsFile, "TAVO ORIGINAL 5.8\r\n");
    ASSERT_EQ(::truncate(kSettingsFile.c_str(), largest), 0);
    SettingsTable table;
    LoadOutcome outcome = static_cast<LoadOutcome>(-1);  // not yet written
    outcome = LoadSettings(table, kVersionTag).Outcome;
    EXPECT_EQ(outcome, LoadedFromFile);
    EXPECT_EQ(table[1].size(), static_cast<std::size_t>(largest) - 19);
}

// The resident memory now and its peak since the peak was last reset.
void Resident(long& nowKb, long& peakKb) {
    nowKb = peakKb = 0;
    FILE* status = std::fopen("/proc/self/status", "r");
    ASSERT_NE(status, nullptr);
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        std::sscanf(line, "VmRSS: %ld", &nowKb);
        std::sscanf(line, "VmHWM: %ld", &peakKb);
    }
    std::fclose(status);
}

// A save reads the file as it is now beside this run's table and keeps no
// second copy of a text it finds the same, also where the file's line has
// blanks after the text, which the loader drops: the save's peak stays far
// below the file's size.
TEST_F(FileEdges, ASaveKeepsNoSecondCopyOfLongValuesThatEndInBlanks) {
    const std::size_t length = std::size_t{256} << 10;  // 33 of them: over 8 MiB
    std::string bytes = kVersionTag + "\r\n";
    for (int n = 1; n <= kSlots; ++n) bytes += std::string(length, static_cast<char>('A' + n % 26)) + "  \r\n";
    WriteFile(kSettingsFile, bytes);
    InChild(60, [&] {
        SettingsTable table;
        ASSERT_EQ(LoadSettings(table, kVersionTag).Outcome, LoadedFromFile);
        table[1] = "CHANGED";
        // Writing 5 there sets the peak back to what is resident now.
        FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        if (clear == nullptr) GTEST_SKIP() << "/proc/self/clear_refs cannot be written here";
        std::fputs("5", clear);
        std::fclose(clear);
        long before = 0;
        long peak = 0;
        Resident(before, peak);
        ASSERT_TRUE(SaveSettings(table, kVersionTag).Saved);
        long after = 0;
        Resident(after, peak);
        EXPECT_LT(static_cast<std::size_t>(peak - before) * 1024, length * kSlots / 4)
            << "the save's peak rose by " << peak - before << " kB";
    });
    std::string head;
    off_t size = 0;
    HeadAndSize(kSettingsFile, head, size);
    EXPECT_EQ(head.substr(kVersionTag.size() + 2, 9), "CHANGED\r\n");
    EXPECT_EQ(size, static_cast<off_t>(kVersionTag.size() + 2 + 9 + (kSlots - 1) * (length + 2)));
}

TEST_F(FileEdges, AValueThatDoesNotFitInMemoryIsUnreadableAndKept) {
#ifdef TAVO_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator ends the process instead of failing an allocation";
#endif
    const std::size_t length = std::size_t{40} << 20;
    std::string bytes = kVersionTag + "\r\n" + std::string(length, 'x') + "\r\n";
    WriteFile(kSettingsFile, bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    InChild(60, [] {
        // Room for the program, not for the value.
        long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        ASSERT_NE(statm, nullptr);
        ASSERT_EQ(std::fscanf(statm, "%ld", &pages), 1);
        std::fclose(statm);
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (24u << 20);
        const rlimit rl{limit, limit};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &rl), 0);
        ProgramRun run;
        RunMainMenu(run, KeyList{kEnter, kEsc, kEnter} + Keys("Q") + KeyList{kEnter, kEnter, kEnter});
        EXPECT_EQ(run.end, RunEnd::HandedOver);
        EXPECT_TRUE(ScreensShowed(run.script, kMsgUnreadable));
        // The file could not be read, so it is not replaced by the defaults.
        EXPECT_TRUE(ScreensShowed(run.script, kMsgNotSaved));
    });
    std::string head;
    off_t size = 0;
    HeadAndSize(kSettingsFile, head, size);
    EXPECT_EQ(size, static_cast<off_t>(kVersionTag.size() + 4 + length));
    EXPECT_TRUE(Temporaries(".").empty());
}

// The in-place save, used here for a file of two names, under the faults
// a replace never meets: a disk without room for the file's growth, and a
// kill while the old bytes are being overwritten.
class InPlaceSaves : public InTempDir {
  protected:
    void TearDown() override {
        if (mounted_) ::umount2((dir_ + "/disk").c_str(), MNT_DETACH);
        InTempDir::TearDown();
    }

    // The program with a state directory of the test's own.
    std::string Program() const { return "XDG_STATE_HOME=" + dir_ + "/state " + std::string(TAVO_BINARY); }

    // A settings file whose first header line is first and whose other
    // header and footer lines hold length letters each.
    static std::string BigFile(std::size_t length, const std::string& first) {
        std::map<int, std::string> slots{{HeaderLine1, first}};
        for (int n = HeaderLine1 + 1; n <= FooterLine6; ++n)
            slots[n] = std::string(length, static_cast<char>('a' + n % 26));
        return FileWith(slots);
    }

    // The copies a save may have left in the state directory.
    std::vector<std::string> KeptCopies() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ + "/state", ec))
            if (e.is_regular_file()) names.push_back(e.path().string());
        return names;
    }

    bool mounted_ = false;
};

TEST_F(InPlaceSaves, AFullDiskRefusesTheSaveBeforeAByteOfTheFileChanges) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk";
    ASSERT_EQ(::mkdir("disk", 0755), 0);
    if (::mount("tmpfs", "disk", "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs mount here";
    mounted_ = true;
    // A file that ends where its last block does, so any growth needs
    // another block, which the disk does not have.
    std::map<int, std::string> slots{{SalesCategory1, "Old"}};
    for (int n = HeaderLine1; n <= FooterLine6; ++n) slots[n] = std::string(300, 'h');
    slots[HeaderLine1].append(8192 - FileWith(slots).size(), 'h');
    const std::string old = FileWith(slots);
    ASSERT_EQ(old.size(), 8192u);
    WriteFile("disk/TAVO.CNF", old);
    ASSERT_EQ(::link("disk/TAVO.CNF", "disk/second"), 0);
    std::string out;
    ASSERT_NE(Shell("dd if=/dev/zero of=disk/filler bs=4k 2>&1", out), 0) << "the disk did not fill";

    EXPECT_EQ(Shell(Program() + " -C disk --set SalesCategory1=Much-longer 2>&1", out), 1) << out;
    EXPECT_NE(out.find("No space left on device"), std::string::npos) << out;
    EXPECT_TRUE(ReadFile("disk/TAVO.CNF") == old);
    EXPECT_TRUE(KeptCopies().empty());
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("disk")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"TAVO.CNF", "filler", "second"}));

    // With room again the same save goes through, both names keeping it.
    std::filesystem::remove("disk/filler");
    ASSERT_EQ(Shell(Program() + " -C disk --set SalesCategory1=Much-longer 2>&1", out), 0) << out;
    SettingsTable table;
    EXPECT_TRUE(ParseSettings(ReadFile("disk/TAVO.CNF"), table, kVersionTag));
    EXPECT_EQ(table[SalesCategory1], "Much-longer");
    EXPECT_EQ(InodeOf("disk/TAVO.CNF"), InodeOf("disk/second"));
}

TEST_F(InPlaceSaves, KilledAtAnyMomentTheFileIsTheOldOrTheNewAfterTheNextRun) {
    struct Case {
        const char* name;
        std::size_t length;  // of each header and footer line
        int kills;
    };
    const Case cases[] = {
        {"within one write", 60, 150},
        {"with a copy kept while it is written", 300000, 200},
    };
    // Each save changes the first header line, so the file grows and
    // shrinks and every line after it shifts.
    const std::string firsts[2] = {"A", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("shop");
        std::filesystem::remove_all("state");
        ASSERT_EQ(::mkdir("shop", 0755), 0);
        const std::string files[2] = {BigFile(c.length, firsts[0]), BigFile(c.length, firsts[1])};
        WriteFile("shop/TAVO.CNF", files[0]);
        ASSERT_EQ(::link("shop/TAVO.CNF", "shop/second"), 0);
        const std::string program = std::string(TAVO_BINARY);
        const std::string state = "XDG_STATE_HOME=" + dir_ + "/state";
        // A save that runs to its end, killed after delay microseconds
        // unless it is negative; false when it did not start.
        const auto saveTo = [&](int to, long delay) {
            const std::string assignment = "HeaderLine1=" + firsts[to];
            const pid_t pid = ::fork();
            if (pid < 0) return false;
            if (pid == 0) {
                ::putenv(const_cast<char*>(state.c_str()));
                ::execl(program.c_str(), program.c_str(), "-C", "shop", "--set", assignment.c_str(),
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (delay >= 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
                ::kill(pid, SIGKILL);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            return true;
        };
        // One save's time, so the kills spread over whole saves.
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(saveTo((i + 1) % 2, -1));
        const auto save =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() / 4;
        ASSERT_EQ(ReadFile("shop/TAVO.CNF"), files[0]);
        std::string out;
        std::mt19937 rng(20270104);
        std::uniform_int_distribution<long> delay(0, save + save / 2);
        int mixed = 0;
        int restored = 0;
        int changed = 0;
        for (int k = 0; k < c.kills; ++k) {
            const int to = ReadFile("shop/TAVO.CNF").compare(0, files[0].size(), files[0]) == 0 ? 1 : 0;
            ASSERT_TRUE(saveTo(to, delay(rng)));
            // The next run puts back what a cut save left, and says so.
            ASSERT_EQ(Shell(Program() + " -C shop --get TaxRate 2>&1 >/dev/null", out), 0) << out;
            if (out.find("'TAVO.CNF' restored: its last save did not finish") != std::string::npos) ++restored;
            // Whatever lies past the last line, the loader never reads.
            const std::string now = ReadFile("shop/TAVO.CNF");
            const bool isOld = now.compare(0, files[1 - to].size(), files[1 - to]) == 0;
            const bool isNew = now.compare(0, files[to].size(), files[to]) == 0;
            if (!isOld && !isNew) ++mixed;
            if (isNew) ++changed;
            ASSERT_EQ(InodeOf("shop/TAVO.CNF"), InodeOf("shop/second"));
        }
        EXPECT_EQ(mixed, 0);
        // The kills met saves under way, some done and some not.
        EXPECT_GT(changed, 0);
        EXPECT_LT(changed, c.kills);
        EXPECT_TRUE(KeptCopies().empty());
        EXPECT_TRUE(Temporaries("shop").empty());
        std::printf("[ figures  ] %s: %d kills, %d mixed files, %d saves done, %d files restored by the next run\n",
                    c.name, c.kills, mixed, changed, restored);
    }
}

TEST_F(InPlaceSaves, TheScreensWriteBackTheCopyOfASaveKilledWhileItWroteAndSaySo) {
    // A big file, so a save keeps a copy and writes for a while.
    const std::string old = BigFile(1 << 20, "Old");
    WriteFile("TAVO.CNF", old);
    ASSERT_EQ(::link("TAVO.CNF", "second"), 0);
    const std::string state = dir_ + "/state";
    const std::string program = std::string(TAVO_BINARY);
    // Killed as soon as its copy is whole (the old file and a line before
    // it), the save is cut while it writes.
    const auto copied = [&] {
        for (const std::string& name : KeptCopies())
            if (std::filesystem::file_size(name) > old.size()) return true;
        return false;
    };
    bool cut = false;
    for (int attempt = 0; attempt < 20 && !cut; ++attempt) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            ::execl(program.c_str(), program.c_str(), "--set", attempt % 2 ? "HeaderLine1=New" : "HeaderLine1=Newer",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!copied() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        cut = copied();
        if (!cut) WriteFile("TAVO.CNF", old);  // the save ended first: start again
    }
    ASSERT_TRUE(cut) << "no save was killed while its copy was there";

    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ProgramRun run;
    RunMainMenu(run, KeyList{kEnter} + Keys("Q") + kEnter);
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    EXPECT_TRUE(ScreensShowed(run.script, kMsgRestored));
    EXPECT_TRUE(ReadFile("TAVO.CNF") == old);
    EXPECT_EQ(InodeOf("TAVO.CNF"), InodeOf("second"));
    EXPECT_TRUE(KeptCopies().empty());
}

}  // namespace
}  // namespace tavo::test
