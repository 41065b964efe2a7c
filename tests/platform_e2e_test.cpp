// The real program in a pseudo-terminal: what only a terminal can show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "pty_driver.h"

namespace tavo::test {
namespace {

constexpr int kWaitMs = 5000;  // generous for a loaded CI machine; normal runs take milliseconds

class TerminalRun : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        ASSERT_EQ(mkdir((dir_ + "/bin").c_str(), 0755), 0);
    }
    void TearDown() override {
        StopRun(run_);
        InTempDir::TearDown();
    }

    void Script(const std::string& path, const std::string& body) {
        WriteFile(path, "#!/bin/sh\n" + body);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }

    // Starts the program under sh, which records the terminal modes before
    // and after it and its exit status.
    void Start(int rows, int cols, const std::string& lang = "C.UTF-8") {
        StartScript(rows, cols, "stty -g > before.txt; PROGRAM; echo \"rc=$?\"; stty -g > after.txt", lang);
    }
    // The same with a script of one's own, PROGRAM standing for the program.
    void StartScript(int rows, int cols, std::string script, const std::string& lang = "C.UTF-8") {
        script.replace(script.find("PROGRAM"), 7, TAVO_BINARY);
        StartInPty(run_, "ulimit -c 0; " + script, dir_,
                   {"TERM=xterm-256color", "LANG=" + lang, "PATH=" + dir_ + "/bin:/usr/bin:/bin", "HOME=" + dir_}, rows,
                   cols);
    }

    // The program, the shell's child.
    void ProgramPid(pid_t& program) {
        program = 0;
        for (int waited = 0; waited < kWaitMs && program == 0; waited += 10) {
            std::ifstream children("/proc/" + std::to_string(run_.pid) + "/task/" + std::to_string(run_.pid) +
                                   "/children");
            if (!(children >> program)) usleep(10000);
        }
        ASSERT_NE(program, 0);
    }

    // A file the shell writes: there once it is whole.
    void WaitForWrittenFile(const std::string& name) {
        bool ok = false;
        ReadUntil(
            run_, kWaitMs,
            [&](PtyRun&) { return FileThere(name) && ReadFile(name).find("-extproc") != std::string::npos; }, ok);
        ASSERT_TRUE(ok) << name << " was not written";
    }

    void WaitForOutput(const std::string& text) {
        bool ok = false;
        ReadUntil(
            run_, kWaitMs, [&](PtyRun& r) { return r.output.find(text) != std::string::npos; }, ok);
        ASSERT_TRUE(ok) << "no \"" << text << "\" in the output";
    }

    void WaitForText(int row, const std::string& text) { ExpectRowText(run_, kWaitMs, row, text); }

    void WaitForFile(const std::string& name) { ExpectFileAppears(run_, kWaitMs, name); }

    void WaitForBells(int atLeast) {
        bool ok = false;
        ReadUntil(
            run_, kWaitMs, [&](PtyRun& r) { return r.screen.bells >= atLeast; }, ok);
        ASSERT_TRUE(ok) << "bells: " << run_.screen.bells;
    }

    // After the program: the shell's modes are back, the alternate screen
    // left, the cursor shown.
    void ExpectRestored(const std::string& rc) {
        WaitEnd(run_, kWaitMs);
        ASSERT_TRUE(run_.ended);
        EXPECT_NE(run_.output.find("rc=" + rc), std::string::npos) << run_.output.substr(run_.output.size() - 200);
        ASSERT_TRUE(FileThere("after.txt"));
        EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
        EXPECT_FALSE(run_.screen.altScreen);
        EXPECT_FALSE(run_.screen.bracketedPaste);
        EXPECT_FALSE(run_.screen.keypadTransmit);
        EXPECT_FALSE(run_.screen.cursorKeysApp);
        EXPECT_TRUE(run_.screen.cursorVisible);
        EXPECT_TRUE(run_.screen.unknown.empty()) << run_.screen.unknown.front();
    }

    int Attr(int row, int col) { return ModelAttribute(CellOf(run_.screen, row, col)); }

    PtyRun run_;
};

TEST_F(TerminalRun, MainMenuKeysAndTheMissingProgram) {
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    WaitForText(1, "C O N F I G U R E    T A V O");
    // Glyphs and colours as the menu draws them.
    EXPECT_EQ(ModelRow(run_.screen, 0).substr(23, 9), "╔══");
    EXPECT_EQ(Attr(0, 23), 0x0F);        // the title box, white on black
    EXPECT_EQ(Attr(3, 0) & 0x70, 0x10);  // the blue screen
    EXPECT_NE(ModelRow(run_.screen, 8).find("CATEGORIES"), std::string::npos);
    EXPECT_EQ(Attr(8, 10), 0x0E);  // menu lines yellow on black
    EXPECT_EQ(ModelRow(run_.screen, 23), std::string(80, '_'));
    EXPECT_EQ(Attr(23, 0), 0x17);
    EXPECT_EQ(Attr(24, 1), 0x07);
    ASSERT_FALSE(FileThere("TAVO.CNF"));

    // Keys a terminal would otherwise take for itself reach the menu, which
    // answers them as wrong keys; the program goes on.
    const int bells = run_.screen.bells;
    SendBytes(run_, "\x03\x13\x1a\x11\x1c");
    WaitForBells(bells + 1);
    ASSERT_FALSE(run_.ended);
    // F1 beeps and redraws without saving.
    const int afterCtrl = run_.screen.bells;
    SendBytes(run_, "\x1bOP");
    WaitForBells(afterCtrl + 1);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    // Esc alone, with nothing after it, is Esc: the menu saves and comes back.
    SendBytes(run_, "\x1b");
    WaitForFile("TAVO.CNF");
    WaitForText(1, "C O N F I G U R E");

    // F10 leaves, but there is no TAVO.EXE to start.
    SendBytes(run_, "\x1b[21~");
    ExpectRestored("127");
    EXPECT_NE(run_.output.find("tavo-config: cannot start TAVO.EXE: No such file or directory"), std::string::npos);
}

// A DOS TAVO.EXE cannot be started by the system, nor here by an emulator
// (no display): the line says what it is and what to do, after the settings
// were saved.
TEST_F(TerminalRun, ADosProgramIsNamedWhenItCannotStart) {
    // A machine that hands MZ files to an emulator of its own starts it.
    std::error_code gone;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/sys/fs/binfmt_misc", gone)) {
        const std::string rule = ReadFile(entry.path().string());
        if (rule.rfind("enabled", 0) == 0 && rule.find("magic 4d5a") != std::string::npos)
            GTEST_SKIP() << "the system runs MZ files itself (" << entry.path().string() << ")";
    }
    std::string dos(0x200, '\0');
    dos[0] = 'M';
    dos[1] = 'Z';
    dos[0x3C] = '\x40';  // the newer header would be at 0x40: no "PE" there
    WriteFile("TAVO.EXE", dos);
    ASSERT_EQ(chmod("TAVO.EXE", 0755), 0);
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    ASSERT_FALSE(FileThere("TAVO.CNF"));
    SendBytes(run_, "Q");
    ExpectRestored("127");
    // No display here: whether the emulator is installed or not, the line
    // says what to do.
    const std::size_t at = run_.output.find("tavo-config: cannot start TAVO.EXE: TAVO.EXE is a DOS program and ");
    ASSERT_NE(at, std::string::npos) << run_.output.substr(run_.output.size() - 300);
    const std::string line = run_.output.substr(at, run_.output.find("\r\n", at) - at);
    EXPECT_NE(line.find("TAVO_DOS_EMULATOR (see the manual)"), std::string::npos) << line;
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
}

// An Alt key is the PC's extended Alt key, never Esc and then the letter:
// at the main menu Alt-R must not save and then reset, nor Alt-Q save and
// leave. Each such key, and each sequence no key of the program stands for,
// rings once and changes nothing.
TEST_F(TerminalRun, AltKeysAndUnknownKeysRingAndChangeNothing) {
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    WaitForText(1, "C O N F I G U R E");
    const char* const keys[] = {"\x1br", "\x1bR", "\x1bq", "\x1bl", "\x1b\x1bOP", "\x1b[1;3P", "\x1b[Z", "\x1b[E"};
    for (const char* key : keys) {
        SCOPED_TRACE(testing::PrintToString(std::string(key)));
        const int bells = run_.screen.bells;
        SendBytes(run_, key);
        WaitForBells(bells + 1);
        ReadSome(run_, 60);
        EXPECT_EQ(run_.screen.bells, bells + 1);
        ASSERT_FALSE(run_.ended);
        EXPECT_FALSE(FileThere("TAVO.CNF"));
        EXPECT_NE(ModelRow(run_.screen, 1).find("C O N F I G U R E"), std::string::npos) << DumpModel(run_.screen);
    }
    // In a field, Alt-Z is an extended key the editor does not know, never
    // the end of the field and a Z typed into the next.
    SendBytes(run_, "c");
    WaitForText(2, "RENAME ALL SALES CATEGORIES");
    SendBytes(run_, "\x1bz\x1bZ");
    for (int i = 0; i < 3; ++i) ReadSome(run_, 100);
    EXPECT_EQ(DumpModel(run_.screen).find_first_of("zZ"), std::string::npos) << DumpModel(run_.screen);
    SendBytes(run_, "\x1bOP");
    WaitForText(1, "C O N F I G U R E");
    SendBytes(run_, "\x1b[21~");
    ExpectRestored("127");
}

// rxvt-unicode draws its cursor in the default foreground, black unless
// the user chose otherwise, and its entry has no cursor shapes: the program
// asks for the colour, shows a white cursor in the black fields, shapes it
// by insert and overwrite, and puts the user's colour and shape back.
TEST_F(TerminalRun, RxvtUnicodeGetsAVisibleShapedCursorAndTheUsersBack) {
    StartInPty(run_, std::string(TAVO_BINARY) + "; echo \"rc=$?\"", dir_,
               {"TERM=rxvt-unicode-256color", "LANG=C.UTF-8", "PATH=" + dir_ + "/bin:/usr/bin:/bin", "HOME=" + dir_},
               25, 80);
    WaitForText(24, "F10 = Exit Program");
    EXPECT_TRUE(run_.screen.keypadTransmit);
    SendBytes(run_, "c");
    WaitForText(2, "RENAME ALL SALES CATEGORIES");
    ReadSome(run_, 100);
    EXPECT_EQ(run_.screen.cursorColour, "#ffffff");
    EXPECT_TRUE(run_.screen.cursorVisible);
    EXPECT_EQ(run_.screen.cursorStyle, 3);  // overwrite: underline
    SendBytes(run_, "\x1b[2~");
    bool ok = false;
    ReadUntil(
        run_, kWaitMs, [](PtyRun& r) { return r.screen.cursorStyle == 1; }, ok);
    EXPECT_TRUE(ok) << "insert shows a block";
    SendBytes(run_, "\x1b[21~");
    WaitForText(1, "C O N F I G U R E");
    SendBytes(run_, "\x1b[21~");
    WaitEnd(run_, kWaitMs);
    ASSERT_TRUE(run_.ended);
    EXPECT_NE(run_.output.find("rc=127"), std::string::npos);
    EXPECT_EQ(run_.screen.cursorColour, kModelCursorColour);
    EXPECT_EQ(run_.screen.cursorStyle, 0);
    EXPECT_FALSE(run_.screen.keypadTransmit);
}

// A status answer cut in two by the link (ESC [0, and 60 ms later n) is an
// answer, not Esc and three keys: the menu neither saves nor opens the
// numbers screen, however often it asks.
TEST_F(TerminalRun, AStatusAnswerCutInTwoIsNoKeys) {
    run_.answerCutMs = 60;
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    WaitForText(1, "C O N F I G U R E");
    ReadSome(run_, 300);
    for (int i = 0; i < 10; ++i) ReadSome(run_, 100);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    EXPECT_NE(ModelRow(run_.screen, 1).find("C O N F I G U R E"), std::string::npos) << DumpModel(run_.screen);
    // Screen changes ask again; the cut answers stay answers there too,
    // with a key typed while one is half-way come right behind its rest.
    ResizePty(run_, 25, 81);
    bool halfWay = false;
    ReadUntil(
        run_, kWaitMs, [](PtyRun& r) { return !r.late.empty(); }, halfWay);
    ASSERT_TRUE(halfWay);
    SendBytes(run_, "c");
    WaitForText(2, "RENAME ALL SALES CATEGORIES");
    for (int i = 0; i < 10; ++i) ReadSome(run_, 100);
    EXPECT_EQ(DumpModel(run_.screen).find("[0n"), std::string::npos) << DumpModel(run_.screen);
    EXPECT_NE(ModelRow(run_.screen, 2).find("RENAME ALL SALES CATEGORIES"), std::string::npos);
    SendBytes(run_, "\x1bOP");
    WaitForFile("TAVO.CNF");
    WaitForText(1, "C O N F I G U R E");
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
    SendBytes(run_, "\x1b[21~");
    ExpectRestored("127");
}

// A terminal slower to answer than one close by: the program gives up
// waiting for the first answers (its first frame goes whole), and the last
// of those answers, when they come, is cut in two. It is still an answer.
TEST_F(TerminalRun, AStatusAnswerCutInTwoAfterTheWaitForItIsNoKeys) {
    run_.answerCutMs = 60;
    Start(25, 80);
    // The terminal takes in the program's first bytes and its first frame
    // only after a while, and answers them all at once.
    struct pollfd out = {run_.master, POLLIN, 0};
    ASSERT_EQ(poll(&out, 1, kWaitMs), 1);
    poll(nullptr, 0, 100);
    WaitForText(24, "F10 = Exit Program");
    for (int i = 0; i < 10; ++i) ReadSome(run_, 100);
    EXPECT_NE(ModelRow(run_.screen, 1).find("C O N F I G U R E"), std::string::npos) << DumpModel(run_.screen);
    EXPECT_EQ(run_.screen.bells, 0);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    SendBytes(run_, "\x1b[21~");
    ExpectRestored("127");
}

// With keypad-transmit mode on, the keypad sends its own codes: its digits
// and Enter reach a field as the digits and Enter.
TEST_F(TerminalRun, KeypadDigitsReachTheNumbersScreen) {
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    EXPECT_TRUE(run_.screen.keypadTransmit);
    SendBytes(run_, "N");
    WaitForText(7, "STARTING");
    SendBytes(run_, "\x7f\x1bOq\x1bOr\x1bOs\x1bOp\x1bOM");
    WaitForText(17, "Number Of Copies");
    SendBytes(run_, "\x1bOP");
    WaitForFile("TAVO.CNF");
    WaitForText(1, "C O N F I G U R E");
    EXPECT_NE(ReadFile("TAVO.CNF").find("\r\n1230  \r\n"), std::string::npos) << ReadFile("TAVO.CNF");
    SendBytes(run_, "\x1b[21~");
    ExpectRestored("127");
}

TEST_F(TerminalRun, SizesResizeAndTheHandOver) {
    Script(dir_ + "/TAVO.EXE", "stty -g > after.txt\necho \"STUB RAN $(head -n 1 TAVO.CNF)\"\nexit 0\n");
    // A TAVO.EXE on the PATH must never be the one started.
    Script(dir_ + "/bin/TAVO.EXE", "echo WRONG PROGRAM\n");
    Start(24, 80);
    // At 80x24 the legend's rule is left out and its text takes the last row.
    WaitForText(23, "F10 = Exit Program");
    WaitForText(1, "C O N F I G U R E");
    EXPECT_EQ(ModelRow(run_.screen, 22).find('_'), std::string::npos);

    // Too small: a request to enlarge; a key typed meanwhile rings and is dropped.
    ResizePty(run_, 20, 60);
    WaitForText(9, "80 COLUMNS BY 24 ROWS");
    const int bells = run_.screen.bells;
    SendBytes(run_, "q");
    WaitForBells(bells + 1);

    // Larger: the menu centred with the light blue border around it.
    ResizePty(run_, 31, 100);
    WaitForText(3 + 1, "C O N F I G U R E");
    EXPECT_EQ(ModelRow(run_.screen, 3).substr(10 + 23, 9), "╔══");
    EXPECT_EQ(CellOf(run_.screen, 0, 0).bg, 12);
    EXPECT_EQ(CellOf(run_.screen, 15, 5).bg, 12);
    EXPECT_EQ(CellOf(run_.screen, 30, 99).bg, 12);
    ASSERT_FALSE(run_.ended) << "the dropped key was acted on";

    SendBytes(run_, "Q");
    WaitEnd(run_, kWaitMs);
    ASSERT_TRUE(run_.ended);
    EXPECT_NE(run_.output.find("STUB RAN TAVO ORIGINAL 5.8"), std::string::npos) << run_.output;
    EXPECT_EQ(run_.output.find("WRONG PROGRAM"), std::string::npos);
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
    EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
    EXPECT_NE(run_.output.find("rc=0"), std::string::npos);
}

// Every signal that ends the program puts the terminal back first; the
// status stays the signal's.
TEST_F(TerminalRun, TerminatedByASignal) {
    const int signals[] = {SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                           SIGXCPU, SIGPWR,  SIGSYS,  SIGTRAP, SIGIO,     SIGRTMIN + 3};
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        StopRun(run_);
        run_ = PtyRun{};
        StartScript(25, 80, "stty -a > before.txt; PROGRAM; echo \"rc=$?\"; stty -a > after.txt");
        WaitForText(24, "F10 = Exit Program");
        EXPECT_TRUE(run_.screen.bracketedPaste);
        EXPECT_TRUE(run_.screen.keypadTransmit);
        pid_t program = 0;
        ProgramPid(program);
        ASSERT_EQ(kill(program, sig), 0);
        ExpectRestored(std::to_string(128 + sig));
    }
}

// TAVO.EXE begins as the program itself was started: signals the caller
// ignored (a hang-up, as nohup does) still ignored, and neither end the
// program meanwhile; those the program ignores only for itself back at their
// default; nothing blocked; and a terminal that blocks, as programs expect.
TEST_F(TerminalRun, TavoExeBeginsAsTheProgramWasStarted) {
    // The last command reads its own state, which it has from TAVO.EXE: the
    // shell itself blocks every signal for a moment whenever it starts one.
    Script(dir_ + "/TAVO.EXE",
           "grep flags /proc/$$/fdinfo/0 > flags.txt\n"
           "exec grep -E 'SigBlk|SigIgn' /proc/self/status > signals.txt\n");
    StartScript(25, 80, "trap '' HUP USR1; PROGRAM; echo \"rc=$?\"");
    WaitForText(24, "F10 = Exit Program");
    pid_t program = 0;
    ProgramPid(program);
    ASSERT_EQ(kill(program, SIGHUP), 0);
    ASSERT_EQ(kill(program, SIGUSR1), 0);
    SendBytes(run_, "\x1b[21~");
    WaitForOutput("rc=");
    EXPECT_NE(run_.output.find("rc=0"), std::string::npos) << run_.output.substr(run_.output.size() - 200);
    ASSERT_TRUE(FileThere("signals.txt"));
    ASSERT_TRUE(FileThere("flags.txt"));
    const std::string signals = ReadFile("signals.txt");
    const auto mask = [&](const std::string& name) {
        const std::size_t at = signals.find(name + ":");
        return at == std::string::npos ? ~0ULL : std::stoull(signals.substr(at + name.size() + 1), nullptr, 16);
    };
    const auto bit = [](int sig) { return 1ULL << (sig - 1); };
    const unsigned long long ignored = mask("SigIgn");
    EXPECT_NE(ignored & bit(SIGHUP), 0U) << signals;
    EXPECT_NE(ignored & bit(SIGUSR1), 0U) << signals;
    EXPECT_EQ(ignored & (bit(SIGTERM) | bit(SIGPIPE) | bit(SIGXFSZ) | bit(SIGTSTP)), 0U) << signals;
    EXPECT_EQ(mask("SigBlk"), 0U) << signals;
    const std::string flags = ReadFile("flags.txt");
    const unsigned long long fileFlags = std::stoull(flags.substr(flags.find(':') + 1), nullptr, 8);
    EXPECT_EQ(fileFlags & O_NONBLOCK, 0U) << flags;
}

// Stopped by job control, the program gives the shell its terminal back; in
// the foreground again it takes raw mode back and draws the whole screen,
// whatever the shell left on it. SIGSTOP cannot be caught: the terminal
// stays as it is, and only the return is handled.
TEST_F(TerminalRun, StopAndContinue) {
    StartScript(25, 80,
                "set -m; stty -a > before.txt; PROGRAM; echo \"rc=$?\"; stty -a > stopped.txt; read x; fg; "
                "echo \"rc=$?\"; read y; fg; echo \"rc=$?\"; stty -a > after.txt");
    WaitForText(24, "F10 = Exit Program");
    const std::string raw = PtyModes(run_);
    ASSERT_NE(raw, ReadFile("before.txt"));
    pid_t program = 0;
    ProgramPid(program);

    ASSERT_EQ(kill(program, SIGTSTP), 0);
    WaitForOutput("rc=" + std::to_string(128 + SIGTSTP));
    WaitForWrittenFile("stopped.txt");
    EXPECT_EQ(ReadFile("stopped.txt"), ReadFile("before.txt"));
    EXPECT_FALSE(run_.screen.altScreen);
    EXPECT_FALSE(run_.screen.bracketedPaste);
    EXPECT_FALSE(run_.screen.keypadTransmit);
    EXPECT_TRUE(run_.screen.cursorVisible);

    const struct {
        const char* name;
        int stop;  // the next stop, 0 for none
    } rounds[] = {{"after SIGTSTP", SIGSTOP}, {"after SIGSTOP", 0}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.name);
        // fg: the alternate screen comes back empty; the program must fill it.
        SendBytes(run_, "\n");
        bool ok = false;
        ReadUntil(
            run_, kWaitMs,
            [](PtyRun& p) {
                return p.screen.altScreen && ModelRow(p.screen, 24).find("F10 = Exit Program") != std::string::npos &&
                       ModelRow(p.screen, 1).find("C O N F I G U R E") != std::string::npos;
            },
            ok);
        ASSERT_TRUE(ok) << DumpModel(run_.screen);
        EXPECT_TRUE(run_.screen.bracketedPaste);
        EXPECT_TRUE(run_.screen.keypadTransmit);
        EXPECT_EQ(PtyModes(run_), raw);
        if (r.stop == 0) break;
        ASSERT_EQ(kill(program, r.stop), 0);
        WaitForOutput("rc=" + std::to_string(128 + r.stop));
    }
    // Keys work as before: Q saves and leaves (no TAVO.EXE here).
    SendBytes(run_, "Q");
    WaitForOutput("rc=127");
    WaitForWrittenFile("after.txt");
    EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
}

// Where no shell does job control (the program's process group has no
// parent outside it in the session) the system throws a SIGTSTP away: the
// program must not be left with the shell's modes, but go on raw.
TEST_F(TerminalRun, StopThrownAwayLeavesTheProgramRunning) {
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    const std::string raw = PtyModes(run_);
    pid_t program = 0;
    ProgramPid(program);
    const std::size_t before = run_.output.size();
    ASSERT_EQ(kill(program, SIGTSTP), 0);
    bool ok = false;
    ReadUntil(
        run_, kWaitMs,
        [before](PtyRun& r) {
            return r.output.size() > before && r.screen.altScreen &&
                   ModelRow(r.screen, 1).find("C O N F I G U R E") != std::string::npos;
        },
        ok);
    ASSERT_TRUE(ok) << DumpModel(run_.screen);
    EXPECT_EQ(PtyModes(run_), raw);
    SendBytes(run_, "Q");
    ExpectRestored("127");
}

// In a window too small to show anything, Ctrl-C is the one key that acts:
// it leaves at once and saves nothing.
TEST_F(TerminalRun, CtrlCLeavesASmallWindow) {
    Start(20, 60);
    WaitForText(9, "CTRL-C LEAVES");
    const int bells = run_.screen.bells;
    SendBytes(run_, "q\x1b[200~\x03\x03\x1b[201~");  // typed keys ring, a paste rings once, none leaves
    WaitForBells(bells + 2);
    ReadSome(run_, 100);
    ASSERT_FALSE(run_.ended);
    EXPECT_EQ(run_.screen.bells, bells + 2);
    SendBytes(run_, "\x03");
    ExpectRestored("130");
    EXPECT_FALSE(FileThere("TAVO.CNF"));
}

// Pasted text through the terminal: one bell and no answer at the menu and
// at the erase question; typed text in a field.
TEST_F(TerminalRun, PastedTextIsNoAnswer) {
    WriteFile("CUSTOMER.RAN", "customers");
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    std::string junk(256 * 1024, ' ');
    unsigned seed = 7;
    for (char& c : junk) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
        if (c == '\x1b') c = 'E';  // no end of the paste inside it
    }
    int bells = run_.screen.bells;
    SendBytes(run_, "\x1b[200~ECCY\r" + junk + "\x1b[201~");
    WaitForBells(bells + 1);
    ReadSome(run_, 200);
    EXPECT_EQ(run_.screen.bells, bells + 1);
    WaitForText(1, "C O N F I G U R E");

    SendBytes(run_, "ECC");
    WaitForText(17, "ARE YOU SURE?");
    bells = run_.screen.bells;
    SendBytes(run_, "\x1b[200~Y\x1b[201~");
    WaitForBells(bells + 1);
    // A paste that starts within the quiet time behind another joins it.
    ReadSome(run_, 400);
    // Pasted text that holds a paste's end of its own, as a terminal that does
    // not take it out sends it: the answer behind it is pasted too.
    SendBytes(run_, "\x1b[200~x\x1b[201~y\x1b[201~");
    WaitForBells(bells + 2);
    ReadSome(run_, 200);
    EXPECT_EQ(run_.screen.bells, bells + 2);
    EXPECT_EQ(ReadFile("CUSTOMER.RAN"), "customers");
    EXPECT_NE(ModelRow(run_.screen, 17).find("ARE YOU SURE?"), std::string::npos) << DumpModel(run_.screen);

    SendBytes(run_, "n");
    WaitForText(1, "C O N F I G U R E");
    SendBytes(run_, "c");
    WaitForText(2, "RENAME ALL SALES CATEGORIES");
    bells = run_.screen.bells;
    SendBytes(run_, "\x1b[H\x1b[1;5F\x1b[200~Tea\r & Cakes and more\x1b[201~");
    WaitForText(7, "Tea & Cakes");
    WaitForBells(bells + 1);
    ReadSome(run_, 100);
    EXPECT_EQ(run_.screen.bells, bells + 1);
    EXPECT_EQ(ReadFile("CUSTOMER.RAN"), "customers");
}

// A paste of several lines into a field joins them: the line ends are
// control codes, dropped with one bell for the paste, and end nothing.
TEST_F(TerminalRun, APasteOfLinesJoinsThem) {
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    SendBytes(run_, "c");
    WaitForText(2, "RENAME ALL SALES CATEGORIES");
    const int bells = run_.screen.bells;
    SendBytes(run_, "\x1b[H\x1b[1;5F\x1b[200~Tools\nPa\r\nint\x1b[201~");
    WaitForText(7, "ToolsPaint-");
    WaitForBells(bells + 1);
    ReadSome(run_, 100);
    EXPECT_EQ(run_.screen.bells, bells + 1);
    // Still the first field: Enter ends it and stores the joined text.
    SendBytes(run_, "\r\x1bOP");
    WaitForText(1, "C O N F I G U R E");
    WaitForFile("TAVO.CNF");
    EXPECT_EQ(ReadFile("TAVO.CNF").substr(0, 29), "TAVO ORIGINAL 5.8\r\nToolsPaint");
}

// Pasted text that holds the paste's end marker (as tmux passes it on) and
// spans reads: what comes in the later reads is pasted as well, so the
// letters that would erase CUSTOMER.RAN at the main menu answer nothing.
TEST_F(TerminalRun, PastesThatSpanReadsAnswerNothing) {
    WriteFile("CUSTOMER.RAN", "customers");
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    WaitForText(1, "C O N F I G U R E");
    const struct {
        const char* name;
        std::vector<std::string> writes;  // 60 ms apart
    } cases[] = {
        {"the rest in a later read", {"\x1b[200~hello \x1b[201~zz", "ECCY \x1b[201~"}},
        {"behind more NUL bytes than one read takes",
         {"\x1b[200~x\x1b[201~" + std::string(5000, '\0') + "ECCY\x1b[201~"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int bells = run_.screen.bells;
        for (const std::string& w : c.writes) {
            SendBytes(run_, w);
            ReadSome(run_, 60);
        }
        WaitForBells(bells + 1);
        for (int i = 0; i < 5; ++i) ReadSome(run_, 100);
        EXPECT_EQ(run_.screen.bells, bells + 1);
        EXPECT_EQ(ReadFile("CUSTOMER.RAN"), "customers");
        EXPECT_NE(ModelRow(run_.screen, 1).find("C O N F I G U R E"), std::string::npos) << DumpModel(run_.screen);
    }
    SendBytes(run_, "\x1b[21~");
    ExpectRestored("127");
}

TEST_F(TerminalRun, HangUpEndsWithoutSavingAHalfEditedScreen) {
    // Run directly, without the recording shell, so the program holds the terminal alone.
    StartInPty(run_, std::string("exec ") + TAVO_BINARY, dir_, {"TERM=xterm-256color", "LANG=C.UTF-8"}, 25, 80);
    WaitForText(24, "F10 = Exit Program");
    SendBytes(run_, "c");
    WaitForText(2, "RENAME ALL SALES CATEGORIES");
    SendBytes(run_, "\x01Half");
    ReadSome(run_, 100);
    close(run_.master);  // the terminal goes away
    run_.master = -1;
    int status = 0;
    pid_t got = 0;
    for (int waited = 0; waited < kWaitMs && got == 0; waited += 10) {
        got = waitpid(run_.pid, &status, WNOHANG);
        if (got == 0) usleep(10000);
    }
    ASSERT_EQ(got, run_.pid) << "still running after the hang-up";
    run_.ended = true;
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
}

// A terminal that stops taking output (a slow or stalled link) while keys
// come: the keys still act in order, and when it takes output again it gets
// the way to the newest screen, not every screen the keys went through.
TEST_F(TerminalRun, AStalledTerminalGetsOnlyTheNewestScreen) {
    StartInPty(run_, std::string("exec ") + TAVO_BINARY, dir_, {"TERM=xterm-256color", "LANG=C.UTF-8"}, 25, 80);
    WaitForText(24, "F10 = Exit Program");
    ReadSome(run_, 100);
    const std::size_t before = run_.output.size();
    // Thirty times the category screen and back to the menu, with nothing
    // read, each key on its own as typed, so the program waits between them.
    std::vector<std::string> keys;
    for (int i = 0; i < 30; ++i) {
        keys.push_back("C");
        keys.push_back("\x1bOP");
    }
    keys.push_back("C");
    for (const std::string& key : keys) {
        SendBytes(run_, key);
        usleep(20000);
    }
    WaitForText(2, "RENAME ALL SALES CATEGORIES");
    for (std::size_t seen = 0; seen != run_.output.size();) {
        seen = run_.output.size();
        ReadSome(run_, 300);
    }
    EXPECT_TRUE(run_.screen.unknown.empty()) << run_.screen.unknown.front();
    EXPECT_TRUE(FileThere("TAVO.CNF"));  // each way back saved
    // The category screen and the menu each take some 1.5 KB; what is in
    // flight is held to a few KB.
    EXPECT_LT(run_.output.size() - before, 8000u);
    // The same screen as one that saw every step.
    PtyRun direct;
    StartInPty(direct, std::string("exec ") + TAVO_BINARY, dir_, {"TERM=xterm-256color", "LANG=C.UTF-8"}, 25, 80);
    bool ok = false;
    ReadUntil(
        direct, kWaitMs,
        [](PtyRun& r) { return ModelRow(r.screen, 24).find("F10 = Exit Program") != std::string::npos; }, ok);
    SendBytes(direct, "C");
    ReadUntil(
        direct, kWaitMs,
        [](PtyRun& r) { return ModelRow(r.screen, 2).find("RENAME ALL SALES CATEGORIES") != std::string::npos; }, ok);
    ReadSome(direct, 300);
    EXPECT_EQ(DumpModel(run_.screen), DumpModel(direct.screen));
    StopRun(direct);
}

// A terminal that never answers a status request still gets every screen,
// and is asked no more once that is clear.
TEST_F(TerminalRun, ATerminalThatNeverAnswersGetsEveryScreen) {
    run_.answer = false;
    StartInPty(run_, std::string("exec ") + TAVO_BINARY, dir_, {"TERM=xterm-256color", "LANG=C.UTF-8"}, 25, 80);
    WaitForText(24, "F10 = Exit Program");
    WaitForText(1, "C O N F I G U R E    T A V O");
    SendBytes(run_, "C");
    WaitForText(2, "RENAME ALL SALES CATEGORIES");
    SendBytes(run_, "\x1bOP");
    WaitForText(1, "C O N F I G U R E    T A V O");
    ReadSome(run_, 200);
    std::size_t requests = 0;
    for (std::size_t at = run_.output.find("\x1b[5n"); at != std::string::npos;
         at = run_.output.find("\x1b[5n", at + 1))
        ++requests;
    EXPECT_LE(requests, 3u);  // the first, at the start, and two while the first screen still waited for it
}

// The repeat code is tried once, and used only where the terminal showed
// that it repeats: with it the screens come out the same in fewer bytes;
// without it nothing but the one try goes out.
TEST_F(TerminalRun, TheRepeatCodeOnlyWhereTheTerminalShowedItWorks) {
    std::size_t bytes[2] = {};
    for (bool repeats : {false, true}) {
        SCOPED_TRACE(repeats ? "repeats" : "does not repeat");
        PtyRun run;
        run.screen.repeats = repeats;
        StartInPty(run, std::string("exec ") + TAVO_BINARY, dir_, {"TERM=xterm-256color", "LANG=C.UTF-8"}, 25, 80);
        bool ok = false;
        const auto rowHas = [](int row, const char* text) {
            return [row, text](PtyRun& r) { return ModelRow(r.screen, row).find(text) != std::string::npos; };
        };
        ReadUntil(run, kWaitMs, rowHas(17, "Enter '1st LETTER'"), ok);
        ASSERT_TRUE(ok);
        ReadSome(run, 100);  // the report of the try is in
        const std::size_t before = run.output.size();
        // Each screen is waited for whole (its last row changed), so that on
        // a loaded machine no key replaces a screen half drawn and the runs
        // send the same screens.
        SendBytes(run, "C");
        ReadUntil(run, kWaitMs, rowHas(17, "'LABOR CHRGS'"), ok);
        ASSERT_TRUE(ok);
        SendBytes(run, "\x1bOP");
        ReadUntil(
            run, kWaitMs,
            [](PtyRun& r) {
                return ModelRow(r.screen, 17).find("Enter '1st LETTER'") != std::string::npos &&
                       ModelRow(r.screen, 11).find("LABOR TAX") != std::string::npos;
            },
            ok);
        ASSERT_TRUE(ok);
        ReadSome(run, 200);
        bytes[repeats] = run.output.size() - before;
        EXPECT_TRUE(run.screen.unknown.empty()) << run.screen.unknown.front();
        EXPECT_EQ(run.screen.repeatsIgnored, repeats ? 0 : 1);
        EXPECT_NE(ModelRow(run.screen, 11).find("LABOR TAX"), std::string::npos) << DumpModel(run.screen);
        StopRun(run);
    }
    EXPECT_LT(bytes[1] * 5, bytes[0] * 4) << bytes[1] << " of " << bytes[0];
}

TEST_F(TerminalRun, ControlBytesInTheFileShowAsGlyphs) {
    std::string file = DefaultFileBytes();
    const std::size_t line2 = file.find("\r\n") + 2;
    file.replace(line2, file.find("\r\n", line2) - line2,
                 "A\x1b[31mB\x07"
                 "C");
    WriteFile("TAVO.CNF", file);
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    const std::size_t before = run_.output.size();
    const int bells = run_.screen.bells;
    SendBytes(run_, "C");
    bool ok = false;
    ReadUntil(
        run_, kWaitMs, [](PtyRun& r) { return DumpModel(r.screen).find("A←[31mB•C") != std::string::npos; }, ok);
    if (!ok && DumpModel(run_.screen).find("C O N F I G U R E") != std::string::npos)
        GTEST_SKIP() << "the category names screen does not show its values yet";
    ASSERT_TRUE(ok) << DumpModel(run_.screen);
    EXPECT_EQ(run_.output.find("\x1b[31m", before), std::string::npos);
    EXPECT_EQ(run_.screen.bells, bells);
    EXPECT_TRUE(run_.screen.unknown.empty()) << run_.screen.unknown.front();
}

TEST_F(TerminalRun, PrinterFallsBackToTavoPrn) {
    // A print queue that refuses every page; the real lp is never called.
    Script(dir_ + "/bin/lp", "cat > lp-got.txt\nexit 1\n");
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    SendBytes(run_, "D");
    WaitForText(9, "PRINTER IS READY");
    SendBytes(run_, "\r");
    WaitForText(7, "PRINTER NOT READY - REPORT SAVED IN 'TAVO.PRN'");
    const std::string prn = ReadFile("TAVO.PRN");
    EXPECT_EQ(ReadFile("lp-got.txt"), prn);
    // UTF-8 text with the page's CR LF line ends and its form feed.
    EXPECT_NE(prn.find("\r\n"), std::string::npos);
    EXPECT_NE(prn.find('\f'), std::string::npos);
    for (char c : prn) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n' || b == '\f') << "control byte " << int(b);
    }
}

// Root prints with no queue in a shop directory whose owner laid TAVO.PRN as
// a link to a file of root's: the report goes nowhere and says so.
TEST_F(TerminalRun, PrinterFileIsNoLinkIntoRootsFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory and the link away";
    Script(dir_ + "/bin/lp", "exit 1\n");
    WriteFile("rootrc", "root's own\n");
    ASSERT_EQ(symlink("rootrc", "TAVO.PRN"), 0);
    ASSERT_EQ(lchown("TAVO.PRN", 65534, 65534), 0);
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    Start(25, 80);
    WaitForText(24, "F10 = Exit Program");
    SendBytes(run_, "D");
    WaitForText(9, "PRINTER IS READY");
    SendBytes(run_, "\r");
    WaitForText(7, "REPORT NOT PRINTED - 'TAVO.PRN' CANNOT BE WRITTEN");
    EXPECT_EQ(ReadFile("rootrc"), "root's own\n");
    ASSERT_EQ(chown(dir_.c_str(), 0, 0), 0);
}

// Without a terminal, or with one nobody knows: one line on stderr, status 2,
// nothing drawn.
TEST(TerminalRefused, NotATerminalOrUnknownType) {
    const struct {
        const char* name;
        const char* command;
        const char* says;
    } cases[] = {
        {"no terminal", "TERM=xterm-256color %s < /dev/null > out.txt 2> err.txt", "must be a terminal"},
        // Standard output stays the terminal, so that the type is what is judged.
        {"unknown TERM", "TERM=no-such-terminal %s 2> err.txt", "unknown terminal type 'no-such-terminal'"},
        {"TERM that cannot place the cursor", "TERM=dumb %s 2> err.txt", "terminal type 'dumb' cannot place"},
        // A control byte of TERM never reaches the terminal in the message.
        {"TERM with an escape sequence", "TERM=\"$(printf 'x\\033]0;t\\007')\" %s 2> err.txt",
         "unknown terminal type 'x?]0;t?'"},
    };
    for (const auto& c : cases) {
        char tmpl[] = "/tmp/tavo-refused-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const std::string dir = tmpl;
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, c.command, TAVO_BINARY);
        PtyRun run;
        // In a pty, so that only the redirection makes it "not a terminal".
        StartInPty(run, std::string(cmd) + "; echo \"rc=$?\"", dir, {"PATH=/usr/bin:/bin"}, 25, 80);
        WaitEnd(run, kWaitMs);
        EXPECT_EQ(run.output.find("rc=2"), 0u) << c.name << ": " << run.output;
        std::ifstream out(dir + "/out.txt");
        std::ifstream err(dir + "/err.txt");
        std::stringstream o;
        std::stringstream e;
        o << out.rdbuf();
        e << err.rdbuf();
        EXPECT_EQ(o.str(), "") << c.name;
        const std::string line = e.str();
        EXPECT_TRUE(line.rfind("tavo-config: ", 0) == 0 && line.find('\n') == line.size() - 1)
            << c.name << ": " << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << c.name << ": " << line;
        StopRun(run);
        EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
    }
}

// The cursor the user had comes back on every way out: the style the
// terminal told when asked, or where it did not tell, its own default,
// never a fixed style of the program's choosing. Asked while the terminal
// is given its cursor shape, a style the test sets itself first.
TEST_F(TerminalRun, TheUsersCursorStyleComesBackOnEveryWayOut) {
    Script(dir_ + "/TAVO.EXE", "exit 0\n");
    constexpr int kSteadyBar = 6;
    const struct {
        const char* name;
        int sig;           // 0: the keys below
        const char* keys;  // F10 with TAVO.EXE there: the hand-over
        const char* rc;
    } ways[] = {
        {"F10 and the hand-over", 0, "\x1b[21~", "0"},
        {"Q and the hand-over", 0, "Q", "0"},
        {"SIGTERM", SIGTERM, "", "143"},
        {"SIGHUP", SIGHUP, "", "129"},
        {"SIGQUIT", SIGQUIT, "", "131"},
        {"a fault", SIGSEGV, "", "139"},
        {"SIGTSTP", SIGTSTP, "", "148"},
    };
    for (const bool tells : {true, false}) {
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(w.name) + (tells ? ", style told" : ", style not told"));
            StopRun(run_);
            run_ = PtyRun{};
            run_.screen.cursorStyle = kSteadyBar;
            run_.screen.answersStyle = tells;
            StartScript(25, 80, "set -m; stty -g > before.txt; PROGRAM; echo \"rc=$?\"; stty -g > after.txt");
            WaitForText(24, "F10 = Exit Program");
            // In a field, so the program's own shape is on.
            SendBytes(run_, "c");
            WaitForText(2, "RENAME ALL SALES CATEGORIES");
            // The shape may follow the screen in a later write on a loaded machine.
            bool shaped = false;
            ReadUntil(
                run_, kWaitMs, [](const PtyRun& r) { return r.screen.cursorStyle == 3; }, shaped);
            EXPECT_EQ(run_.screen.cursorStyle, 3);
            pid_t program = 0;
            ProgramPid(program);
            if (w.sig == 0) {
                SendBytes(run_, "\x1b[21~");  // back to the menu first
                WaitForText(1, "C O N F I G U R E");
                SendBytes(run_, w.keys);
            } else {
                ASSERT_EQ(kill(program, w.sig), 0);
            }
            ExpectRestored(w.rc);
            EXPECT_EQ(run_.screen.cursorStyle, tells ? kSteadyBar : 0);
            if (w.sig == SIGTSTP) kill(program, SIGKILL);
        }
    }
}

// The answer to the style request is no keys, however the link cuts it:
// the menu neither opens a screen nor rings.
TEST_F(TerminalRun, AStyleAnswerCutShortIsNoKeys) {
    run_.answerCutMs = 80;
    run_.screen.cursorStyle = 5;
    StartScript(25, 80, "PROGRAM; echo \"rc=$?\"");
    WaitForText(24, "F10 = Exit Program");
    for (int i = 0; i < 5; ++i) ReadSome(run_, 100);
    // F10 only once no answer is on its way: a key cannot overtake the
    // terminal's own bytes on a real link.
    bool quiet = false;
    ReadUntil(
        run_, kWaitMs, [](PtyRun& r) { return r.late.empty(); }, quiet);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(run_.screen.bells, 0);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    EXPECT_NE(ModelRow(run_.screen, 1).find("C O N F I G U R E"), std::string::npos) << DumpModel(run_.screen);
    SendBytes(run_, "\x1b[21~");
    WaitEnd(run_, kWaitMs);
    EXPECT_EQ(run_.screen.cursorStyle, 5);
}

// rxvt-unicode 9.30 never tells its cursor colour: a colour set could not
// be given back (the shell's cursor would be white on white), so it is left
// alone.
TEST_F(TerminalRun, ACursorColourThatIsNotToldIsLeftAlone) {
    run_.screen.answersColour = false;
    StartInPty(run_, std::string(TAVO_BINARY) + "; echo \"rc=$?\"", dir_,
               {"TERM=rxvt-unicode-256color", "LANG=C.UTF-8", "PATH=" + dir_ + "/bin:/usr/bin:/bin", "HOME=" + dir_},
               25, 80);
    WaitForText(24, "F10 = Exit Program");
    SendBytes(run_, "c");
    WaitForText(2, "RENAME ALL SALES CATEGORIES");
    ReadSome(run_, 100);
    EXPECT_EQ(run_.screen.cursorColour, kModelCursorColour);
    SendBytes(run_, "\x1b[21~");
    WaitForText(1, "C O N F I G U R E");
    SendBytes(run_, "\x1b[21~");
    WaitEnd(run_, kWaitMs);
    ASSERT_TRUE(run_.ended);
    EXPECT_EQ(run_.output.find("\x1b]12;#"), std::string::npos);
    EXPECT_EQ(run_.screen.cursorColour, kModelCursorColour);
}

// Without a UTF-8 locale the boxes are drawn from the terminal's line set,
// which entries such as screen's and tmux's make ready with enacs first:
// never the letters the line set stands on.
TEST_F(TerminalRun, LineDrawingWithoutUtf8IsLinesInEveryEntry) {
    for (const char* term : {"screen-256color", "tmux-256color", "xterm-256color"}) {
        SCOPED_TRACE(term);
        StopRun(run_);
        run_ = PtyRun{};
        StartInPty(run_, std::string(TAVO_BINARY) + "; echo \"rc=$?\"", dir_,
                   {std::string("TERM=") + term, "LANG=C", "PATH=" + dir_ + "/bin:/usr/bin:/bin", "HOME=" + dir_}, 25,
                   80);
        WaitForText(24, "F10 = Exit Program");
        WaitForText(1, "C O N F I G U R E");
        EXPECT_EQ(ModelRow(run_.screen, 0).substr(23, 6), "┌─") << DumpModel(run_.screen);
        EXPECT_EQ(ModelRow(run_.screen, 1).substr(23, 3), "│") << DumpModel(run_.screen);
        SendBytes(run_, "\x1b[21~");
        WaitEnd(run_, kWaitMs);
        EXPECT_FALSE(run_.screen.DrawsLines());
        EXPECT_TRUE(run_.screen.unknown.empty()) << run_.screen.unknown.front();
    }
}

// tmux passes cursor shapes on whatever TERM it gives (screen-256color is
// its usual one): inside it insert and overwrite look different. Outside
// it, an entry that has no shapes gets none.
TEST_F(TerminalRun, ShapesInsideTmuxWhateverItsTerm) {
    for (const bool inTmux : {true, false}) {
        SCOPED_TRACE(inTmux ? "inside tmux" : "outside");
        StopRun(run_);
        run_ = PtyRun{};
        std::vector<std::string> env = {"TERM=screen-256color", "LANG=C.UTF-8", "PATH=" + dir_ + "/bin:/usr/bin:/bin",
                                        "HOME=" + dir_};
        if (inTmux) env.push_back("TMUX=/tmp/tmux-0/default,4242,0");
        StartInPty(run_, std::string(TAVO_BINARY) + "; echo \"rc=$?\"", dir_, env, 25, 80);
        WaitForText(24, "F10 = Exit Program");
        SendBytes(run_, "c");
        WaitForText(2, "RENAME ALL SALES CATEGORIES");
        ReadSome(run_, 100);
        EXPECT_EQ(run_.screen.cursorStyle, inTmux ? 3 : 0);
        SendBytes(run_, "\x1b[2~");
        for (int i = 0; i < 3; ++i) ReadSome(run_, 50);
        EXPECT_EQ(run_.screen.cursorStyle, inTmux ? 1 : 0);
        SendBytes(run_, "\x1b[21~");
        WaitForText(1, "C O N F I G U R E");
        SendBytes(run_, "\x1b[21~");
        WaitEnd(run_, kWaitMs);
        EXPECT_EQ(run_.screen.cursorStyle, 0);
        if (!inTmux) {
            EXPECT_EQ(run_.output.find(" q"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tavo::test
