// A DOS TAVO.EXE handed over to a DOS emulator by the real program in a
// pseudo-terminal: a stand-in emulator that records what it was given, and
// Debian's dosbox under an X server of its own running a DOS program that
// copies TAVO.CNF.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/emulator.h"
#include "harness.h"
#include "pty_driver.h"

namespace tavo::test {
namespace {

constexpr int kWaitMs = 5000;
constexpr int kEmulatorWaitMs = 30000;  // the emulator's start on a loaded machine

const std::string kF10 = "\x1b[21~";

// A DOS header and nothing to run: enough for the program's judgement.
std::string DosBytes() {
    std::string dos(0x200, '\0');
    dos[0] = 'M';
    dos[1] = 'Z';
    dos[0x3C] = '\x40';
    return dos;
}

class EmulatorRun : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        ASSERT_EQ(mkdir((dir_ + "/bin").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir_ + "/home").c_str(), 0755), 0);
    }
    void TearDown() override {
        StopRun(run_);
        InTempDir::TearDown();
    }

    // A directory for the shop, named name, holding TAVO.EXE with mode.
    std::string Shop(const std::string& name, const std::string& program, mode_t mode) {
        const std::string shop = dir_ + "/" + name;
        std::filesystem::create_directories(shop);
        WriteFile(shop + "/TAVO.EXE", program);
        EXPECT_EQ(chmod((shop + "/TAVO.EXE").c_str(), mode), 0);
        return shop;
    }

    void Start(const std::string& shop, std::vector<std::string> env) {
        env.insert(env.end(), {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + dir_ + "/home"});
        StartInPty(run_, std::string("exec ") + TAVO_BINARY, shop, env, 25, 80);
    }

    // The first category name typed anew, saved with F10, then leave with
    // the key given.
    void EditAndLeave(const std::string& leave) {
        ExpectRowText(run_, kWaitMs, 24, "F10 = Exit Program");
        SendBytes(run_, "C");
        ExpectRowText(run_, kWaitMs, 7, "Enter New Name For Sales Category #1");
        SendBytes(run_, "\x1b[H\x11\x19Parts" + kF10);
        ExpectRowText(run_, kWaitMs, 1, "C O N F I G U R E");
        SendBytes(run_, leave);
    }

    void ExpectStatus(int status, int waitMs) {
        WaitEnd(run_, waitMs);
        ASSERT_TRUE(run_.ended) << "still running";
        ASSERT_TRUE(WIFEXITED(run_.status)) << "wait status " << run_.status;
        EXPECT_EQ(WEXITSTATUS(run_.status), status)
            << run_.output.substr(run_.output.size() > 400 ? run_.output.size() - 400 : 0);
    }

    // The one line the program wrote on leaving, from the name on.
    std::string CannotStartLine() {
        const std::size_t at = run_.output.find("tavo-config: cannot start TAVO.EXE: ");
        if (at == std::string::npos) return "";
        return run_.output.substr(at, run_.output.find("\r\n", at) - at);
    }

    PtyRun run_;
};

using Env = std::vector<std::string>;
using Words = std::vector<std::string>;

// What the emulator is given and what comes of it, with a stand-in that
// records its arguments one a line in ARGS.TXT and ends with status 9.
TEST_F(EmulatorRun, TheEmulatorsCommandOrTheLineThatSaysWhyNot) {
    const std::string recorder = "#!/bin/sh\nprintf '%s\\n' \"$@\" > ARGS.TXT\nexit 9\n";
    WriteFile(dir_ + "/bin/dosbox", recorder);
    ASSERT_EQ(chmod((dir_ + "/bin/dosbox").c_str(), 0755), 0);
    WriteFile(dir_ + "/bin/my emulator", recorder);
    ASSERT_EQ(chmod((dir_ + "/bin/my emulator").c_str(), 0755), 0);
    const std::string path = "PATH=" + dir_ + "/bin";
    const std::string display = "DISPLAY=:99";
    const struct {
        const char* what;
        std::string shop;
        std::vector<std::string> env;
        int status;
        std::vector<std::string> args;  // none: nothing was started
        const char* line;               // a part of the line where nothing starts
    } cases[] = {
        {"dosbox on the PATH, a display", "a", Env{path, display}, 9,
         Words{"-c", "mount c \"" + dir_ + "/a\"", "-c", "c:", "-c", "TAVO.EXE", "-c", "exit"}, ""},
        {"no display", "b", Env{path}, 127, Words{},
         "dosbox has no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"a Wayland display", "c", Env{path, "WAYLAND_DISPLAY=wayland-0"}, 9,
         Words{"-c", "mount c \"" + dir_ + "/c\"", "-c", "c:", "-c", "TAVO.EXE", "-c", "exit"}, ""},
        // The shop's command as its words say, display or not; its status
        // is the program's.
        {"the shop's command", "it's 100% main street",
         Env{path, "TAVO_DOS_EMULATOR='my emulator' -conf \"$HOME/dosbox.conf\" ;"}, 9,
         Words{"-conf", "$HOME/dosbox.conf", ";", "-c", "mount c \"" + dir_ + "/it's 100%% main street\"", "-c",
               "c:", "-c", "TAVO.EXE", "-c", "exit"},
         ""},
        {"a file name parted at its blank", "d", Env{path, "TAVO_DOS_EMULATOR=" + dir_ + "/bin/my emulator"}, 127,
         Words{}, "No such file or directory"},
        {"turned off", "e", Env{path, display, "TAVO_DOS_EMULATOR="}, 127, Words{},
         "TAVO_DOS_EMULATOR is empty, which turns the DOS emulator off"},
        {"the shop's command missing", "f", Env{path, display, "TAVO_DOS_EMULATOR=dosbox-x"}, 127, Words{},
         "dosbox-x (TAVO_DOS_EMULATOR): not found on the PATH"},
        {"a name the mount cannot take", "say \"hi\"", Env{path, display}, 127, Words{},
         "its name holds a double quote; move it to a directory whose name the emulator can take"},
        {"no dosbox on the PATH", "g", Env{"PATH=" + dir_ + "/home", display}, 127, Words{},
         "TAVO.EXE is a DOS program and no DOS emulator is at hand: install DOSBox (dosbox on the PATH) or name one "
         "in TAVO_DOS_EMULATOR (see the manual)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shop = Shop(c.shop, DosBytes(), 0644);
        StopRun(run_);
        run_ = PtyRun{};
        Start(shop, c.env);
        ExpectRowText(run_, kWaitMs, 24, "F10 = Exit Program");
        SendBytes(run_, "Q");
        ExpectStatus(c.status, kWaitMs);
        EXPECT_EQ(ReadFile(shop + "/TAVO.CNF"), DefaultFileBytes()) << "saved before the hand-over";
        if (c.args.empty()) {
            EXPECT_FALSE(FileThere(shop + "/ARGS.TXT"));
            EXPECT_EQ(CannotStartLine().rfind("tavo-config: cannot start TAVO.EXE: ", 0), 0u) << run_.output;
            EXPECT_NE(CannotStartLine().find(c.line), std::string::npos) << CannotStartLine();
            continue;
        }
        std::string expected;
        for (const auto& a : c.args) expected += a + "\n";
        EXPECT_EQ(ReadFile(shop + "/ARGS.TXT"), expected);
    }
}

// An X server of its own for the emulator's window, ended with the test.
class XServer {
  public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // Without -noreset the server resets as its last client leaves,
            // and the next case's emulator, connecting meanwhile, finds no
            // display: a window that widens on a loaded machine.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "800x600x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display's number once it takes clients.
        std::string number;
        struct pollfd p = {fds[0], POLLIN, 0};
        const long long end = MonotonicMs() + 20000;
        while (number.find('\n') == std::string::npos && MonotonicMs() < end) {
            if (poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;
            number += c;
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    return FindOnPath(program, path != nullptr ? path : "/usr/bin:/bin", ':', true).has_value();
}

class DosboxRun : public EmulatorRun {
  protected:
    void SetUp() override {
        for (const char* program : {"dosbox", "nasm", "Xvfb"})
            if (!OnPath(program)) GTEST_SKIP() << program << " is not installed (tools/install-deps --test)";
        EmulatorRun::SetUp();
        std::string out;
        ASSERT_EQ(
            Shell("nasm -f bin -o " + dir_ + "/copy.exe " + TAVO_SOURCE_DIR + "/tests/fixtures/copy_cnf.asm 2>&1", out),
            0)
            << out;
        program_ = ReadFile(dir_ + "/copy.exe");
        x_.emplace();
        ASSERT_FALSE(x_->Display().empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        EmulatorRun::TearDown();
        x_.reset();
    }

    std::string program_;
    std::optional<XServer> x_;
};

// Leaving with Q or F10 after an edit runs the DOS program in the emulator
// on the settings just saved: its copy of TAVO.CNF is the file byte for
// byte. Without an execute bit and from a directory with a blank alike.
TEST_F(DosboxRun, TheDosProgramRunsOnTheSettingsJustSaved) {
    const struct {
        const char* what;
        std::string leave;
        mode_t mode;
        const char* shop;
    } cases[] = {
        {"Q", "Q", 0755, "q"},
        {"F10", kF10, 0755, "f10"},
        {"Q without an execute bit", "Q", 0644, "q-plain"},
        {"F10 without an execute bit", kF10, 0644, "f10-plain"},
        {"a directory with a blank", "Q", 0644, "main street"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shop = Shop(c.shop, program_, c.mode);
        StopRun(run_);
        run_ = PtyRun{};
        Start(shop, {"PATH=/usr/bin:/bin", "DISPLAY=" + x_->Display(), "SDL_AUDIODRIVER=dummy"});
        EditAndLeave(c.leave);
        // The emulator's own status: 0 once it left.
        ExpectStatus(0, kEmulatorWaitMs);
        const std::string saved = ReadFile(shop + "/TAVO.CNF");
        EXPECT_NE(saved.find("\r\nParts\r\n"), std::string::npos) << "the edit was saved";
        ASSERT_TRUE(FileThere(shop + "/COPY.CNF")) << "the DOS program did not run\n" << run_.output;
        EXPECT_EQ(ReadFile(shop + "/COPY.CNF"), saved);
        // The emulator keeps its own settings in the private home, nothing
        // in the shop's directory.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(shop)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"COPY.CNF", "TAVO.CNF", "TAVO.EXE"}));
    }
}

}  // namespace
}  // namespace tavo::test
