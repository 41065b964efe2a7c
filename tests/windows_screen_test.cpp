// Frames to console cells: the glyphs, the attribute byte, the text area in
// windows of every size, the rows a frame changes, and the cursor.
#include <windows.h>

#include <string>

#include "console/frame.h"
#include "harness.h"
#include "platform-windows/codepage.h"
#include "platform-windows/screen.h"

namespace tavo::test {
namespace {

class WindowsScreen : public ::testing::Test {
  protected:
    void SetUp() override { cp = LoadCodePage(); }
    CodePage cp;
    // A frame cell holds the attribute in its high byte and the character in its low byte: a blank
    // in 0x17 is 0x1720.
    static void Blank(Frame& f, std::uint8_t attr) { f.cells.fill(static_cast<std::uint16_t>(attr << 8 | ' ')); }
    // Rows and columns count from 1 here, as on the frame: row 12, column 52 is cell 11 * 80 + 51
    // = 931.
    static void Put(Frame& f, int row, int col, std::uint8_t ch, std::uint8_t attr) {
        f.cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)] = static_cast<std::uint16_t>(attr << 8 | ch);
    }
    // Counts from 0 and steps by the window's width, not the frame's. In a 25 by 80 window, what
    // Put set at 3, 1 is found at 2, 0.
    static const CHAR_INFO& At(const std::vector<CHAR_INFO>& cells, const AreaLayout& l, int row, int col) {
        return cells[static_cast<std::size_t>(row * l.cols + col)];
    }
    static std::string RowOf(const std::vector<CHAR_INFO>& cells, const AreaLayout& l, int row) {
        std::string s;
        // The mask keeps seven bits, enough for the plain ASCII of the message; a box glyph would
        // come out as some other character.
        for (int c = 0; c < l.cols; ++c) s += static_cast<char>(At(cells, l, row, c).Char.UnicodeChar & 0x7F);
        return s;
    }
};

TEST_F(WindowsScreen, CellsShowTheGlyphsAndTheAttributeByteAsItIs) {
    Frame f;
    Blank(f, 0x17);
    const struct {
        std::uint8_t ch;
        wchar_t glyph;
    } glyphs[] = {{'A', L'A'},       {0xC9, L'\u2554'}, {0xCD, L'\u2550'}, {0x82, L'\u00e9'},
                  {0xE1, L'\u00df'}, {0x01, L'\u263a'}, {0x0D, L'\u266a'}, {0x1B, L'\u2190'},
                  {0x7F, L'\u2302'}, {0xFE, L'\u25a0'}, {0xFF, L'\u00a0'}};
    int col = 1;
    for (const auto& g : glyphs) Put(f, 3, col++, g.ch, 0x1E);
    Put(f, 12, 52, 'P', 0x8F);  // blinking bright white on black
    const AreaLayout l = PlanArea(25, 80);
    const std::vector<CHAR_INFO> cells = DrawWindow(cp, f, l);
    ASSERT_EQ(cells.size(), 2000u);
    // Starts again from 0, because At counts from 0 where Put counted from 1.
    col = 0;
    for (const auto& g : glyphs) {
        SCOPED_TRACE(static_cast<int>(g.ch));
        EXPECT_EQ(At(cells, l, 2, col).Char.UnicodeChar, g.glyph);
        // The column moves on only in this second check, so both checks read the same cell.
        EXPECT_EQ(At(cells, l, 2, col++).Attributes, 0x1E);
    }
    // Bit 7 has no blink on the console: it shows as a bright background.
    EXPECT_EQ(At(cells, l, 11, 51).Attributes, 0x8F);
    EXPECT_EQ(At(cells, l, 0, 0).Attributes, 0x17);
}

TEST_F(WindowsScreen, ALargerWindowShowsTheAreaCentredInTheBorderColour) {
    Frame f;
    Blank(f, 0x07);
    Put(f, 1, 1, 'a', 0x1F);
    Put(f, 25, 80, 'z', 0x1F);
    f.border = 9;
    // The spare room is halved: (30 - 25) / 2 = 2 rows above and (100 - 80) / 2 = 10 columns to
    // the left. The frame's first cell lands at 2, 10 and its last at 26, 89.
    const AreaLayout l = PlanArea(30, 100);
    const std::vector<CHAR_INFO> cells = DrawWindow(cp, f, l);
    EXPECT_EQ(At(cells, l, 2, 10).Char.UnicodeChar, L'a');
    EXPECT_EQ(At(cells, l, 26, 89).Char.UnicodeChar, L'z');
    // Two corners of the window and a cell just outside each edge of the area, where an error of
    // one would show.
    for (const auto& [row, col] : {std::pair{0, 0}, {1, 50}, {2, 9}, {2, 90}, {27, 50}, {29, 99}}) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
        EXPECT_EQ(At(cells, l, row, col).Char.UnicodeChar, L' ');
        // The border's colour goes into the background half of the attribute: 9 becomes 0x90.
        EXPECT_EQ(At(cells, l, row, col).Attributes, 0x90);  // light blue, a bright background
    }
}

TEST_F(WindowsScreen, At24RowsRow24IsLeftOut) {
    Frame f;
    Blank(f, 0x07);
    // Each row starts with its own letter, A for row 1 to Y for row 25, so the missing X shows
    // which row was dropped.
    for (int row = 1; row <= kRows; ++row) Put(f, row, 1, static_cast<std::uint8_t>('A' + row - 1), 0x07);
    const AreaLayout l = PlanArea(24, 80);
    const std::vector<CHAR_INFO> cells = DrawWindow(cp, f, l);
    ASSERT_EQ(cells.size(), 24u * 80u);
    EXPECT_EQ(At(cells, l, 0, 0).Char.UnicodeChar, L'A');
    EXPECT_EQ(At(cells, l, 22, 0).Char.UnicodeChar, L'W');  // row 23
    EXPECT_EQ(At(cells, l, 23, 0).Char.UnicodeChar, L'Y');  // row 25
}

TEST_F(WindowsScreen, ASmallerWindowAsksToBeEnlargedInWholeWords) {
    Frame f;
    Blank(f, 0x1F);
    // One column too few, then two sizes narrower than the 74 characters of the message, which
    // must wrap there.
    for (const auto& [rows, cols] : {std::pair{24, 79}, {10, 40}, {5, 20}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        const AreaLayout l = PlanArea(rows, cols);
        const std::vector<CHAR_INFO> cells = DrawWindow(cp, f, l);
        std::string all;
        // The space after each row keeps the last word of one row from running into the first of
        // the next; a word broken across two rows would then read as two and fail.
        for (int r = 0; r < rows; ++r) all += RowOf(cells, l, r) + " ";
        std::string words;
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t start = all.find_first_not_of(' ', at);
            if (start == std::string::npos) break;
            // The joined text ends in a space, so one is found after every word.
            const std::size_t end = all.find(' ', start);
            words += (words.empty() ? "" : " ") + all.substr(start, end - start);
            at = end;
        }
        EXPECT_EQ(words, "ENLARGE THE WINDOW TO 80 COLUMNS BY 24 ROWS - CTRL-C LEAVES WITHOUT SAVING");
    }
}

TEST_F(WindowsScreen, OnlyTheBandOfChangedRowsIsWritten) {
    const AreaLayout l = PlanArea(25, 80);
    Frame f;
    Blank(f, 0x07);
    const std::vector<CHAR_INFO> before = DrawWindow(cp, f, l);
    RowBand band = ChangedRows(std::vector<CHAR_INFO>{}, before, l.cols);
    EXPECT_EQ(band.First, 0) << "nothing known: every row";
    EXPECT_EQ(band.Last, 24);
    // Equal pictures give -1 as the first row, meaning nothing to write.
    EXPECT_EQ(ChangedRows(before, before, l.cols).First, -1);
    Put(f, 5, 80, 'x', 0x07);
    Put(f, 9, 1, ' ', 0x70);  // a colour alone is a change
    // Frame rows 5 and 9 are window rows 4 and 8. The band is one unbroken run, so the unchanged
    // rows 5 to 7 between them belong to it.
    band = ChangedRows(before, DrawWindow(cp, f, l), l.cols);
    EXPECT_EQ(band.First, 4);
    EXPECT_EQ(band.Last, 8);
}

TEST_F(WindowsScreen, TheCursorStandsInTheAreaWithTheShapesSize) {
    struct Case {
        int rows, cols, row, col;
        CursorShape shape;
        SHORT x, y;
        DWORD size;
        BOOL visible;
    };
    const Case cases[] = {
        {25, 80, 1, 1, {6, 7, true}, 0, 0, 25, TRUE},       {25, 80, 25, 80, {4, 7, true}, 79, 24, 50, TRUE},
        {30, 100, 12, 15, {0, 7, true}, 24, 13, 100, TRUE}, {25, 80, 3, 3, {6, 7, false}, 2, 2, 25, FALSE},
        {24, 80, 25, 5, {6, 7, true}, 4, 23, 25, TRUE},     {24, 80, 24, 5, {6, 7, true}, 0, 0, 25, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + " in " + std::to_string(c.rows));
        const AreaLayout l = PlanArea(c.rows, c.cols);
        Frame f;
        f.row = c.row;
        f.col = c.col;
        f.shape = c.shape;
        const ConsoleCursor cursor = PlaceCursor(f, l);
        const COORD& at = cursor.At;
        const CONSOLE_CURSOR_INFO& info = cursor.Info;
        EXPECT_EQ(info.bVisible, c.visible);
        // Checked for a hidden cursor too, since the console accepts only sizes from 1 to 100.
        EXPECT_EQ(info.dwSize, c.size);
        // A hidden cursor's place is not compared, so the 0, 0 in the last case promises nothing.
        if (c.visible) {
            EXPECT_EQ(at.X, c.x);
            EXPECT_EQ(at.Y, c.y);
        }
    }
}

}  // namespace
}  // namespace tavo::test
