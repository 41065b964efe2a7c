// The one text screen, keyboard, speaker and printer that every screen uses.
// The 25x80 cells live here in memory; the outside world is reached only
// through the Device seam, so tests and the terminal share this code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tavo {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kCells = kRows * kCols;

// The key codes of Esc, F1 and F10 as ReadKey delivers them.
inline const std::string KeyEsc = std::string(1, '\x1b');
inline const std::string KeyF1 = std::string("\0;", 2);
inline const std::string KeyF10 = std::string("\0D", 2);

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
};

// Scan codes of the extended keys the system acts on.
enum Scan : std::uint8_t {
    ScanF1 = 59,
    ScanF2 = 60,
    ScanF3 = 61,
    ScanF4 = 62,
    ScanF5 = 63,
    ScanF6 = 64,
    ScanF7 = 65,
    ScanF8 = 66,
    ScanF9 = 67,
    ScanF10 = 68,
    ScanHome = 71,
    ScanUp = 72,
    ScanPgUp = 73,
    ScanLeft = 75,
    ScanRight = 77,
    ScanEnd = 79,
    ScanDown = 80,
    ScanPgDn = 81,
    ScanIns = 82,
    ScanDel = 83,
    ScanCtrlLeft = 115,
    ScanCtrlRight = 116,
    ScanCtrlEnd = 117,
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

struct Console;
struct Frame;

// The seam to the outside world: a terminal in production, a script in tests.
// A device fills every operation: one left empty stops the program at its
// first use, saying which, instead of passing for done (a page never printed
// reported as queued, say).
struct Device {
    // Gives a key if one is waiting; never blocks.
    std::function<void(KeyPress& key, bool& got)> PollKey;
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
    bool IsMonochrome = false;

    // The toolkit's shared result words: the key a choice prompt accepted
    // and the status of the last prompt, edit or file probe.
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
    void GetCursorPosition(int& row, int& col) const;
    void GetCursorShape(CursorShape& shape) const;
    void SetCursorShape(const CursorShape& shape);
    void WriteText(const std::string& text);
    void WriteLine(const std::string& text);
    std::uint8_t CurrentAttribute() const;

    // Direct cell access: none of these move the cursor or change colours;
    // writes stop at the last cell.
    void PrintAt(const std::string& text, int row, int col, int attribute);
    void SaveRegion(std::uint16_t* buffer, int top, int left, int bottom, int right) const;
    void RestoreRegion(const std::uint16_t* buffer, int top, int left, int bottom, int right);

    // Keyboard
    // Never waits; "" when none. Pasted text answers nothing here: it is
    // dropped whole, with one bell for each paste.
    void ReadKey(std::string& key);
    // Every key, pasted ones and the end of a paste included.
    void WaitKey(KeyPress& key);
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
    void PrinterFinish(PrintOutcome& outcome);

    // Programs
    // Puts the screen in view before a step that takes visible time or must
    // be seen (a tone, printing, a box that must be read, the hand-over),
    // waiting for a slow terminal. A save does not need it.
    void Present();
    void RunProgram(const std::string& file);

  private:
    void TakeKey(KeyPress& key, bool& got);
    void PutChar(std::uint8_t ch);
};

}  // namespace tavo
