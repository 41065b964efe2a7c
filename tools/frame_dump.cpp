// tavo-frame: prints the main menu as the program's own console holds it when
// it first waits for a key, for tools/test-terminals to compare a real
// emulator's cells with.
//
//   tavo-frame
//
// 25 lines of text (UTF-8, the CP437 glyphs), then 25 lines of 160 hex digits
// (one attribute a cell), then "cursor ROW COL". It runs in a fresh
// directory of its own, so no TAVO.CNF is read or written.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/cp437.h"
#include "console/frame.h"
#include "frame_dumps.h"
#include "scripted.h"
#include "shell/shell.h"

namespace {

using namespace tavo;

[[noreturn]] void Print(const Frame& frame) {
    std::string out;
    for (int i = 0; i < kCells; ++i) {
        AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(frame.cells[i] & 0xFF)));
        if (i % 80 == 79) out += '\n';
    }
    out += DumpAttributes(frame, "");
    out += "cursor " + std::to_string(frame.row) + " " + std::to_string(frame.col) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / "tavo-frame-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) return 1;
    scripted::Script script;
    script.hooks.outOfKeys = [&script, &dir]() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        Print(script.lastPresented);
    };
    script.hooks.spinning = []() { _exit(3); };
    App app;
    scripted::Attach(app.Con, script);
    MainMenu(app);
    return 1;
}
