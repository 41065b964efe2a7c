// The Windows build's real tavo-config.exe under Wine in a pseudo-terminal:
// the cells of the console screen, keys from the terminal as console key
// events, and the hand-over to TAVO.EXE with its exit code coming back.
// Runs when TAVO_WINDOWS_BUILD names a Windows build directory (tools/test-windows).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "pty_driver.h"

namespace tavo::test {
namespace {

constexpr int kWaitMs = 20000;  // Wine's start on a loaded machine

class WineRun : public InTempDir {
  protected:
    void SetUp() override {
        const char* build = std::getenv("TAVO_WINDOWS_BUILD");
        if (build == nullptr || *build == '\0') {
            GTEST_SKIP() << "runs from tools/test-windows, which names the Windows build in TAVO_WINDOWS_BUILD";
        }
        build_ = build;
        const char* prefix = std::getenv("WINEPREFIX");
        prefix_ = prefix != nullptr && *prefix != '\0' ? prefix : build_ + "/wineprefix";
        InTempDir::SetUp();
        std::filesystem::copy_file(build_ + "/src/tavo-config.exe", dir_ + "/tavo-config.exe");
    }
    void TearDown() override {
        if (build_.empty()) return;
        StopRun(run_);
        InTempDir::TearDown();
    }

    void WithStub() { std::filesystem::copy_file(build_ + "/tests/tavo_stub_program.exe", dir_ + "/TAVO.EXE"); }

    void Start(const std::string& tail = "", int rows = 25, int cols = 80) {
        // Wine in place of the shell, so its exit status is the program's own
        // and Ctrl-C reaches no shell that would end the run.
        std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8",          "PATH=/usr/bin:/bin",
                                        "HOME=" + dir_,        "WINEPREFIX=" + prefix_, "WINEDEBUG=-all"};
        env.insert(env.end(), env_.begin(), env_.end());
        StartInPty(run_, "exec wine tavo-config.exe" + tail, dir_, env, rows, cols);
    }

    void WaitForText(int row, const std::string& text) { ExpectRowText(run_, kWaitMs, row, text); }

    // Wine's console takes the terminal out of line mode only a moment after
    // the first screen, discarding what was typed before: keys wait for it.
    void WaitForKeys() {
        WaitForText(1, "C O N F I G U R E");
        bool ok = false;
        ReadUntil(
            run_, kWaitMs,
            [](PtyRun& r) {
                struct termios t {};
                return tcgetattr(r.master, &t) == 0 && (t.c_lflag & ICANON) == 0;
            },
            ok);
        ASSERT_TRUE(ok) << "the terminal stayed in line mode";
    }

    void WaitForFile(const std::string& name) { ExpectFileAppears(run_, kWaitMs, name); }

    void ExpectStatus(int status) {
        WaitEnd(run_, kWaitMs);
        ASSERT_TRUE(run_.ended);
        ASSERT_TRUE(WIFEXITED(run_.status)) << "wait status " << run_.status;
        EXPECT_EQ(WEXITSTATUS(run_.status), status);
    }

    int Attr(int row, int col) { return ModelAttribute(CellOf(run_.screen, row, col)); }

    // A DOS program in TAVO.EXE's place.
    void WithDosProgram() {
        std::string dos(0x200, '\0');
        dos[0] = 'M';
        dos[1] = 'Z';
        dos[0x3C] = '\x40';  // no "PE" where the newer header would be
        WriteFile("TAVO.EXE", dos);
    }

    // The Windows name of a directory here, through Wine's drive Z:.
    static std::string WindowsName(std::string path) {
        for (char& c : path)
            if (c == '/') c = '\\';
        return "Z:" + path;
    }

    // Everything Wine's console showed, its rows joined.
    std::string Shown() {
        std::string shown;
        for (int row = 0; row < run_.screen.rows; ++row) shown += ModelRow(run_.screen, row);
        return shown;
    }

    std::string build_;
    std::string prefix_;
    std::vector<std::string> env_;  // besides the run's own
    PtyRun run_;
};

TEST_F(WineRun, MainMenuCellsKeysAndF10HandsOverWithTheExitCode) {
    WithStub();
    Start();
    WaitForText(24, "F10 = Exit Program");
    WaitForText(1, "C O N F I G U R E    T A V O");
    WaitForKeys();
    EXPECT_EQ(ModelRow(run_.screen, 0).substr(23, 9), "╔══");
    EXPECT_EQ(Attr(0, 23), 0x0F);        // the title box, white on black
    EXPECT_EQ(Attr(3, 0) & 0x70, 0x10);  // the blue screen
    EXPECT_NE(ModelRow(run_.screen, 8).find("CATEGORIES"), std::string::npos);
    EXPECT_EQ(Attr(8, 10), 0x0E);  // menu lines yellow on black
    EXPECT_EQ(ModelRow(run_.screen, 23), std::string(80, '_'));
    EXPECT_FALSE(FileThere("TAVO.CNF"));

    // Esc at the menu saves and draws it again.
    SendBytes(run_, "\x1b");
    WaitForFile("TAVO.CNF");
    WaitForText(1, "C O N F I G U R E");
    // Ctrl-C is a key here, never the end of the program; F1 redraws.
    const int bells = run_.screen.bells;
    SendBytes(run_, "\x03");
    bool rang = false;
    ReadUntil(
        run_, kWaitMs, [&](PtyRun& r) { return r.screen.bells > bells; }, rang);
    EXPECT_TRUE(rang) << "Ctrl-C at the menu is a wrong key, answered by the bell";
    SendBytes(run_, "\x1bOP");
    WaitForText(1, "C O N F I G U R E");
    WriteFile("STATUS.TXT", "7");
    SendBytes(run_, "\x1b[21~");  // F10
    ExpectStatus(7);
    ASSERT_TRUE(FileThere("STARTED.TXT"));
    EXPECT_NE(ReadFile("STARTED.TXT").find("TAVO.EXE"), std::string::npos);
    EXPECT_EQ(ReadFile("TAVO.CNF").substr(0, 19), "TAVO ORIGINAL 5.8\r\n");
}

TEST_F(WineRun, QuitSavesAnEditAndStartsTavoExe) {
    WithStub();
    Start();
    WaitForKeys();
    SendBytes(run_, "C");  // the first category name: Home, Ctrl-Q Ctrl-Y, typed anew, F10
    WaitForText(7, "Enter New Name For Sales Category #1");
    SendBytes(run_, "\x1b[H\x11\x19Parts\x1b[21~");
    WaitForText(1, "C O N F I G U R E");
    SendBytes(run_, "Q");
    ExpectStatus(42);
    EXPECT_EQ(SlotInFile(1), "Parts");
    EXPECT_TRUE(FileThere("STARTED.TXT"));
}

TEST_F(WineRun, WithoutTavoExeTheStatusIs127AndOneLineSaysWhy) {
    Start();
    WaitForKeys();
    SendBytes(run_, "Q");
    ExpectStatus(127);
    EXPECT_NE(run_.output.find("tavo-config: cannot start TAVO.EXE: "), std::string::npos);
    EXPECT_TRUE(FileThere("TAVO.CNF")) << "the settings are saved before the hand-over";
}

// A DOS TAVO.EXE: the start is refused for its format, and the line says
// what the file is and what to do.
// A DOS TAVO.EXE without dosbox.exe on the PATH: the start is refused for
// its format, and the line says what the file is and what to do.
TEST_F(WineRun, ADosProgramIsNamedWhenNoEmulatorIsAtHand) {
    WithDosProgram();
    Start();
    WaitForKeys();
    SendBytes(run_, "Q");
    ExpectStatus(127);
    // Wine's console draws the error output as cells of its own, the line
    // wrapped at the window's edge.
    EXPECT_NE(Shown().find("tavo-config: cannot start TAVO.EXE: TAVO.EXE is a DOS program and no DOS emulator is at "
                           "hand: install DOSBox (dosbox.exe on the PATH) or name one in TAVO_DOS_EMULATOR (see the "
                           "manual)"),
              std::string::npos)
        << DumpModel(run_.screen);
    EXPECT_TRUE(FileThere("TAVO.CNF")) << "the settings are saved before the hand-over";
}

// A DOS TAVO.EXE with a stand-in dosbox.exe on the PATH, or named by the
// shop: it is given the current directory to mount as C:, the program to
// run and the way out, and its exit status is the program's.
TEST_F(WineRun, ADosProgramIsStartedThroughDosboxExe) {
    const struct {
        const char* what;
        std::string variable;  // TAVO_DOS_EMULATOR, where set
        std::string head;      // the arguments before the mount's
    } cases[] = {
        {"dosbox.exe on the PATH", "", ""},
        {"the shop's command, .exe left out", "TAVO_DOS_EMULATOR=dosbox -conf \"my dosbox.conf\"",
         "-conf\nmy dosbox.conf\n"},
    };
    std::filesystem::create_directory(dir_ + "/emulator");
    std::filesystem::copy_file(build_ + "/tests/tavo_stub_dosbox.exe", dir_ + "/emulator/dosbox.exe");
    WithDosProgram();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StopRun(run_);
        run_ = PtyRun{};
        std::filesystem::remove("DOSBOX-ARGS.TXT");
        // Wine puts WINEPATH before the Windows PATH.
        env_ = {"WINEPATH=" + WindowsName(dir_ + "/emulator")};
        if (!c.variable.empty()) env_.push_back(c.variable);
        Start();
        WaitForKeys();
        SendBytes(run_, "Q");
        ExpectStatus(5);
        EXPECT_EQ(ReadFile("DOSBOX-ARGS.TXT"),
                  c.head + "-c\nmount c \"" + WindowsName(dir_) + "\"\n-c\nc:\n-c\nTAVO.EXE\n-c\nexit\n");
        EXPECT_TRUE(FileThere("TAVO.CNF"));
    }
}

TEST_F(WineRun, ASmallWindowAsksToBeEnlargedAndCtrlCLeavesWithoutSaving) {
    WithStub();
    Start("", 20, 60);
    bool asked = false;
    ReadUntil(
        run_, kWaitMs,
        [](PtyRun& r) {
            std::string shown;
            for (int row = 0; row < r.screen.rows; ++row) shown += ModelRow(r.screen, row) + " ";
            return shown.find("80 COLUMNS BY 24 ROWS") != std::string::npos;
        },
        asked);
    ASSERT_TRUE(asked) << DumpModel(run_.screen);
    bool raw = false;
    ReadUntil(
        run_, kWaitMs,
        [](PtyRun& r) {
            struct termios t {};
            return tcgetattr(r.master, &t) == 0 && (t.c_lflag & ICANON) == 0;
        },
        raw);
    // A key typed meanwhile answers nothing: Q would save and hand over.
    SendBytes(run_, "Q");
    SendBytes(run_, "\x03");
    ExpectStatus(130);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    EXPECT_FALSE(FileThere("STARTED.TXT"));
}

TEST_F(WineRun, OptionsNeedNoConsoleAndTheScreensNeedOne) {
    Start(" --list");
    ExpectStatus(0);
    EXPECT_NE(run_.output.find("Sale Cat #1"), std::string::npos) << run_.output;
    StopRun(run_);
    run_ = PtyRun{};
    Start(" < /dev/null");
    ExpectStatus(2);
    // Wine's console draws the error output as cells of its own.
    std::string shown;
    for (int row = 0; row < run_.screen.rows; ++row) shown += ModelRow(run_.screen, row);
    EXPECT_NE(shown.find("tavo-config: standard input and output must be a console"), std::string::npos)
        << DumpModel(run_.screen);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
}

// A listing that cannot be written whole is a failure, as on every system.
TEST_F(WineRun, OutputThatCannotBeWrittenFails) {
    Start(" --list > /dev/full 2> err.txt");
    ExpectStatus(1);
    EXPECT_NE(ReadFile("err.txt").find("tavo-config: cannot write standard output"), std::string::npos);
}

}  // namespace
}  // namespace tavo::test
