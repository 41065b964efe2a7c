#include "console/console.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "console/frame.h"

namespace tavo {

namespace {
// Calls a device operation; one the device left empty stops the program
// here, saying which, rather than passing for done.
template <typename Operation, typename... Args>
auto Call(const Operation& operation, const char* name, Args&&... args) {
    if (!operation) {
        std::fprintf(stderr, "tavo-config: the device has no %s operation\n", name);
        std::abort();
    }
    return operation(std::forward<Args>(args)...);
}

// The device is sent what the console holds now, as one frame.
void SendFrame(const Console& con) { Call(con.Dev.Present, "Present", TakeFrame(con)); }

// The attribute is the high byte: 'A' (0x41) with attribute 0x1E gives 0x1E41.
constexpr std::uint16_t Cell(std::uint8_t ch, std::uint8_t attr) {
    return static_cast<std::uint16_t>((attr << 8) | ch);
}
}  // namespace

// A negative argument leaves that colour as it is; others are masked into range, so 33 as
// foreground becomes 1.
void Console::SetColor(int fg, int bg, int border) {
    if (fg >= 0) Foreground = fg & 31;
    if (bg >= 0) Background = bg & 7;
    if (border >= 0) Border = border & 15;
}

// Foreground bit 16 does not fit the low four bits and moves to the top bit: foreground 30 on
// background 1 gives 14 | 0x10 | 0x80 = 0x9E.
std::uint8_t Console::CurrentAttribute() const {
    int attr = (Foreground & 15) | ((Background & 7) << 4);
    if (Foreground & 16) attr |= 0x80;
    return static_cast<std::uint8_t>(attr);
}

void Console::ClearScreen() {
    CellMemory.fill(Cell(' ', CurrentAttribute()));
    Row = 1;
    Col = 1;
}

// Zero or less keeps the row or column, and a negative visible keeps the visibility. Too large
// values are clamped, so only writing can bring Row to kRows + 1.
void Console::MoveCursor(int row, int col, int visible) {
    if (row > 0) Row = row > kRows ? kRows : row;
    if (col > 0) Col = col > kCols ? kCols : col;
    if (visible == 0) Shape.visible = false;
    if (visible > 0) Shape.visible = true;
}

CellPosition Console::GetCursorPosition() const {
    if (Row > kRows) return {kRows, kCols};
    return {Row, Col};
}

CursorShape Console::GetCursorShape() const { return Shape; }

void Console::SetCursorShape(const CursorShape& shape) { Shape = shape; }

void Console::PutChar(std::uint8_t ch) {
    if (Row > kRows) return;  // past the last cell: clipped, never scrolled
    CellMemory[static_cast<std::size_t>((Row - 1) * kCols + (Col - 1))] = Cell(ch, CurrentAttribute());
    if (++Col > kCols) {
        Col = 1;
        ++Row;
    }
}

void Console::WriteText(const std::string& text) {
    for (char c : text) {
        if (Row > kRows) break;
        PutChar(static_cast<std::uint8_t>(c));
    }
}

// A text that ends exactly at the right edge has already wrapped in PutChar, so the step here
// leaves an empty row below it.
void Console::WriteLine(const std::string& text) {
    WriteText(text);
    if (Row <= kRows) {
        ++Row;
        Col = 1;
    }
}

// Uses the given attribute and leaves the cursor and current colours alone. Long text runs on into
// the next row and is cut at the end of the screen; a start outside the screen draws nothing.
void Console::PrintAt(const std::string& text, int row, int col, int attribute) {
    if (row < 1 || col < 1 || row > kRows || col > kCols) return;
    std::size_t at = static_cast<std::size_t>((row - 1) * kCols + (col - 1));
    const auto attr = static_cast<std::uint8_t>(attribute & 0xff);
    for (char c : text) {
        if (at >= CellMemory.size()) break;
        CellMemory[at++] = Cell(static_cast<std::uint8_t>(c), attr);
    }
}

std::vector<std::uint16_t> Console::SaveRegion(int top, int left, int bottom, int right) const {
    std::vector<std::uint16_t> buffer;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            buffer.push_back((r >= 1 && r <= kRows && c >= 1 && c <= kCols)
                                 ? CellMemory[static_cast<std::size_t>((r - 1) * kCols + (c - 1))]
                                 : 0);
    return buffer;
}

void Console::RestoreRegion(const std::uint16_t* buffer, int top, int left, int bottom, int right) {
    std::size_t k = 0;
    // k advances for cells off the screen too, which keeps the buffer in step with SaveRegion when
    // both get the same bounds.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c, ++k)
            if (r >= 1 && r <= kRows && c >= 1 && c <= kCols)
                CellMemory[static_cast<std::size_t>((r - 1) * kCols + (c - 1))] = buffer[k];
}

std::optional<KeyPress> Console::TakeKey() {
    const std::optional<KeyPress> key = Call(Dev.PollKey, "PollKey");
    // The insert lock belongs to the keyboard: Ins toggles it whoever reads the key.
    if (key && key->ch == 0 && key->scan == ScanIns) InsertLock = !InsertLock;
    return key;
}

std::optional<Key> Console::ReadKey() {
    for (;;) {
        const std::optional<KeyPress> k = TakeKey();
        if (!k) return std::nullopt;
        if (k->source == Typed) return k->AsKey();
        if (!DroppingPaste) Bell();
        DroppingPaste = k->source != PasteEnd;
    }
}

void Console::AwaitInput() {
    // The keys typed meanwhile are read while a slow terminal still draws.
    SendFrame(*this);
    Call(Dev.WaitInput, "WaitInput");
}

void Console::DropTypedAhead() {
    SendFrame(*this);
    Call(Dev.DropTypedAhead, "DropTypedAhead");
}

KeyPress Console::WaitKey() {
    for (;;) {
        if (const std::optional<KeyPress> key = TakeKey()) return *key;
        AwaitInput();
    }
}

void Console::PlayTone(int frequency, int ticks) {
    Present();  // the screen the tone belongs to is shown while it sounds
    Call(Dev.Tone, "Tone", frequency, ticks);
}

void Console::Bell() { Call(Dev.Bell, "Bell"); }

void Console::PrinterWriteLine(const std::string& text) {
    PrinterPage += text;
    PrinterPage += "\r\n";
}

PrintOutcome Console::PrinterFinish() {
    PrintOutcome outcome = PrintQueued;
    Present();
    Call(Dev.PrintPage, "PrintPage", PrinterPage, outcome);
    PrinterPage.clear();
    return outcome;
}

// Show follows the frame it belongs to; AwaitInput sends a frame without it.
void Console::Present() {
    SendFrame(*this);
    Call(Dev.Show, "Show");
}

void Console::RunProgram(const std::string& file) {
    Present();
    Call(Dev.RunProgram, "RunProgram", file);
}

}  // namespace tavo
