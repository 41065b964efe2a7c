#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "console/console.h"
#include "harness.h"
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

TEST_F(PrinterQueue, AQueueThatNeitherReadsNorEndsIsStoppedAndThePageKept) {
    Lp("exec sleep 60\n");
    const std::string page = std::string(1 << 20, 'x') + "\r\n\f\r\n";  // far more than a pipe holds
    const auto start = std::chrono::steady_clock::now();
    int outcome = -1;
    PrintPage(page, outcome);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome, PrintSavedToFile);
    EXPECT_EQ(ReadFile("TAVO.PRN"), page);
    EXPECT_LT(took, std::chrono::milliseconds(kPrintTimeLimitMs + 5000));
}

TEST_F(PrinterQueue, OutcomesOfTheQueueAndTheFile) {
    Lp("cat > got.txt\n");
    int outcome = -1;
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
}

}  // namespace
}  // namespace tavo::test
