#include "harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/settings.h"
#include "shell/shell.h"

namespace tavo::test {

void Snapshot(const Console& con, Frame& frame) {
    frame.cells = con.CellMemory;
    frame.row = con.Row;
    frame.col = con.Col;
    frame.shape = con.Shape;
    frame.insertLock = con.InsertLock;
    frame.border = con.Border;
}

void Attach(Console& con, Script& script) {
    script.console = &con;
    Script* s = &script;
    con.Dev.PollKey = [s](KeyPress& key, bool& got) {
        got = false;
        if (s->keys.empty()) {
            // Polling again and again without asking to wait would spin.
            if (++s->emptyPolls > 100000) throw Spinning{};
            return;
        }
        s->emptyPolls = 0;
        if (s->recordFrames) {
            s->frames.emplace_back();
            Snapshot(*s->console, s->frames.back());
        }
        key = s->keys.front();
        s->keys.pop_front();
        ++s->keysTaken;
        got = true;
    };
    con.Dev.WaitInput = [s]() {
        if (s->keys.empty()) throw ScriptEnded{};
        s->emptyPolls = 0;
    };
    con.Dev.Present = [s](const Console& c) {
        ++s->presents;
        Snapshot(c, s->lastPresented);
    };
    con.Dev.Tone = [s](int frequency, int ticks) { s->tones.emplace_back(frequency, ticks); };
    con.Dev.Bell = [s]() { ++s->bells; };
    con.Dev.PrintPage = [s](const std::string& page, int& outcome) {
        s->printed += page;
        outcome = s->printOutcome;
    };
    con.Dev.RunProgram = [s](const std::string& file) {
        s->started.push_back(file);
        throw HandedOver{};
    };
}

KeyList Keys(const std::string& text) {
    KeyList keys;
    for (char c : text) keys.push_back(KeyPress{static_cast<std::uint8_t>(c), 0});
    return keys;
}
KeyPress Ext(std::uint8_t scan) { return KeyPress{0, scan}; }
KeyPress Ctrl(char letter) { return KeyPress{static_cast<std::uint8_t>((letter | 0x20) - 'a' + 1), 0}; }
KeyList operator+(KeyList a, const KeyList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
KeyList operator+(KeyList a, const KeyPress& b) {
    a.push_back(b);
    return a;
}
KeyList operator+(const KeyPress& a, const KeyList& b) { return KeyList{a} + b; }
KeyList operator+(const KeyPress& a, const KeyPress& b) { return KeyList{a, b}; }

void RunMainMenu(ProgramRun& run, const KeyList& keys) {
    RunWith(run, keys, [](App& app) { MainMenu(app); });
}

namespace {
std::string Text(const std::array<std::uint16_t, kCells>& cells, int row, int col, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) {
        const int at = (row - 1) * kCols + (col - 1) + i;
        if (at >= kCells) break;
        s += static_cast<char>(cells[static_cast<std::size_t>(at)] & 0xff);
    }
    return s;
}
std::string DumpCells(const std::array<std::uint16_t, kCells>& cells) {
    std::ostringstream out;
    for (int r = 1; r <= kRows; ++r) out << Text(cells, r, 1, kCols) << "|\n";
    char hex[4];
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kCols; ++c) {
            std::snprintf(hex, sizeof hex, "%02x", cells[static_cast<std::size_t>((r - 1) * kCols + c - 1)] >> 8);
            out << hex;
        }
        out << "\n";
    }
    return out.str();
}
}  // namespace

std::string TextAt(const Console& con, int row, int col, int length) { return Text(con.CellMemory, row, col, length); }
std::string TextAt(const Frame& frame, int row, int col, int length) { return Text(frame.cells, row, col, length); }
std::string RowText(const Console& con, int row) { return TextAt(con, row, 1, kCols); }
std::string RowText(const Frame& frame, int row) { return TextAt(frame, row, 1, kCols); }
std::uint8_t AttrAt(const Frame& frame, int row, int col) {
    return static_cast<std::uint8_t>(frame.cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)] >> 8);
}
std::string Dump(const Console& con) { return DumpCells(con.CellMemory); }
std::string Dump(const Frame& frame) { return DumpCells(frame.cells); }

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
bool FileThere(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}
void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}
std::string DefaultFileBytes() {
    SettingsTable table;
    ApplyDefaults(table);
    std::string bytes = kVersionTag + "\r\n";
    for (int n = 1; n <= kSlots; ++n) bytes += table[n] + "\r\n";
    return bytes;
}

void WriteSettingsWith(const std::map<int, std::string>& slots) {
    SettingsTable table;
    ApplyDefaults(table);
    for (const auto& [n, text] : slots) table[n] = text;
    std::string bytes;
    FormatSettings(table, kVersionTag, bytes);
    WriteFile(kSettingsFile, bytes);
}

std::vector<std::string> FileLines() {
    const std::string bytes = ReadFile(kSettingsFile);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at) + "<no line end>");
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string SlotInFile(int n) {
    const auto lines = FileLines();
    return lines.size() > static_cast<std::size_t>(n) ? lines[static_cast<std::size_t>(n)] : "<missing>";
}

void InTempDir::SetUp() {
    char buf[4096];
    oldDir_ = ::getcwd(buf, sizeof buf) ? buf : "/";
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
}

void InTempDir::TearDown() {
    if (::chdir(oldDir_.c_str()) != 0) std::perror("chdir");
    std::error_code ec;
    // Tests may leave read-only files and directories behind.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace tavo::test
