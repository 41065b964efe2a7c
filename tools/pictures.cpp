// tavo-pictures: drives the real screens in-process on a scripted device and
// writes each as an SVG picture, for the README and the manual.
//
//   tavo-pictures OUTPUT_DIR
//
// Each picture runs the main menu from start-up in a fresh directory of its
// own, in a child process: the keys are typed, and the screen that is on
// view when the program waits for the next key (or hands over to TAVO.EXE)
// is the picture. A screen that does not exist yet shows nothing but the
// main menu again and is left out.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screen_svg.h"
#include "scripted.h"
#include "shell/shell.h"

namespace {

using namespace tavo;

struct Shot {
    const char* file;  // under the output directory, without .svg
    const char* title;
    std::vector<KeyPress> keys;
    bool withDataFiles;  // CUSTOMER.RAN and INVOICE.RAN present, for the erase screen
};

KeyPress Key(char c) { return KeyPress{static_cast<std::uint8_t>(c), 0}; }

std::vector<Shot> Shots() {
    return {
        {"main-menu", "The main menu", {}, false},
        {"reset-message", "R: the settings are reset to their defaults", {Key('R')}, false},
        {"saving-on-exit", "Q or F10: the settings are saved, then TAVO.EXE is started", {Key('Q')}, false},
        {"category-names", "C: the sales category names", {Key('C')}, false},
        {"settings-report", "D: the settings report goes to the printer", {Key('D')}, false},
        {"erase-warning", "E: erasing a data file, the first warning", {Key('E')}, true},
        {"labor-tax", "L: sales tax on labour", {Key('L')}, false},
        {"numbers", "N: starting customer number, copies and tax rate", {Key('N')}, false},
        {"printing-setup", "P: the printing set-up menu", {Key('P')}, false},
        {"printing-graphics", "P then G: graphic or text characters", {Key('P'), Key('G')}, false},
        {"printing-paper", "P then P: paper and starting line", {Key('P'), Key('P')}, false},
        {"printing-envelopes", "P then E: window envelopes or labels", {Key('P'), Key('E')}, false},
        {"header-lines", "P then H: the header lines", {Key('P'), Key('H')}, false},
        {"footer-lines", "P then F: the footer lines", {Key('P'), Key('F')}, false},
    };
}

// One picture's run; it ends with the child's exit.
struct Stage {
    scripted::Script script;
    std::string path;
    std::string title;
};

// Child exit statuses.
constexpr int kWritten = 0;
constexpr int kNoScreen = 3;  // nothing but the main menu again
constexpr int kWriteFailed = 4;
constexpr int kSpinning = 5;

// Writes the picture of the screen last on view and ends the child. The
// first recorded frame is the main menu as it stood when the first key was
// taken.
[[noreturn]] void Finish(const Stage& stage) {
    const scripted::Script& script = stage.script;
    if (!script.frames.empty() && script.lastPresented.cells == script.frames.front().cells) _exit(kNoScreen);
    std::string svg;
    RenderScreenSvg(script.lastPresented, stage.title, svg);
    std::ofstream out(stage.path, std::ios::binary | std::ios::trunc);
    out << svg;
    out.close();
    _exit(out ? kWritten : kWriteFailed);
}

void Attach(Console& con, Stage& stage) {
    Stage* s = &stage;
    stage.script.hooks.outOfKeys = [s]() { Finish(*s); };
    stage.script.hooks.runProgram = [s](const std::string&) { Finish(*s); };
    stage.script.hooks.spinning = []() { _exit(kSpinning); };
    scripted::Attach(con, stage.script);
}

// Runs one picture in a child in a fresh directory; status is the child's.
void TakePicture(const Shot& shot, const std::filesystem::path& outDir, int& status) {
    status = -1;
    std::string dir = (std::filesystem::temp_directory_path() / "tavo-pictures-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) return;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(kWriteFailed);
        if (shot.withDataFiles) {
            std::ofstream("CUSTOMER.RAN") << "customers";
            std::ofstream("INVOICE.RAN") << "invoices";
        }
        Stage stage;
        stage.script.keys.assign(shot.keys.begin(), shot.keys.end());
        stage.path = (outDir / (std::string(shot.file) + ".svg")).string();
        stage.title = std::string("tavo-config - ") + shot.title;
        App app;
        Attach(app.Con, stage);
        MainMenu(app);
        _exit(kWriteFailed);  // the menu does not return while it has a device
    }
    int raw = 0;
    if (pid > 0 && ::waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) status = WEXITSTATUS(raw);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path outDir = std::filesystem::absolute(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    int failures = 0;
    for (const Shot& shot : Shots()) {
        int status = -1;
        TakePicture(shot, outDir, status);
        if (status == kWritten) {
            std::printf("wrote   %s.svg\n", shot.file);
        } else if (status == kNoScreen) {
            // A screen still to come: an old picture of it would mislead.
            std::filesystem::remove(outDir / (std::string(shot.file) + ".svg"), ec);
            std::printf("skipped %s (no such screen yet)\n", shot.file);
        } else {
            std::fprintf(stderr, "failed  %s (status %d)\n", shot.file, status);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
