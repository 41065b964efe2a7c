// The one text screen, keyboard, speaker and printer that every screen uses.
// The 25x80 cells live here in memory; the outside world is reached only
// through the Device seam, so tests and the terminal share this code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/key.h"

namespace tavo {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kCells = kRows * kCols;

// Esc, F1 and F10 as a choice prompt leaves them in ChoiceKey.
inline const std::string KeyEsc = ChoiceText(Key::Esc);
inline const std::string KeyF1 = ChoiceText(Key::F1);
inline const std::string KeyF10 = ChoiceText(Key::F10);

// Where a key came from. Pasted text comes one character at a time, as
// Pasted keys (ch 0 for a character with no place in a setting: a control
// code, or one without a code page 437 byte), and a PasteEnd key (ch and
// scan 0) closes it, so a reader can answer the whole paste once.
enum KeySource : std::uint8_t {
    Typed = 0,
    Pasted = 1,
    PasteEnd = 2,
};

// One key press: an ordinary key has ch 1..255; an extended key has ch 0 and
// is told apart by its scan code.
struct KeyPress {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
    std::uint8_t source = Typed;

    constexpr Key AsKey() const { return Key{ch, scan}; }
};
// The press of a key, typed unless told otherwise.
constexpr KeyPress PressOf(Key key, std::uint8_t source = Typed) { return KeyPress{key.Ch, key.Scan, source}; }

// Scan codes of the extended keys the system acts on.
enum Scan : std::uint8_t {
    ScanF1 = Key::F1.Scan,
    ScanF2 = Key::F2.Scan,
    ScanF3 = Key::F3.Scan,
    ScanF4 = Key::F4.Scan,
    ScanF5 = Key::F5.Scan,
    ScanF6 = Key::F6.Scan,
    ScanF7 = Key::F7.Scan,
    ScanF8 = Key::F8.Scan,
    ScanF9 = Key::F9.Scan,
    ScanF10 = Key::F10.Scan,
    ScanHome = Key::Home.Scan,
    ScanUp = Key::Up.Scan,
    ScanPgUp = Key::PgUp.Scan,
    ScanLeft = Key::Left.Scan,
    ScanRight = Key::Right.Scan,
    ScanEnd = Key::End.Scan,
    ScanDown = Key::Down.Scan,
    ScanPgDn = Key::PgDn.Scan,
    ScanIns = Key::Ins.Scan,
    ScanDel = Key::Del.Scan,
    ScanCtrlLeft = Key::CtrlLeft.Scan,
    ScanCtrlRight = Key::CtrlRight.Scan,
    ScanCtrlEnd = Key::CtrlEnd.Scan,
};

// The values of KeyStatus that a key leaves: a choice accepted, Enter or Esc,
// or for an extended key that ended an edit, minus its scan code.
enum KeyStatusValue : std::int16_t {
    StatusAccepted = 0,  // also a field of no width, which ends at once
    StatusEnter = 13,
    StatusEsc = 27,
    StatusF1 = -ScanF1,
    StatusF10 = -ScanF10,
    StatusUp = -ScanUp,
    StatusPgUp = -ScanPgUp,
    StatusDown = -ScanDown,
    StatusPgDn = -ScanPgDn,
};
// The status of an edit that the extended key scan ended.
constexpr std::int16_t StatusOfScan(std::uint8_t scan) { return static_cast<std::int16_t>(-scan); }

// First and last scan line of the cell the cursor covers, and whether it shows.
// A value read with GetCursorShape brings back exactly that state.
struct CursorShape {
    int start = 6;
    int end = 7;
    bool visible = true;
};

// Printer outcomes the device reports for one page.
enum PrintOutcome : int {
    PrintQueued = 0,       // the print queue took the page
    PrintSavedToFile = 1,  // no queue: the page went to TAVO.PRN
    PrintLost = 2,         // neither worked
};

// A cell of the screen, 1-based.
struct CellPosition {
    int Row;
    int Col;
};

struct Console;
struct Frame;

// The seam to the outside world: a terminal in production, a script in tests.
// A device fills every operation: one left empty stops the program at its
// first use, saying which, instead of passing for done (a page never printed
// reported as queued, say).
struct Device {
    // Gives a key if one is waiting; never blocks.
    std::function<std::optional<KeyPress>()> PollKey;
    // Blocks until input may be there (or a pending key's timer runs out).
    std::function<void()> WaitInput;
    // Shows a frame of the console's cells, cursor and border; may return
    // before a slow terminal has it on the screen.
    std::function<void(const Frame& frame)> Present;
    // Waits, within a limit, until what was presented is on the screen.
    std::function<void()> Show;
    // Waits as Show does, keys typed meanwhile notwithstanding, then forgets
    // the typed keys still waiting (a paste on its way stays whole).
    std::function<void()> DropTypedAhead;
    // Sounds frequency Hz for ticks of 1/18.2 s; frequency 0 is silence.
    std::function<void(int frequency, int ticks)> Tone;
    std::function<void()> Bell;
    // Takes one finished printer page (CP437 bytes, CR LF line ends).
    std::function<void(const std::string& page, PrintOutcome& outcome)> PrintPage;
    // Starts the program file in place of this one; does not come back.
    std::function<void(const std::string& file)> RunProgram;
};

struct Console {
    Device Dev;

    // Cell memory, row after row: low byte character, high byte attribute.
    std::array<std::uint16_t, kCells> CellMemory{};

    int Foreground = 7;  // 0..31, 16 and up blink
    int Background = 0;  // 0..7
    int Border = 0;      // 0..15
    // Cursor position; Row may stand at 26 after writing past the last cell,
    // where further writes are clipped.
    int Row = 1;
    int Col = 1;
    CursorShape Shape{};
    bool InsertLock = false;
    // The adapter kind: the line editor picks its cursor shapes by it. The
    // devices model a colour adapter.
    bool IsMonochrome = false;

    // The toolkit's shared result words: the key a choice prompt accepted
    // and the status of the last prompt or edit, where the screen reads it.
    std::string ChoiceKey;
    std::int16_t KeyStatus = 0;
    // A paste is being thrown away by ReadKey, its one bell already rung.
    bool DroppingPaste = false;

    // Printer bytes of the page being built.
    std::string PrinterPage;

    // Screen
    void SetColor(int fg, int bg = -1, int border = -1);
    void ClearScreen();
    // row or column 0 leaves it as it is; visible -1 leaves the visibility.
    void MoveCursor(int row, int col, int visible = -1);
    // The cell the cursor covers: after a write past the last cell, that cell.
    [[nodiscard]] CellPosition GetCursorPosition() const;
    [[nodiscard]] CursorShape GetCursorShape() const;
    void SetCursorShape(const CursorShape& shape);
    void WriteText(const std::string& text);
    void WriteLine(const std::string& text);
    std::uint8_t CurrentAttribute() const;

    // Direct cell access: none of these move the cursor or change colours;
    // writes stop at the last cell.
    void PrintAt(const std::string& text, int row, int col, int attribute);
    // The cells of rows top..bottom, columns left..right, row after row (0
    // for a cell off the screen), as RestoreRegion puts them back.
    [[nodiscard]] std::vector<std::uint16_t> SaveRegion(int top, int left, int bottom, int right) const;
    void RestoreRegion(const std::uint16_t* buffer, int top, int left, int bottom, int right);

    // Keyboard
    // Never waits; none when no key is there. Pasted text answers nothing
    // here: it is dropped whole, with one bell for each paste.
    [[nodiscard]] std::optional<Key> ReadKey();
    // Every key, pasted ones and the end of a paste included.
    [[nodiscard]] KeyPress WaitKey();
    // Sends the frame and blocks until input may be there: for loops on ReadKey.
    void AwaitInput();
    // Puts the screen in view and forgets the keys typed before it was: a
    // question that decides something takes only keys pressed once it is seen.
    void DropTypedAhead();

    // Sound
    void PlayTone(int frequency, int ticks);
    void Bell();

    // Printer
    void PrinterWriteLine(const std::string& text);
    // Hands the page to the device.
    [[nodiscard]] PrintOutcome PrinterFinish();

    // Programs
    // Puts the screen in view before a step that takes visible time or must
    // be seen (a tone, printing, a box that must be read, the hand-over),
    // waiting for a slow terminal. A save does not need it.
    void Present();
    void RunProgram(const std::string& file);

  private:
    [[nodiscard]] std::optional<KeyPress> TakeKey();
    void PutChar(std::uint8_t ch);
};

}  // namespace tavo
