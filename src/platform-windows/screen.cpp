/*
 * Turns a frame of text cells into console character cells and writes to the console screen buffer
 * only the band of rows that differs from what was last shown. ShowFrame is the path through it:
 * CheckWindow brings the layout in line with the window, DrawWindow builds the full window image,
 * ChangedRows compares it with the cached one, and PlaceCursor works out the cursor. The cache in
 * the ConsoleScreen stands for what the console displays, so an empty cache means "unknown" and
 * forces a full redraw. FitScreen sizes the window and then replans the layout through
 * CheckWindow.
 */
#include "platform-windows/screen.h"

#include <string>

namespace tavo {

namespace {
constexpr WORD kRequestAttribute = 0x07;

// Has no bounds check: row and col must lie inside the window that cells was sized for.
void Put(std::vector<CHAR_INFO>& cells, int cols, int row, int col, wchar_t ch, WORD attr) {
    CHAR_INFO& c = cells[static_cast<std::size_t>(row * cols + col)];
    c.Char.UnicodeChar = ch;
    c.Attributes = attr;
}

void DrawRequest(const AreaLayout& l, std::vector<CHAR_INFO>& cells) {
    // A blank column is kept on each side.
    for (const RequestLine& line : LayOutEnlargeRequest(l.rows, l.cols, l.cols > 2 ? l.cols - 2 : 1)) {
        for (std::size_t k = 0; k < line.text.size(); ++k)
            Put(cells, l.cols, line.row, line.col + static_cast<int>(k), static_cast<wchar_t>(line.text[k]),
                kRequestAttribute);
    }
}
}  // namespace

std::vector<CHAR_INFO> DrawWindow(const CodePage& cp, const Frame& frame, const AreaLayout& l) {
    std::vector<CHAR_INFO> cells;
    CHAR_INFO blank{};
    // Every cell starts as border, so whatever the text area does not cover keeps the border
    // colour. Border 1 gives attribute 0x10, a blue background.
    blank.Char.UnicodeChar = L' ';
    // The border is a background colour; the console has all sixteen.
    blank.Attributes = static_cast<WORD>(l.tooSmall ? kRequestAttribute : (frame.border & 15) << 4);
    cells.assign(static_cast<std::size_t>(l.rows * l.cols), blank);
    if (l.tooSmall) {
        DrawRequest(l, cells);
        return cells;
    }
    for (int r = 1; r <= kRows; ++r) {
        // Frame rows count from 1 and window rows from 0; a negative result means the layout gives
        // this row no place in the window.
        const int wr = AreaWindowRow(l, r);
        if (wr < 0) continue;
        for (int c = 0; c < kCols; ++c) {
            // The low byte is the character and the high byte its attribute: 0x1F41 draws glyph
            // 0x41 with attribute 0x1F.
            const std::uint16_t cell = frame.cells[static_cast<std::size_t>((r - 1) * kCols + c)];
            // The attribute byte as it is: bit 7 shows as a bright background.
            Put(cells, l.cols, wr, l.left + c, cp.glyph[cell & 0xFF], static_cast<WORD>(cell >> 8));
        }
    }
    return cells;
}

RowBand ChangedRows(const std::vector<CHAR_INFO>& shown, const std::vector<CHAR_INFO>& next, int cols) {
    RowBand band;
    const int rows = cols > 0 ? static_cast<int>(next.size()) / cols : 0;
    // A cache of another size cannot be compared cell by cell, so every row then counts as
    // changed.
    const bool known = shown.size() == next.size();
    for (int r = 0; r < rows; ++r) {
        bool same = known;
        for (int c = 0; same && c < cols; ++c) {
            const CHAR_INFO& a = shown[static_cast<std::size_t>(r * cols + c)];
            const CHAR_INFO& b = next[static_cast<std::size_t>(r * cols + c)];
            same = a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
        }
        if (same) continue;
        // The band runs from the first to the last changed row, with unchanged rows between them
        // included: changes in rows 3 and 7 give 3..7. With no change First stays negative, which
        // ShowFrame tests.
        if (band.First < 0) band.First = r;
        band.Last = r;
    }
    return band;
}

ConsoleCursor PlaceCursor(const Frame& frame, const AreaLayout& l) {
    ConsoleCursor cursor;
    COORD& at = cursor.At;
    CONSOLE_CURSOR_INFO& info = cursor.Info;
    const int wr = l.tooSmall ? -1 : AreaWindowRow(l, frame.row);
    at.X = static_cast<SHORT>(wr < 0 ? 0 : l.left + frame.col - 1);
    at.Y = static_cast<SHORT>(wr < 0 ? 0 : wr);
    // The PC cell has scan lines 0..7; the console takes the share it fills.
    int lines = frame.shape.end - frame.shape.start + 1;
    if (lines < 1) lines = 1;
    if (lines > 8) lines = 8;
    // Clamping to 1..8 lines keeps the size within the 1..100 percent the console accepts: a shape
    // of 6..7 is two lines, giving 25.
    info.dwSize = static_cast<DWORD>(lines * 100 / 8);
    info.bVisible = frame.shape.visible && wr >= 0 ? TRUE : FALSE;
    return cursor;
}

void FitScreen(ConsoleScreen& s) {
    CONSOLE_SCREEN_BUFFER_INFO bi{};
    // Only where the screen and the font leave room for 80x25: a window
    // grown past them would show part of the text area.
    const COORD largest = GetLargestConsoleWindowSize(s.buffer);
    if (largest.X >= kCols && largest.Y >= kRows && GetConsoleScreenBufferInfo(s.buffer, &bi)) {
        // The window may not be larger than the buffer: shrink it first.
        SMALL_RECT small{0, 0, static_cast<SHORT>(std::min<int>(bi.srWindow.Right - bi.srWindow.Left, kCols - 1)),
                         static_cast<SHORT>(std::min<int>(bi.srWindow.Bottom - bi.srWindow.Top, kRows - 1))};
        SetConsoleWindowInfo(s.buffer, TRUE, &small);
        SetConsoleScreenBufferSize(s.buffer, COORD{kCols, kRows});
        SMALL_RECT whole{0, 0, kCols - 1, kRows - 1};
        SetConsoleWindowInfo(s.buffer, TRUE, &whole);
    }
    // The emptied cache keeps CheckWindow from returning early, so the layout is planned anew even
    // if the size is unchanged.
    s.shown.clear();
    CheckWindow(s);
}

// True only when the layout was planned anew. If the buffer cannot be queried, the old layout and
// cache stay.
bool CheckWindow(ConsoleScreen& s) {
    CONSOLE_SCREEN_BUFFER_INFO bi{};
    if (!GetConsoleScreenBufferInfo(s.buffer, &bi)) return false;
    int rows = bi.srWindow.Bottom - bi.srWindow.Top + 1;
    int cols = bi.srWindow.Right - bi.srWindow.Left + 1;
    COORD origin{bi.srWindow.Left, bi.srWindow.Top};
    // A buffer larger than its window would scroll: make it the window's size.
    if (bi.dwSize.X != cols || bi.dwSize.Y != rows) {
        if (SetConsoleScreenBufferSize(s.buffer, COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)}) &&
            GetConsoleScreenBufferInfo(s.buffer, &bi)) {
            rows = bi.srWindow.Bottom - bi.srWindow.Top + 1;
            cols = bi.srWindow.Right - bi.srWindow.Left + 1;
            origin = COORD{bi.srWindow.Left, bi.srWindow.Top};
        }
    }
    if (rows == s.layout.rows && cols == s.layout.cols && origin.X == s.origin.X && origin.Y == s.origin.Y &&
        !s.shown.empty())
        return false;
    s.layout = PlanArea(rows, cols);
    s.origin = origin;
    s.shown.clear();
    // Forces the next visible cursor to be positioned again, as the origin it is offset by may
    // have moved.
    s.cursorAt = COORD{-1, -1};
    return true;
}

void ShowFrame(ConsoleScreen& s, const Frame& frame) {
    CheckWindow(s);
    s.last = frame;
    s.haveLast = true;
    std::vector<CHAR_INFO> next = DrawWindow(s.cp, frame, s.layout);
    const RowBand band = ChangedRows(s.shown, next, s.layout.cols);
    const int first = band.First;
    const int last = band.Last;
    if (first >= 0) {
        // One write for the band of rows that changed.
        SMALL_RECT region{s.origin.X, static_cast<SHORT>(s.origin.Y + first),
                          static_cast<SHORT>(s.origin.X + s.layout.cols - 1), static_cast<SHORT>(s.origin.Y + last)};
        const COORD size{static_cast<SHORT>(s.layout.cols), static_cast<SHORT>(s.layout.rows)};
        // The source is the whole window image, and the start coordinate picks the band out of it.
        // The cache takes the new image only after a successful write; a failed one empties it, so
        // the next frame is drawn in full.
        if (WriteConsoleOutputW(s.buffer, next.data(), size, COORD{0, static_cast<SHORT>(first)}, &region))
            s.shown.swap(next);
        else
            s.shown.clear();
    }
    const ConsoleCursor cursor = PlaceCursor(frame, s.layout);
    const COORD at = cursor.At;
    CONSOLE_CURSOR_INFO info = cursor.Info;
    // The remembered position is relative to the window, and the origin is added only for the
    // call. A hidden cursor is not moved.
    if (info.bVisible && (at.X != s.cursorAt.X || at.Y != s.cursorAt.Y)) {
        SetConsoleCursorPosition(s.buffer,
                                 COORD{static_cast<SHORT>(s.origin.X + at.X), static_cast<SHORT>(s.origin.Y + at.Y)});
        s.cursorAt = at;
    }
    if (info.dwSize != s.cursor.dwSize || info.bVisible != s.cursor.bVisible) {
        SetConsoleCursorInfo(s.buffer, &info);
        s.cursor = info;
    }
}

}  // namespace tavo
