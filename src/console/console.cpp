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
void Call(const Operation& operation, const char* name, Args&&... args) {
    if (!operation) {
        std::fprintf(stderr, "tavo-config: the device has no %s operation\n", name);
        std::abort();
    }
    operation(std::forward<Args>(args)...);
}

// The device is sent what the console holds now, as one frame.
void SendFrame(const Console& con) {
    Frame frame;
    TakeFrame(con, frame);
    Call(con.Dev.Present, "Present", frame);
}

constexpr std::uint16_t Cell(std::uint8_t ch, std::uint8_t attr) {
    return static_cast<std::uint16_t>((attr << 8) | ch);
}
}  // namespace

void Console::SetColor(int fg, int bg, int border) {
    if (fg >= 0) Foreground = fg & 31;
    if (bg >= 0) Background = bg & 7;
    if (border >= 0) Border = border & 15;
}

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

void Console::MoveCursor(int row, int col, int visible) {
    if (row > 0) Row = row > kRows ? kRows : row;
    if (col > 0) Col = col > kCols ? kCols : col;
    if (visible == 0) Shape.visible = false;
    if (visible > 0) Shape.visible = true;
}

void Console::GetCursorPosition(int& row, int& col) const {
    row = Row > kRows ? kRows : Row;
    col = Row > kRows ? kCols : Col;
}

void Console::GetCursorShape(CursorShape& shape) const { shape = Shape; }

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

void Console::WriteLine(const std::string& text) {
    WriteText(text);
    if (Row <= kRows) {
        ++Row;
        Col = 1;
    }
}

void Console::PrintAt(const std::string& text, int row, int col, int attribute) {
    if (row < 1 || col < 1 || row > kRows || col > kCols) return;
    std::size_t at = static_cast<std::size_t>((row - 1) * kCols + (col - 1));
    const auto attr = static_cast<std::uint8_t>(attribute & 0xff);
    for (char c : text) {
        if (at >= CellMemory.size()) break;
        CellMemory[at++] = Cell(static_cast<std::uint8_t>(c), attr);
    }
}

void Console::SaveRegion(std::uint16_t* buffer, int top, int left, int bottom, int right) const {
    std::size_t k = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c, ++k)
            buffer[k] = (r >= 1 && r <= kRows && c >= 1 && c <= kCols)
                            ? CellMemory[static_cast<std::size_t>((r - 1) * kCols + (c - 1))]
                            : 0;
}

void Console::RestoreRegion(const std::uint16_t* buffer, int top, int left, int bottom, int right) {
    std::size_t k = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c, ++k)
            if (r >= 1 && r <= kRows && c >= 1 && c <= kCols)
                CellMemory[static_cast<std::size_t>((r - 1) * kCols + (c - 1))] = buffer[k];
}

void Console::TakeKey(KeyPress& key, bool& got) {
    got = false;
    Call(Dev.PollKey, "PollKey", key, got);
    // The insert lock belongs to the keyboard: Ins toggles it whoever reads the key.
    if (got && key.ch == 0 && key.scan == ScanIns) InsertLock = !InsertLock;
}

void Console::ReadKey(std::string& key) {
    KeyPress k;
    bool got = false;
    for (;;) {
        TakeKey(k, got);
        if (!got || k.source == Typed) break;
        if (!DroppingPaste) Bell();
        DroppingPaste = k.source != PasteEnd;
    }
    if (!got)
        key.clear();
    else if (k.ch == 0)
        key = std::string{'\0', static_cast<char>(k.scan)};
    else
        key = std::string(1, static_cast<char>(k.ch));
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

void Console::WaitKey(KeyPress& key) {
    bool got = false;
    for (;;) {
        TakeKey(key, got);
        if (got) return;
        AwaitInput();
    }
}

void Console::PlayTone(int frequency, int ticks) {
    Present();  // the screen the tone belongs to is shown while it sounds
    Call(Dev.Tone, "Tone", frequency, ticks);
}

void Console::Bell() {
    Call(Dev.Bell, "Bell");
}

void Console::PrinterWriteLine(const std::string& text) {
    PrinterPage += text;
    PrinterPage += "\r\n";
}

void Console::PrinterFinish(PrintOutcome& outcome) {
    outcome = PrintQueued;
    Present();
    Call(Dev.PrintPage, "PrintPage", PrinterPage, outcome);
    PrinterPage.clear();
}

void Console::Present() {
    SendFrame(*this);
    Call(Dev.Show, "Show");
}

void Console::RunProgram(const std::string& file) {
    Present();
    Call(Dev.RunProgram, "RunProgram", file);
}

}  // namespace tavo
