// The settings file where the system has modes and FIFOs.
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

class SettingsFilePosix : public InTempDir {
  protected:
    SettingsTable table;
    std::int16_t status = 0;
    LoadOutcome outcome = LoadedDefaults;
    void Load() { LoadSettings(table, kVersionTag, status, outcome); }
    void Save(bool expectSaved = true) {
        bool saved = false;
        SaveSettings(table, kVersionTag, saved);
        EXPECT_EQ(saved, expectSaved);
    }
};

TEST_F(SettingsFilePosix, SaveKeepsTheModeOfTheFileItReplaces) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chmod("TAVO.CNF", 0640), 0);
    ApplyDefaults(table);
    Save();
    struct stat st {};
    ASSERT_EQ(::stat("TAVO.CNF", &st), 0);
    // The mask drops the file type bits, so just the permission, set-id and sticky bits are
    // compared.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsFilePosix, AFifoUnderTheNameIsUnreadableAndNeverReplaced) {
    // Opening a FIFO for reading waits until a writer opens it, and none does here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo("TAVO.CNF", 0644), 0);  // must not block
    Load();
    EXPECT_EQ(outcome, LoadedUnreadable);
    Save(false);
    struct stat st {};
    // lstat looks at the name itself; a save that renamed a regular file over it would show here.
    ASSERT_EQ(::lstat("TAVO.CNF", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace tavo::test
