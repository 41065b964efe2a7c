/*
 * Feeds scripted keys to the app, then reads back the screens recorded on the way and the settings
 * file left behind, so that a test can check a whole run. Screen helpers count rows and columns
 * from 1 and work on a Frame; their Console forms take a frame first and pass it on. Frame lookups
 * return references into the Script, which must therefore outlive them and keep its frames
 * unchanged. The settings file is found through the current directory, which InTempDir points at a
 * fresh directory before a test and restores afterwards.
 */
#include "harness.h"

#include <sys/stat.h>
#ifdef TAVO_BINARY
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "settings/settings.h"
#include "shell/shell.h"

namespace tavo::test {

KeyList Keys(const std::string& text) {
    KeyList keys;
    // The cast keeps bytes from 128 up as 128..255 where char is signed; without it the braces
    // would reject the narrowing.
    for (char c : text) keys.push_back(KeyPress{static_cast<std::uint8_t>(c), 0});
    return keys;
}
KeyPress Ext(Key key) { return PressOf(key); }
// Setting bit 0x20 folds capitals to small letters, so 'X' and 'x' both give 0x78 - 0x61 + 1 = 24.
// Only letters give a meaningful code.
KeyPress Ctrl(char letter) { return KeyPress{static_cast<std::uint8_t>((letter | 0x20) - 'a' + 1), 0}; }
KeyList operator+(KeyList a, const KeyList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
KeyList operator+(KeyList a, const KeyPress& b) {
    a.push_back(b);
    return a;
}
// A sum that starts with a single key becomes a list here, so longer chains go on through the
// overloads that take a list on the left.
KeyList operator+(const KeyPress& a, const KeyList& b) { return KeyList{a} + b; }
KeyList operator+(const KeyPress& a, const KeyPress& b) { return KeyList{a, b}; }

void RunMainMenu(ProgramRun& run, const KeyList& keys) {
    RunWith(run, keys, [](App& app) { MainMenu(app); });
}

std::string TextAt(const Frame& frame, int row, int col, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        // Row 2, column 27 on an 80-column screen is cell 80 + 26 = 106. A length that passes the
        // right edge runs on into the next row, and one that passes the last cell gives a shorter
        // string.
        const int at = (row - 1) * kCols + (col - 1) + i;
        if (at < 0 || at >= kCells) break;
        // The low byte of a cell is its character and the high byte its attribute, which AttrAt
        // reads.
        text += static_cast<char>(frame.cells[static_cast<std::size_t>(at)] & 0xff);
    }
    return text;
}
std::string TextAt(const Console& con, int row, int col, int length) {
    return TextAt(TakeFrame(con), row, col, length);
}
std::string RowText(const Console& con, int row) { return TextAt(con, row, 1, kCols); }
std::string RowText(const Frame& frame, int row) { return TextAt(frame, row, 1, kCols); }
std::uint8_t AttrAt(const Console& con, int row, int col) { return AttrAt(TakeFrame(con), row, col); }
std::uint8_t AttrAt(const Frame& frame, int row, int col) {
    const int at = (row - 1) * kCols + (col - 1);
    // Off the screen the result is 0, the same as for a cell whose attribute is 0.
    if (at < 0 || at >= kCells) return 0;
    return static_cast<std::uint8_t>(frame.cells[static_cast<std::size_t>(at)] >> 8);
}
char ColourAt(const Frame& frame, int row, int col) {
    const std::uint8_t attribute = AttrAt(frame, row, col);
    // kColours is a run of triples, a letter and two hex digits: "b1F" makes attribute 0x1F come
    // back as 'b'. The first match wins.
    for (std::size_t i = 0; i + 2 < kColours.size(); i += 3)
        if (std::stoi(kColours.substr(i + 1, 2), nullptr, 16) == attribute) return kColours[i];
    return '?';
}
char ColourAt(const Console& con, int row, int col) { return ColourAt(TakeFrame(con), row, col); }
std::string Dump(const Frame& frame) { return DumpText(frame) + DumpAttributes(frame, ""); }
std::string Dump(const Console& con) { return Dump(TakeFrame(con)); }

std::string ShownRow(const Frame& frame, int row) {
    std::string text;
    for (int col = 1; col <= kCols; ++col) {
        // The cast drops the attribute byte. The row must lie in 1..kRows, as the index is not
        // checked here.
        AppendUtf8(text, Cp437ToUnicode(static_cast<std::uint8_t>(
                             frame.cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)])));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void ExpectScreen(const Frame& frame, const Picture& picture) {
    // These checks guard the indexing below. A failed ASSERT leaves only this function, so the
    // calling test goes on.
    ASSERT_EQ(picture.text.size(), static_cast<std::size_t>(kRows));
    ASSERT_EQ(picture.colours.size(), static_cast<std::size_t>(kRows));
    std::string shown;
    std::string expected;
    for (int r = 1; r <= kRows; ++r) {
        // Both sides lose their trailing blanks and are joined into one string, so a single
        // comparison covers the screen and a failure prints all of it.
        shown += ShownRow(frame, r) + "\n";
        std::string row = picture.text[static_cast<std::size_t>(r - 1)];
        while (!row.empty() && row.back() == ' ') row.pop_back();
        expected += row + "\n";
    }
    EXPECT_EQ(shown, expected) << "the screen's text";
    const std::string layer = DumpAttributes(frame, kColours);
    expected.clear();
    for (const std::string& row : picture.colours) {
        std::string full = row.substr(0, kCols);
        // A row "bbw" becomes two b and then w up to column kCols. An empty row stays empty, since
        // it has no last letter to repeat.
        if (!full.empty()) full.resize(kCols, full.back());
        expected += full + "\n";
    }
    EXPECT_EQ(layer, expected) << "the screen's colours (" << kColours << "), with the text:\n" << shown;
}

namespace {
const Frame& Missing(const std::string& what) {
    // Static, because callers get a reference that must outlive this call. ADD_FAILURE marks the
    // test failed but lets it run on with the blank frame.
    static const Frame blank{};
    ADD_FAILURE() << "no frame " << what;
    return blank;
}
}  // namespace

const Frame& WaitedAt(const Script& script, int row, int col, int nth) {
    // nth is counted down only when the position matches, because && stops at the first false
    // part. With nth = 1 the first match is passed over and the second returned.
    for (const Frame& f : script.frames)
        if (f.row == row && f.col == col && nth-- == 0) return f;
    return Missing("waited with the cursor at row " + std::to_string(row) + ", column " + std::to_string(col));
}

const Frame& WaitedShowing(const Script& script, int row, const std::string& text, int nth) {
    for (const Frame& f : script.frames)
        if (RowText(f, row).find(text) != std::string::npos && nth-- == 0) return f;
    return Missing("waited showing \"" + text + "\" on row " + std::to_string(row));
}

const Frame& ScreenAtKey(const Script& script, std::size_t n) {
    if (n < script.frames.size()) return script.frames[n];
    return Missing("at key " + std::to_string(n) + ": only " + std::to_string(script.frames.size()) + " were taken");
}

const Frame& WaitedWith(const Script& script, int row, int col, const std::string& text, int nth) {
    // The text is sought in the cursor's own row, and only frames that meet all three conditions
    // use up nth.
    for (const Frame& f : script.frames)
        if (f.row == row && f.col == col && RowText(f, row).find(text) != std::string::npos && nth-- == 0) return f;
    return Missing("waited at row " + std::to_string(row) + ", column " + std::to_string(col) + " showing \"" + text +
                   "\"");
}

bool ShowsMainMenu(const Console& con) { return TextAt(con, 2, 27, 28) == "C O N F I G U R E    T A V O"; }

std::string ReadFile(const std::string& name) {
    // Binary mode keeps CR LF as it is. A file that cannot be opened gives an empty string, just
    // like an empty file; FileThere tells the two apart.
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
bool FileThere(const std::string& name) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as there.
    return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}
void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}
std::string DefaultFileBytes() {
    SettingsTable table;
    ApplyDefaults(table);
    // Joined by hand instead of through FormatSettings, so a comparison with a saved file also
    // checks the format itself.
    std::string bytes = kVersionTag + "\r\n";
    for (int n = 1; n <= kSlots; ++n) bytes += table[n] + "\r\n";
    return bytes;
}

#ifdef TAVO_BINARY
int Shell(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The output has been read to its end by now; closing earlier could end a command that is
    // still writing with SIGPIPE.
    const int status = ::pclose(p);
    // An exit with 3 gives 3, and an end by signal 9 gives 128 + 9 = 137. The -1 above is kept for
    // a pipe that could not be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ProgramForAnyUser() {
    static std::string copy;
    if (!copy.empty()) return copy;
    namespace fs = std::filesystem;
    // The process id keeps test programs that run at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("tavo-program-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directory(dir, ec);
    // Set explicitly because the umask may have taken rights away when the directory was created.
    fs::permissions(dir,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);
    const fs::path program = dir / "tavo-config";
    fs::copy_file(TAVO_BINARY, program, fs::copy_options::overwrite_existing, ec);
    fs::permissions(program,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);
    // Gone with the test process.
    static const struct Remover {
        fs::path dir;
        // Runs at normal exit. A child from InChild leaves through _exit, which skips static
        // destructors, so it does not delete the copy its parent still uses. The error_code form
        // keeps remove_all from throwing file system errors out of a destructor.
        ~Remover() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } remover{dir};
    copy = program.string();
    return copy;
}
#endif

std::string FileWith(const std::map<int, std::string>& slots) {
    SettingsTable table;
    ApplyDefaults(table);
    for (const auto& [n, text] : slots) table[n] = text;
    std::string bytes;
    FormatSettings(table, kVersionTag, bytes);
    return bytes;
}

void WriteSettingsWith(const std::map<int, std::string>& slots) { WriteFile(kSettingsFile, FileWith(slots)); }

std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> names;
    // The order of the entries is unspecified, so callers should not rely on it. A directory that
    // cannot be opened throws.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".new-") != std::string::npos) names.push_back(name);
    }
    return names;
}

std::vector<std::string> FileLines() {
    const std::string bytes = ReadFile(kSettingsFile);
    std::vector<std::string> lines;
    std::size_t at = 0;
    // "A\r\nB" gives "A" and "B<no line end>"; "A\r\n" gives just "A", with no empty line after
    // it; an empty file gives no lines. A lone CR or LF stays inside its line.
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
    std::error_code ec;
    oldDir_ = std::filesystem::current_path(ec).string();
    // A name of its own: create_directory fails on one that is taken.
    std::random_device seed;
    std::mt19937_64 pick(seed());
    for (int tries = 0; dir_.empty() && tries < 100; ++tries) {
        const auto path =
            std::filesystem::temp_directory_path() / ("tavo-test-" + std::to_string(pick() % 1000000000u));
        // create_directory returns false without an error for a directory that exists, so only one
        // made by this call is accepted and a taken name leads to another try.
        if (std::filesystem::create_directory(path, ec)) dir_ = path.string();
    }
    ASSERT_FALSE(dir_.empty()) << "no temporary directory";
#ifndef _WIN32
    // The copies an in-place save keeps go to the test's own state directory,
    // never the user's.
    ::setenv("XDG_STATE_HOME", (dir_ + "/.state").c_str(), 1);
#endif
    // From here on relative file names land in the test's directory. A fatal failure in SetUp
    // makes GoogleTest skip the test body, but TearDown still runs.
    std::filesystem::current_path(dir_, ec);
    ASSERT_FALSE(ec) << ec.message();
}

void InTempDir::TearDown() {
    std::error_code ec;
    // Comes before the removal: otherwise the process would stay in a deleted directory, and the
    // next SetUp could not record a usable oldDir_.
    std::filesystem::current_path(oldDir_, ec);
    if (ec) std::fprintf(stderr, "cannot go back to %s: %s\n", oldDir_.c_str(), ec.message().c_str());
    // Tests may leave read-only files and directories behind. A link is
    // removed as it is: opening up its target would change a file outside.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec)) {
        if (e.is_symlink(ec)) continue;
        // The iterator yields a directory before it descends into it, so the owner's rights are
        // back in time both to list the entries and for remove_all to delete them.
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace tavo::test
