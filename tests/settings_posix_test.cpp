// The settings file where the system has modes and FIFOs.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "in_child.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

// These tests work on real files in a temporary directory. outcome starts as LoadedDefaults, which
// no test here expects, so a check cannot pass unless Load has run.
class SettingsFilePosix : public InTempDir {
  protected:
    SettingsTable table;
    std::int16_t status = 0;
    LoadOutcome outcome = LoadedDefaults;
    void Load() {
        const LoadResult loaded = LoadSettings(table, kVersionTag);
        status = loaded.ProbeStatus;
        outcome = loaded.Outcome;
    }
    void Save(bool expectSaved = true) {
        bool saved = false;
        saved = SaveSettings(table, kVersionTag).Saved;
        EXPECT_EQ(saved, expectSaved);
    }
};

TEST_F(SettingsFilePosix, SaveKeepsTheModeOfTheFileItReplaces) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    // Set by chmod, since the umask cuts the mode of a new file. 0640 differs from the usual 0644,
    // so a replacement that kept its own mode would show.
    ASSERT_EQ(::chmod("TAVO.CNF", 0640), 0);
    ApplyDefaults(table);
    Save();
    struct stat st {};
    ASSERT_EQ(::stat("TAVO.CNF", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsFilePosix, AFifoUnderTheNameIsUnreadableAndNeverReplaced) {
    ASSERT_EQ(::mkfifo("TAVO.CNF", 0644), 0);  // must not block
    // Nobody has the FIFO open for writing, so a plain blocking open for reading would hang here.
    Load();
    EXPECT_EQ(outcome, LoadedUnreadable);
    Save(false);
    struct stat st {};
    ASSERT_EQ(::lstat("TAVO.CNF", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SettingsFilePosix, AChainOfOwnLinksIsFollowedToItsEndAndALoopIsRefused) {
    // Ten links of the user's own, the last to a file in a directory
    // reached through a link as well; and two links that lead to each other.
    ASSERT_EQ(::mkdir("deep", 0755), 0);
    ASSERT_EQ(::symlink("deep", "via"), 0);
    WriteFile("deep/end", DefaultFileBytes());
    ASSERT_EQ(::symlink("via/end", "hop9"), 0);
    // Links hop8 down to hop0, each to the next number: TAVO.CNF leads through hop0 to hop9, then
    // by via/end to deep/end.
    for (int n = 8; n >= 0; --n)
        ASSERT_EQ(::symlink(("hop" + std::to_string(n + 1)).c_str(), ("hop" + std::to_string(n)).c_str()), 0);
    ASSERT_EQ(::symlink("hop0", "TAVO.CNF"), 0);
    Load();
    EXPECT_EQ(outcome, LoadedFromFile);
    table[TaxRate] = ".07";
    Save();
    SettingsTable saved;
    // Read by its real path: had the save put a file in place of one of the links, deep/end would
    // still hold the defaults.
    EXPECT_TRUE(ParseSettings(ReadFile("deep/end"), saved, kVersionTag));
    EXPECT_EQ(saved[TaxRate], ".07");
    EXPECT_TRUE(Temporaries(".").empty());
    EXPECT_TRUE(Temporaries("deep").empty());

    ASSERT_EQ(::unlink("TAVO.CNF"), 0);
    ASSERT_EQ(::symlink("loop-b", "loop-a"), 0);
    ASSERT_EQ(::symlink("loop-a", "loop-b"), 0);
    ASSERT_EQ(::symlink("loop-a", "TAVO.CNF"), 0);
    Load();
    EXPECT_EQ(outcome, LoadedUnreadable);
    Save(false);
    EXPECT_FALSE(FileThere("loop-a.lock"));
}

// A lock file as a running save holds it, or as a killed one left it.
class LockFile {
  public:
    // O_EXCL makes the open fail on a lock file that is already there, so a test must unlink the
    // old one before it builds another.
    explicit LockFile(bool locked) : fd_(::open("TAVO.CNF.lock", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {
        // Zeroed, the range starts at 0 with length 0, which means the whole file, and l_pid is 0
        // as F_OFD_SETLK requires.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        if (locked) {
            // This lock belongs to the open file description, not to the process, so it also holds
            // off a save in the same process that opens the file anew.
            EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &fl), 0);
        }
    }
    // Closing drops the lock but leaves the file on disk.
    ~LockFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

  private:
    int fd_;
};

TEST_F(SettingsFilePosix, ASaveWaitsForAnotherSavesLockOnlyItsLimitAndTellsOnceThatItWaits) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ApplyDefaults(table);
    table[TaxRate] = ".07";
    int began = 0;
    SaveWait wait;
    wait.Limit = std::chrono::milliseconds(60);
    wait.Began = [&began] { ++began; };
    bool saved = true;
    std::string reason;
    {
        const LockFile running(true);
        {
            const SaveOutcome save = SaveSettings(table, kVersionTag, wait);
            saved = save.Saved;
            reason = save.Reason;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(reason, "another save of it did not finish");
        // One call for the whole wait of 60 ms, not one for each try.
        EXPECT_EQ(began, 1);
        EXPECT_TRUE(ReadFile("TAVO.CNF") == DefaultFileBytes());
    }
    // A killed save's lock file, held by no one, holds up nothing.
    ::unlink("TAVO.CNF.lock");
    began = 0;
    {
        // The file exists but carries no lock, so the save goes ahead without waiting and clears
        // the old lock file away.
        const LockFile left(false);
        {
            const SaveOutcome save = SaveSettings(table, kVersionTag, wait);
            saved = save.Saved;
            reason = save.Reason;
        }
    }
    EXPECT_TRUE(saved) << reason;
    EXPECT_EQ(began, 0);
    EXPECT_FALSE(FileThere("TAVO.CNF.lock"));
    EXPECT_TRUE(Temporaries(".").empty());
}

TEST_F(SettingsFilePosix, ADirectoryThatRefusesNewFilesIsLockedOnTheFileItself) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chmod("TAVO.CNF", 0666), 0);
    // Root makes files in any directory: the save is made by another user.
    if (::geteuid() == 0) {
        // The child changes the directory's mode later, which takes its owner or root.
        ASSERT_EQ(::chown(".", 65534, 65534), 0);
    }
    // Root once given up cannot be regained, so that happens in a child process.
    InChild(30, [&] {
        if (::geteuid() == 0) {
            // The user id goes last: after setuid the process may no longer change its groups.
            ASSERT_EQ(::setgroups(0, nullptr), 0);
            ASSERT_EQ(::setgid(65534), 0);
            ASSERT_EQ(::setuid(65534), 0);
        }
        ApplyDefaults(table);
        table[TaxRate] = ".07";
        // Another save of the same file, under way.
        const int other = ::open("TAVO.CNF", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &fl), 0);
        // Now no lock file can be made, so the save must lock TAVO.CNF itself and meets the lock
        // taken above.
        ASSERT_EQ(::chmod(".", 0555), 0);
        SaveWait wait;
        wait.Limit = std::chrono::milliseconds(40);
        bool saved = true;
        std::string reason;
        {
            const SaveOutcome save = SaveSettings(table, kVersionTag, wait);
            saved = save.Saved;
            reason = save.Reason;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(reason, "another save of it did not finish");
        ::close(other);
        {
            // The lock went with the close. The directory still refuses new files, so this save
            // has to write into the existing one.
            const SaveOutcome save = SaveSettings(table, kVersionTag, wait);
            saved = save.Saved;
            reason = save.Reason;
        }
        EXPECT_TRUE(saved) << reason;
        ::chmod(".", 0755);
    });
}

}  // namespace
}  // namespace tavo::test
