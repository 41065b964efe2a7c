#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "harness.h"
#include "in_child.h"
#include "platform/printer.h"

namespace tavo::test {
namespace {

// Puts a stub lp first on PATH for one test; the real lp is never run.
class PrinterQueue : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::mkdir("bin", 0755);
        setenv("PATH", (dir_ + "/bin:" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        InTempDir::TearDown();
    }
    void Lp(const std::string& body) {
        WriteFile("bin/lp", "#!/bin/sh\n" + body);
        ::chmod("bin/lp", 0755);
    }
    std::string oldPath_;
};

// True once the process is gone or only a zombie waiting for its reaper.
bool ProcessEnded(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || (paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

TEST_F(PrinterQueue, AQueueThatNeitherReadsNorEndsIsStoppedAndThePageKept) {
    // lp hangs, and has started a helper of its own that must go with it.
    Lp("sleep 60 &\necho $! > helper.pid\nexec sleep 60\n");
    const std::string page = std::string(1 << 20, 'x') + "\r\n\f\r\n";  // far more than a pipe holds
    const auto start = std::chrono::steady_clock::now();
    PrintOutcome outcome = static_cast<PrintOutcome>(-1);  // not yet written
    PrintPage(page, outcome);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome, PrintSavedToFile);
    EXPECT_EQ(ReadFile("TAVO.PRN"), page);
    EXPECT_LT(took, std::chrono::milliseconds(kPrintTimeLimitMs + 5000));

    const pid_t helper = static_cast<pid_t>(std::atoi(ReadFile("helper.pid").c_str()));
    ASSERT_GT(helper, 0);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = ProcessEnded(helper);
        if (!ended) ::usleep(10000);
    }
    EXPECT_TRUE(ended) << "lp's own helper " << helper << " outlived the time limit";
    if (!ended) ::kill(helper, SIGKILL);
}

TEST_F(PrinterQueue, AFileThatCannotTakeTheWholePageKeepsWhatItHad) {
    Lp("exit 1\n");
    const std::string old = "OLD REPORT\r\n\f\r\n";
    WriteFile("TAVO.PRN", old);
    InChild(30, [&] {
        // A full disk: the append fails part-way.
        ASSERT_NO_FATAL_FAILURE(FullDiskAt(4096));
        PrintOutcome outcome = static_cast<PrintOutcome>(-1);  // not yet written
        PrintPage(std::string(10000, 'x') + "\r\n\f\r\n", outcome);
        EXPECT_EQ(outcome, PrintLost);
        EXPECT_EQ(ReadFile("TAVO.PRN"), old);

        ::unlink("TAVO.PRN");  // none there before: none left after
        PrintPage(std::string(10000, 'x') + "\r\n\f\r\n", outcome);
        EXPECT_EQ(outcome, PrintLost);
        EXPECT_FALSE(FileThere("TAVO.PRN"));
    });

    // Read-only by its mode bits: not appended to, even by root.
    WriteFile("TAVO.PRN", old);
    ASSERT_EQ(::chmod("TAVO.PRN", 0444), 0);
    PrintOutcome outcome = static_cast<PrintOutcome>(-1);  // not yet written
    PrintPage("NEW\r\n", outcome);
    EXPECT_EQ(outcome, PrintLost);
    EXPECT_EQ(ReadFile("TAVO.PRN"), old);
}

TEST_F(PrinterQueue, OutcomesOfTheQueueAndTheFile) {
    Lp("cat > got.txt\n");
    PrintOutcome outcome = static_cast<PrintOutcome>(-1);  // not yet written
    PrintPage("A\x9A\r\n\f\r\n", outcome);
    EXPECT_EQ(outcome, PrintQueued);
    EXPECT_EQ(ReadFile("got.txt"), "A\xC3\x9C\r\n\f\r\n");  // CP437 154 is U+00DC
    EXPECT_FALSE(FileThere("TAVO.PRN"));

    Lp("cat >/dev/null\nexit 1\n");
    PrintPage("B\r\n", outcome);
    PrintPage("C\r\n", outcome);
    EXPECT_EQ(outcome, PrintSavedToFile);
    EXPECT_EQ(ReadFile("TAVO.PRN"), "B\r\nC\r\n");  // appended, nothing lost

    ::unlink("TAVO.PRN");
    ASSERT_EQ(::mkfifo("TAVO.PRN", 0644), 0);  // no reader: must not block
    PrintPage("D\r\n", outcome);
    EXPECT_EQ(outcome, PrintLost);

    // A link to a file takes the page there; a link to nothing creates nothing.
    ::unlink("TAVO.PRN");
    ::mkdir("elsewhere", 0755);
    WriteFile("elsewhere/kept.prn", "E\r\n");
    ASSERT_EQ(::symlink("elsewhere/kept.prn", "TAVO.PRN"), 0);
    PrintPage("F\r\n", outcome);
    EXPECT_EQ(outcome, PrintSavedToFile);
    EXPECT_EQ(ReadFile("elsewhere/kept.prn"), "E\r\nF\r\n");
    ::unlink("TAVO.PRN");
    ASSERT_EQ(::symlink("elsewhere/made.prn", "TAVO.PRN"), 0);
    PrintPage("G\r\n", outcome);
    EXPECT_EQ(outcome, PrintLost);
    EXPECT_FALSE(FileThere("elsewhere/made.prn"));
}

// A link that another user laid in a directory not theirs is not followed,
// so nobody can have the report appended to a file of the one who prints.
TEST_F(PrinterQueue, ALinkOfAnotherUserIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link away";
    Lp("cat >/dev/null\nexit 1\n");
    WriteFile("victim", "kept\n");
    ASSERT_EQ(::symlink("victim", "TAVO.PRN"), 0);
    ASSERT_EQ(::lchown("TAVO.PRN", 65534, 65534), 0);
    PrintOutcome outcome = PrintQueued;
    PrintPage("X\r\n", outcome);
    EXPECT_EQ(outcome, PrintLost);
    EXPECT_EQ(ReadFile("victim"), "kept\n");
    // The directory's owner may lay one: it is followed.
    ASSERT_EQ(::chown(".", 65534, 65534), 0);
    PrintPage("Y\r\n", outcome);
    EXPECT_EQ(outcome, PrintSavedToFile);
    EXPECT_EQ(ReadFile("victim"), "kept\nY\r\n");
    ASSERT_EQ(::chown(".", 0, 0), 0);
}

}  // namespace
}  // namespace tavo::test
