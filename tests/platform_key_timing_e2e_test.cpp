// The real program in a pseudo-terminal, keys judged by when they came: a
// terminal that answers late or never, and keys typed far ahead.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"
#include "pty_driver.h"

namespace tavo::test {
namespace {

constexpr int kWaitMs = 5000;  // generous for a loaded CI machine; normal runs take milliseconds
const char* const kKittyPush = "\x1b[>1u";
const char* const kKittyPop = "\x1b[<u";

class KeyTimingRun : public InTempDir {
  protected:
    void TearDown() override {
        StopRun(run_);
        InTempDir::TearDown();
    }

    void Start(const std::string& term = "xterm-256color") {
        StartInPty(run_, std::string("exec ") + TAVO_BINARY, dir_,
                   {"TERM=" + term, "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir_}, 25, 80);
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

// A flood of refused keys typed ahead at the main menu (a stuck key, a paste
// where the terminal does not mark pastes): the keyboard's buffer keeps 15,
// the rest are dropped with one bell, and a key typed once the bells are over
// acts at once, not after a bell for each key of the flood. The same for
// input no key stands for, which the bell answers in its turn.
TEST_F(KeyTimingRun, AFloodOfRefusedKeysLeavesTheMenuListening) {
    Start();
    for (const char* refused : {"z", "\x1b[E"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(refused)));
        ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
        const int before = run_.screen.bells;
        std::string flood;
        for (int i = 0; i < 1000; ++i) flood += refused;
        SendBytes(run_, flood);
        // Until the bells have stopped for a while (a buffer's worth takes under a second).
        const long long end = MonotonicMs() + 3000;
        for (int quiet = 0, bells = -1; quiet < 3 && !run_.ended && MonotonicMs() < end;) {
            Pause(150);
            quiet = run_.screen.bells == bells ? quiet + 1 : 0;
            bells = run_.screen.bells;
        }
        const int rung = run_.screen.bells - before;
        EXPECT_GE(rung, 2);
        // One for each key kept, and no more than a second of bells in all.
        EXPECT_LE(rung, 1000 / 55);
        SendBytes(run_, "C");
        ExpectRowText(run_, 3000, 2, "RENAME ALL SALES CATEGORIES");
        EXPECT_EQ(run_.screen.bells - before, rung);
        SendBytes(run_, "\x1bOP");
    }
}

// F10 pressed twice while the last save fails: the second must not answer
// the not-saved message unseen. It waits for a key pressed once it shows.
TEST_F(KeyTimingRun, KeysTypedAheadDoNotAnswerTheNotSavedMessage) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    Start();
    ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
    SendBytes(run_, "\x1b[21~\x1b[21~x\r");
    ExpectRowText(run_, kWaitMs, 7, "ESC RETURNS TO MENU");
    Pause(300);
    ASSERT_FALSE(run_.ended);
    EXPECT_NE(ModelRow(run_.screen, 7).find("ESC RETURNS TO MENU"), std::string::npos) << DumpModel(run_.screen);
    SendBytes(run_, "\x1b");
    ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
    ASSERT_FALSE(run_.ended);
}

// Alacritty's keypad Enter, a line feed, ends the starting number's field
// as Enter does, with no bell.
TEST_F(KeyTimingRun, AlacrittysKeypadEnterEndsAField) {
    Start("alacritty");
    ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
    SendBytes(run_, "N");
    ExpectRowText(run_, kWaitMs, 7, "STARTING");
    const int bells = run_.screen.bells;
    SendBytes(run_,
              "\x7f"
              "12\n");
    ExpectRowText(run_, kWaitMs, 17, "Number Of Copies");
    EXPECT_EQ(run_.screen.bells, bells);
}

// A terminal with the kitty keyboard protocol says so when asked, and gets
// flag 1 on the alternate screen: Esc and the Alt keys come as sequences of
// their own, so an Esc cut from the rest by the link is still Esc, and Alt-L
// is Alt-L. The flag is given back on every way out, before the alternate
// screen is left, and taken again when the program goes on after a stop.
TEST_F(KeyTimingRun, TheKittyKeyboardProtocolWhereTheTerminalHasIt) {
    run_.screen.kittyKeys = true;
    Start();
    ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
    bool ok = false;
    ReadUntil(
        run_, kWaitMs, [](PtyRun& r) { return r.screen.keyboardAlt == std::vector<int>{1}; }, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(run_.screen.keyboardMain.empty());
    int bells = run_.screen.bells;
    SendBytes(run_, "\x1b[108;3u");
    ReadUntil(
        run_, kWaitMs, [bells](PtyRun& r) { return r.screen.bells > bells; }, ok);
    EXPECT_TRUE(ok) << "Alt-L is refused";
    Pause(100);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    bells = run_.screen.bells;
    SendBytes(run_, "\x1b");
    Pause(100);
    SendBytes(run_, "[27u");
    ExpectFileAppears(run_, kWaitMs, "TAVO.CNF");
    ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
    Pause(100);
    EXPECT_EQ(run_.screen.bells, bells) << "the Esc's rest came as keys";

    // No job control here, so the stop is thrown away: given back, then taken again.
    const std::size_t before = run_.output.size();
    ASSERT_EQ(kill(run_.pid, SIGTSTP), 0);
    ReadUntil(
        run_, kWaitMs,
        [before](PtyRun& r) {
            const std::size_t pop = r.output.find(kKittyPop, before);
            return pop != std::string::npos && r.output.find(kKittyPush, pop) != std::string::npos;
        },
        ok);
    EXPECT_TRUE(ok);
    ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
    EXPECT_EQ(run_.screen.keyboardAlt, std::vector<int>{1});

    ASSERT_EQ(kill(run_.pid, SIGTERM), 0);
    WaitEnd(run_, kWaitMs);
    ASSERT_TRUE(run_.ended);
    EXPECT_FALSE(run_.screen.altScreen);
    EXPECT_TRUE(run_.screen.keyboardAlt.empty());
    EXPECT_TRUE(run_.screen.keyboardMain.empty());
    EXPECT_TRUE(run_.screen.unknown.empty()) << run_.screen.unknown.front();
}

// A terminal without the protocol is only asked: it gets no push or pop.
TEST_F(KeyTimingRun, NoKeyboardProtocolWhereTheTerminalDoesNotAnswer) {
    Start();
    ExpectRowText(run_, kWaitMs, 17, "Enter '1st LETTER'");
    SendBytes(run_, "\x1b[21~");
    WaitEnd(run_, kWaitMs);
    ASSERT_TRUE(run_.ended);
    EXPECT_NE(run_.output.find("\x1b[?u"), std::string::npos);
    EXPECT_EQ(run_.output.find(kKittyPush), std::string::npos);
    EXPECT_EQ(run_.output.find(kKittyPop), std::string::npos);
    EXPECT_TRUE(run_.screen.unknown.empty()) << run_.screen.unknown.front();
}

}  // namespace
}  // namespace tavo::test
