// Whole-program test harness: a scripted device, key builders, a temporary
// working directory, and screen and file helpers.
#pragma once

#include <gtest/gtest.h>

// TAVO_SANITIZED in a build under AddressSanitizer, whose allocator ends the
// process where an allocation would fail.
#if defined(__SANITIZE_ADDRESS__)
#define TAVO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_SANITIZED 1
#endif
#endif

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/frame.h"
#include "frame_dumps.h"
#include "scripted.h"
#include "settings_bytes.h"

namespace tavo::test {

// The scripted device, as the tests know it.
using scripted::Attach;
using scripted::HandedOver;
using scripted::Script;
using scripted::ScriptEnded;
using scripted::Spinning;

// Key builders.
using KeyList = std::vector<KeyPress>;
KeyList Keys(const std::string& text);  // one ordinary key per byte
KeyPress Ext(Key key);                  // an extended key typed: Ext(Key::Home)
KeyPress Ctrl(char letter);
inline const KeyPress kEnter = PressOf(Key::Enter);
inline const KeyPress kEsc = PressOf(Key::Esc);
inline const KeyPress kF1 = PressOf(Key::F1);
inline const KeyPress kF10 = PressOf(Key::F10);
KeyList operator+(KeyList a, const KeyList& b);
KeyList operator+(KeyList a, const KeyPress& b);
KeyList operator+(const KeyPress& a, const KeyList& b);
KeyList operator+(const KeyPress& a, const KeyPress& b);

enum class RunEnd { HandedOver, OutOfKeys, Spinning, Returned };

struct ProgramRun {
    App app;
    Script script;
    RunEnd end = RunEnd::Returned;
};

// Runs the main menu with the keys until it asks to start TAVO.EXE or the
// keys are used up.
void RunMainMenu(ProgramRun& run, const KeyList& keys);
// Runs any operation of the app the same way.
template <typename F>
void RunWith(ProgramRun& run, const KeyList& keys, F&& body) {
    run.script.keys.assign(keys.begin(), keys.end());
    Attach(run.app.Con, run.script);
    try {
        body(run.app);
        run.end = RunEnd::Returned;
    } catch (const HandedOver&) {
        run.end = RunEnd::HandedOver;
    } catch (const ScriptEnded&) {
        run.end = RunEnd::OutOfKeys;
    } catch (const Spinning&) {
        run.end = RunEnd::Spinning;
    }
}

// Screen reading: text as the CP437 bytes on the cells.
std::string TextAt(const Console& con, int row, int col, int length);
std::string TextAt(const Frame& frame, int row, int col, int length);
std::string RowText(const Console& con, int row);
std::string RowText(const Frame& frame, int row);
std::uint8_t AttrAt(const Frame& frame, int row, int col);
std::uint8_t AttrAt(const Console& con, int row, int col);
// A cell's colours as the pictures' letter of kColours (below), '?' for
// colours that have none.
char ColourAt(const Frame& frame, int row, int col);
char ColourAt(const Console& con, int row, int col);
// 25 lines of text, then 25 lines of attributes in hex, for failure output.
std::string Dump(const Console& con);
std::string Dump(const Frame& frame);

// A whole screen as it must look: 25 rows of text in UTF-8 (a row shorter
// than 80 columns is blank to its end) and 25 rows of colour letters from
// kColours, one a cell (the last letter of a row fills the rest of it).
struct Picture {
    std::vector<std::string> text;
    std::vector<std::string> colours;
};
// The colour letters of the pictures: b white on blue, u light grey on blue
// (the rule), l light grey on black, w white on black, y yellow on black,
// r white on red, f blinking white on black, g white on light grey (the
// notice bar), s black on light grey.
inline const std::string kColours = "b1Fu17l07w0Fy0Er4Ff8Fg7Fs70";
// Checks every cell of the frame against the picture: its text, then its
// colours, each failure showing the whole screen.
void ExpectScreen(const Frame& frame, const Picture& picture);
// One screen row in UTF-8, trailing blanks left off.
std::string ShownRow(const Frame& frame, int row);

// Finding the frame of a moment by what the program waited for: the nth
// (from 0) key taken while the cursor stood at row, col (a field, or the
// column-1 cursor a prompt leaves), or while row showed text. A frame
// that is not there is a test failure, and a blank frame stands in.
const Frame& WaitedAt(const Script& script, int row, int col, int nth = 0);
const Frame& WaitedShowing(const Script& script, int row, const std::string& text, int nth = 0);
// Where the keys themselves are the subject (a walk of keys within a field
// or from field to field): the screen as it stood when key n (from 0) was
// taken; a key never taken is a failure, not a read past the record.
const Frame& ScreenAtKey(const Script& script, std::size_t n);
// The first key taken with the cursor at row, col while that row showed text.
const Frame& WaitedWith(const Script& script, int row, int col, const std::string& text, int nth = 0);

// The beep a refused key or entry gets, as a tone, and as all the tones of a run.
inline const std::pair<int, int> kBeep{100, 1};
inline const std::vector<std::pair<int, int>> kOneBeep{kBeep};
// The main menu's title is on the screen: the program is back at the menu.
bool ShowsMainMenu(const Console& con);
// Files in the working directory.
std::string ReadFile(const std::string& name);
bool FileThere(const std::string& name);
void WriteFile(const std::string& name, const std::string& bytes);
// The file that the defaults give: the version line and one line a slot.
std::string DefaultFileBytes();
// The bytes of a settings file with the defaults except the given slots.
std::string FileWith(const std::map<int, std::string>& slots);
// Writes TAVO.CNF with the defaults except the given slots.
void WriteSettingsWith(const std::map<int, std::string>& slots);
// The temporary files that saves left in dir.
std::vector<std::string> Temporaries(const std::string& dir);
// TAVO.CNF's lines without their CR LF; a last line without one is marked.
std::vector<std::string> FileLines();
// Slot n exactly as TAVO.CNF holds it (line n + 1), before any trimming.
std::string SlotInFile(int n);

#ifdef TAVO_BINARY
// The program, copied once a test process into a directory every user may
// enter, for runs as another user: the build may lie where only its owner
// can reach it (a home directory).
std::string ProgramForAnyUser();

// Runs a shell command; out gets its standard output (add 2>&1 for the
// other stream too), and the result is its exit status, 128 + the signal
// that ended it.
int Shell(const std::string& command, std::string& out);
#endif

// Each test runs in a fresh temporary directory of its own.
class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir_;
    std::string oldDir_;
};

}  // namespace tavo::test
