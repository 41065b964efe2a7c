// The real program in a pseudo-terminal, keys judged by when they came: a
// terminal that answers late or never, and keys typed far ahead.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "pty_driver.h"

namespace tavo::test {
namespace {

constexpr int kWaitMs = 5000;  // generous for a loaded CI machine; normal runs take milliseconds

class KeyTimingRun : public InTempDir {
  protected:
    void TearDown() override {
        StopRun(run_);
        InTempDir::TearDown();
    }

    void Start() {
        StartInPty(run_, std::string("exec ") + TAVO_BINARY, dir_,
                   {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir_}, 25, 80);
    }

    // Reads the program's output for ms, so keys sent after it come that much later.
    void Pause(int ms) {
        const long long end = MonotonicMs() + ms;
        for (long long left = ms; left > 0; left = end - MonotonicMs()) ReadSome(run_, static_cast<int>(left));
    }

    void WaitForCursorRow(int row) {
        bool ok = false;
        ReadUntil(
            run_, kWaitMs, [row](PtyRun& r) { return r.screen.row == row; }, ok);
        ASSERT_TRUE(ok) << "the cursor is on row " << run_.screen.row + 1 << ", not " << row + 1;
    }

    PtyRun run_;
};

// On a far link a status answer is owed most of the time. Esc, and Down
// 100 ms later, are two keys in the category names: field 1 to 2 to 3.
TEST_F(KeyTimingRun, EscThenALateKeyOnAFarLinkAreTwoKeys) {
    run_.answerDelayMs = 300;
    Start();
    ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
    SendBytes(run_, "C");
    ExpectRowText(run_, kWaitMs, 2, "RENAME ALL SALES CATEGORIES");
    WaitForCursorRow(7);
    const int bells = run_.screen.bells;
    SendBytes(run_, "\x1b");
    Pause(100);
    SendBytes(run_, "\x1bOB");
    WaitForCursorRow(9);
    Pause(600);
    EXPECT_EQ(run_.screen.row, 9);
    EXPECT_EQ(run_.screen.bells, bells);
}

// A terminal that never reports the cursor leaves the repeat code's probe
// owed for a while after the start. Esc, and L 250 ms later, save the menu
// and open the labour screen; they are not one refused Alt-L.
TEST_F(KeyTimingRun, EscThenALateKeyWhileTheProbeIsUnansweredAreTwoKeys) {
    run_.screen.reportsCursor = false;
    Start();
    ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
    const int bells = run_.screen.bells;
    SendBytes(run_, "\x1b");
    Pause(250);
    SendBytes(run_, "L");
    ExpectRowText(run_, kWaitMs, 2, "SALES TAX & LABOR CHARGES");
    EXPECT_TRUE(FileThere("TAVO.CNF"));
    EXPECT_EQ(run_.screen.bells, bells);
}

}  // namespace
}  // namespace tavo::test
