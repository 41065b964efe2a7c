// The real program's command line in a pseudo-terminal: a usage error leaves
// the terminal alone, and -C runs the full-screen program in another
// directory, where it saves and starts TAVO.EXE.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "harness.h"
#include "pty_driver.h"

namespace tavo::test {
namespace {

constexpr int kWaitMs = 5000;  // generous for a loaded CI machine

class CommandLineInTerminal : public InTempDir {
  protected:
    void TearDown() override {
        StopRun(run_);
        InTempDir::TearDown();
    }

    // Runs the program with arguments under sh, which records the terminal
    // modes before and after it and its exit status.
    void Start(const std::string& arguments) {
        const std::string cmd = std::string("stty -g > before.txt; ") + TAVO_BINARY + " " + arguments +
                                "; echo \"rc=$?\"; stty -g > after.txt";
        StartInPty(run_, cmd, dir_, {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir_}, 25,
                   80);
    }

    PtyRun run_;
};

TEST_F(CommandLineInTerminal, UsageErrorTouchesNeitherTerminalNorFile) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    Start("--frobnicate");
    WaitEnd(run_, kWaitMs);
    ASSERT_TRUE(run_.ended);
    EXPECT_NE(run_.output.find("argument not understood: '--frobnicate'"), std::string::npos) << run_.output;
    EXPECT_NE(run_.output.find("rc=2"), std::string::npos) << run_.output;
    // No escape sequence: the terminal was never taken over.
    EXPECT_EQ(run_.output.find('\x1b'), std::string::npos);
    EXPECT_FALSE(run_.screen.altScreen);
    ASSERT_TRUE(FileThere("after.txt"));
    EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
}

TEST_F(CommandLineInTerminal, FullScreenInAnotherDirectory) {
    ASSERT_EQ(::mkdir("shop", 0755), 0);
    WriteFile("shop/TAVO.EXE", "#!/bin/sh\necho \"STUB RAN IN $(pwd) WITH $(sed -n 19p TAVO.CNF)\"\n");
    ASSERT_EQ(::chmod("shop/TAVO.EXE", 0755), 0);
    // The settings of the shop, not of the directory the program started in.
    WriteSettingsWith({});
    ::rename("TAVO.CNF", "shop/TAVO.CNF");
    WriteFile("TAVO.CNF", "TAVO ORIGINAL 5.8\r\n");
    const std::string here = ReadFile("TAVO.CNF");
    Start("-C shop");
    bool ok = false;
    ReadUntil(
        run_, kWaitMs, [](PtyRun& r) { return ModelRow(r.screen, 1).find("C O N F I G U R E") != std::string::npos; },
        ok);
    ASSERT_TRUE(ok) << DumpModel(run_.screen);
    SendBytes(run_, "Q");
    WaitEnd(run_, kWaitMs);
    ASSERT_TRUE(run_.ended);
    EXPECT_NE(run_.output.find("STUB RAN IN " + dir_ + "/shop WITH .05"), std::string::npos) << run_.output;
    EXPECT_NE(run_.output.find("rc=0"), std::string::npos);
    EXPECT_EQ(ReadFile("shop/TAVO.CNF"), DefaultFileBytes());
    EXPECT_EQ(ReadFile("TAVO.CNF"), here);
}

}  // namespace
}  // namespace tavo::test
