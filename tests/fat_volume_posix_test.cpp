// The real program on the disks shops use besides Linux's own: a FAT or
// exFAT image mounted through FUSE, where files keep no modes or owners.
// Every save after the first must go on there, and leave nothing beside
// TAVO.CNF.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "pty_driver.h"
#include "settings/names.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

constexpr int kWaitMs = 5000;

struct Volume {
    const char* name;
    const char* make;   // makes the image "img"
    const char* mount;  // mounts "img" at "vol"
};
// exfat-fuse takes only a block device: the image goes through a loop
// device, whose name is kept in "loop" for the way back.
const Volume kVolumes[] = {
    {"FAT", "mkfs.vfat -C img 4096", "fusefat -o rw+ img vol"},
    {"exFAT", "truncate -s 8M img && mkfs.exfat img",
     "losetup --find --show img > loop && mount.exfat-fuse \"$(cat loop)\" vol"},
};

void PrintTo(const Volume& v, std::ostream* os) { *os << v.name; }

class FatVolume : public InTempDir, public ::testing::WithParamInterface<Volume> {
  protected:
    void TearDown() override {
        std::string out;
        if (mounted_) static_cast<void>(Shell("umount vol 2>&1", out));
        if (FileThere("loop")) static_cast<void>(Shell("losetup -d \"$(cat loop)\" 2>&1", out));
        InTempDir::TearDown();
    }

    // Mounts a fresh image of the kind at vol; skipped is set where this
    // machine cannot.
    void Mount(const Volume& v, bool& skipped) {
        skipped = true;
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return;
        std::string out;
        ASSERT_EQ(::mkdir("vol", 0755), 0);
        if (Shell(std::string("(") + v.make + ") >/dev/null 2>&1", out) != 0) return;
        if (Shell("(" + std::string(v.mount) + ") >/dev/null 2>&1", out) != 0) return;
        mounted_ = true;
        skipped = false;
    }

    // The names in the volume's root.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("vol")) names.push_back(e.path().filename().string());
        return names;
    }

    // The first sales category in the volume's TAVO.CNF, as the program reads it.
    static std::string SalesCategoryIn() {
        SettingsTable table;
        const bool matches = ParseSettings(ReadFile("vol/TAVO.CNF"), table, kVersionTag);
        return matches ? table[SalesCategory1] : std::string();
    }

    bool mounted_ = false;
};

TEST_P(FatVolume, CommandLineAndScreensSaveAgainAndAgain) {
    {
        const Volume& v = GetParam();
        bool skipped = false;
        Mount(v, skipped);
        if (HasFatalFailure()) return;
        if (skipped) GTEST_SKIP() << "/dev/fuse or the tools for " << v.name << " are not here";
        std::string out;
        for (int n = 1; n <= 3; ++n) {
            const std::string name = "Script" + std::to_string(n);
            ASSERT_EQ(Shell(std::string(TAVO_BINARY) + " -C vol --set SalesCategory1=" + name + " 2>&1", out), 0)
                << "save " << n << ": " << out;
            EXPECT_EQ(SalesCategoryIn(), name) << "save " << n;
        }
        EXPECT_EQ(Names(), std::vector<std::string>{"TAVO.CNF"});

        // The screens: each return to the main menu saves.
        PtyRun run;
        StartInPty(run, std::string(TAVO_BINARY) + "; echo \"rc=$?\"", dir_ + "/vol",
                   {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir_}, 25, 80);
        ExpectRowText(run, kWaitMs, 24, "F10 = Exit Program");
        for (int n = 1; n <= 3; ++n) {
            const std::string name = "Screen" + std::to_string(n);
            SendBytes(run, "c");
            ExpectRowText(run, kWaitMs, 2, "RENAME ALL SALES CATEGORIES");
            SendBytes(run, "\x1b[H\x1b[1;5F" + name + "\r\x1bOP");
            ExpectRowText(run, kWaitMs, 1, "C O N F I G U R E");
            bool saved = false;
            ReadUntil(
                run, kWaitMs, [&](PtyRun&) { return SalesCategoryIn() == name; }, saved);
            EXPECT_TRUE(saved) << "screen save " << n;
            ReadSome(run, 100);
            EXPECT_EQ(DumpModel(run.screen).find("NOT SAVED"), std::string::npos) << DumpModel(run.screen);
        }
        SendBytes(run, "\x1b[21~");
        WaitEnd(run, kWaitMs);
        StopRun(run);
        EXPECT_NE(run.output.find("rc=127"), std::string::npos);
        EXPECT_EQ(Names(), std::vector<std::string>{"TAVO.CNF"});
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatVolume, ::testing::ValuesIn(kVolumes),
                         [](const ::testing::TestParamInfo<Volume>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tavo::test
