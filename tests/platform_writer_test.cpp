// The screen writer in front of a terminal model: whatever frames come, the
// terminal ends up showing exactly the last one.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/cp437.h"
#include "harness.h"
#include "platform/writer.h"
#include "pty_driver.h"
#include "render_frame.h"

namespace tavo {
namespace {

using test::CellOf;
using test::FeedModel;
using test::InitModel;
using test::ModelAttribute;
using test::TermModel;

TerminalCaps XtermCaps(bool bce, int colours = 256, bool offCodes = true) {
    TerminalCaps caps;
    caps.utf8 = true;
    caps.colours = colours;
    caps.sgrOffCodes = offCodes;
    caps.backColourErase = bce;
    caps.cursorHide = "\x1b[?25l";
    caps.cursorShow = "\x1b[?25h";
    caps.shapeInsert = "\x1b[1 q";
    caps.shapeOverwrite = "\x1b[3 q";
    return caps;
}

// Where console cell (row, col), 0-based, lies on the terminal; false if it
// is not shown.
bool Place(int termRows, int termCols, int row, int col, int& tr, int& tc) {
    const AreaLayout l = PlanArea(termRows, termCols);
    tr = AreaWindowRow(l, row + 1);
    tc = l.left + col;
    return tr >= 0;
}

// How the terminal shows cell row, col (0-based) of f: same is false where
// it differs from what f has there (glyph, attr); a cell outside the window
// counts as the same.
struct CellCheck {
    bool same = true;
    const test::ModelCell* got = nullptr;
    char32_t glyph = 0;
    int attr = 0;
};

CellCheck CheckCell(const TermModel& m, const Frame& f, int row, int col) {
    CellCheck c;
    int tr = 0;
    int tc = 0;
    if (!Place(m.rows, m.cols, row, col, tr, tc)) return c;
    const std::uint16_t cell = f.cells[static_cast<std::size_t>(row * kCols + col)];
    c.glyph = Cp437ToUnicode(static_cast<std::uint8_t>(cell & 0xff));
    c.got = &CellOf(m, tr, tc);
    c.attr = cell >> 8;
    // A blank shows only its background.
    const int mask = c.glyph == U' ' ? 0x70 : 0xFF;
    c.same = c.got->ch == c.glyph && (ModelAttribute(*c.got) & mask) == (c.attr & mask);
    return c;
}

void ExpectShows(const TermModel& m, const Frame& f, const std::string& what) {
    ASSERT_TRUE(m.unknown.empty()) << what << ": " << m.unknown.front();
    int wrong = 0;
    for (int row = 0; row < kRows && wrong < 5; ++row) {
        for (int col = 0; col < kCols && wrong < 5; ++col) {
            const CellCheck c = CheckCell(m, f, row, col);
            if (!c.same) {
                ++wrong;
                ADD_FAILURE() << what << ": cell " << row + 1 << "," << col + 1 << " shows U+" << std::hex
                              << static_cast<std::uint32_t>(c.got->ch) << " attr " << ModelAttribute(*c.got)
                              << ", wanted U+" << static_cast<std::uint32_t>(c.glyph) << " attr " << c.attr;
            }
        }
    }
    // The border colour around the text area.
    if (m.rows > 25 || m.cols > 80) {
        static const int kPcToAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
        EXPECT_EQ(CellOf(m, 0, 0).bg, kPcToAnsi[f.border]) << what;
        EXPECT_EQ(CellOf(m, m.rows - 1, m.cols - 1).bg, kPcToAnsi[f.border]) << what;
    }
    int tr = 0;
    int tc = 0;
    const bool placed = Place(m.rows, m.cols, f.row - 1, f.col - 1, tr, tc);
    EXPECT_EQ(m.cursorVisible, f.shape.visible && placed) << what;
    if (f.shape.visible && placed) {
        EXPECT_EQ(m.row, tr) << what;
        EXPECT_EQ(m.col, tc) << what;
        EXPECT_EQ(m.cursorStyle, f.shape.start <= 5 ? 1 : 3) << what;
    }
}

// How many cells of the text area the terminal shows otherwise than f.
int DifferingCells(const TermModel& m, const Frame& f) {
    int differing = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            if (!CheckCell(m, f, row, col).same) ++differing;
        }
    }
    return differing;
}

void RandomChange(std::mt19937& rng, Frame& f) {
    static const std::uint8_t kChars[] = {' ', ' ', ' ', 'A', 'z', '0', 0,   7,   27,  1,  127,
                                          130, 156, 176, 186, 187, 201, 205, 219, 255, 13, 10};
    static const std::uint8_t kAttrs[] = {0x1F, 0x1F, 0x07, 0x0E, 0x0F, 0x17, 0x4F, 0x9F, 0x70, 0x1E};
    std::uniform_int_distribution<int> pick(0, 99);
    const int kind = pick(rng);
    std::uniform_int_distribution<int> cell(0, kCells - 1);
    std::uniform_int_distribution<int> ch(0, sizeof kChars - 1);
    std::uniform_int_distribution<int> at(0, sizeof kAttrs - 1);
    if (kind < 10) {  // a whole new screen, as a ClearScreen gives
        const std::uint16_t blank = static_cast<std::uint16_t>((kAttrs[at(rng)] << 8) | ' ');
        f.cells.fill(blank);
    }
    const int edits = kind < 50 ? 1 : pick(rng) * 3;
    int p = cell(rng);
    for (int k = 0; k < edits; ++k) {
        // Runs of neighbours, as text and boxes are written, with jumps.
        if (pick(rng) < 20) p = cell(rng);
        f.cells[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>((kAttrs[at(rng)] << 8) | kChars[ch(rng)]);
        p = (p + 1) % kCells;
    }
    f.row = 1 + p / kCols;
    f.col = 1 + p % kCols;
    f.shape.visible = pick(rng) < 70;
    f.shape.start = pick(rng) < 50 ? 4 : 6;
    if (pick(rng) < 5) f.border = pick(rng) % 16;
}

TEST(Writer, AnyFramesLeaveTheLastOneShown) {
    const struct {
        int rows;
        int cols;
        bool bce;
        int colours = 256;
        bool offCodes = true;
        bool repeat = false;  // the terminal repeats glyphs, and has shown it
    } sizes[] = {{25, 80, true},
                 {25, 80, false},
                 {25, 80, true, 256, true, true},
                 {31, 97, false, 256, true, true},
                 {24, 80, true},
                 {30, 100, true},
                 {31, 97, false},
                 // Eight colours: bright is bold, taken back alone or by a reset.
                 {25, 80, true, 8, true},
                 {25, 80, false, 8, false}};
    for (const auto& s : sizes) {
        std::mt19937 rng(1234);
        Writer w;
        InitWriter(w, XtermCaps(s.bce, s.colours, s.offCodes), s.rows, s.cols);
        w.repeat = s.repeat;
        TermModel m;
        InitModel(m, s.rows, s.cols);
        m.repeats = s.repeat;
        Frame f;
        f.cells.fill(0x0720);
        f.border = 9;
        const std::string size = std::to_string(s.cols) + "x" + std::to_string(s.rows) + (s.bce ? " bce" : "") + " " +
                                 std::to_string(s.colours) + " colours" + (s.offCodes ? "" : " reset only") +
                                 (s.repeat ? " rep" : "");
        for (int i = 0; i < 300; ++i) {
            RandomChange(rng, f);
            std::string out;
            RenderFrame(w, f, out);
            FeedModel(m, out);
            ExpectShows(m, f, size + " frame " + std::to_string(i));
            EXPECT_EQ(m.repeatsIgnored, 0) << size;
            if (HasFailure()) return;
        }
    }
}

// A slow terminal takes the frames in parts, and newer frames replace the
// rest of older ones: whatever the cuts, each part stays near its budget and
// the terminal ends showing exactly the newest frame.
TEST(Writer, FramesReplacedWhileThePreviousIsStillGoing) {
    const struct {
        int rows;
        int cols;
        bool bce;
        int colours;
    } sizes[] = {{25, 80, true, 256}, {25, 80, false, 8}, {24, 80, true, 256}, {31, 97, false, 256}};
    const long long kBudgets[] = {1, 16, 64, 256, 1024};
    // The most one cell (with its move, colours and line-drawing switch) or
    // the closing cursor placement adds past the budget.
    const std::size_t kOvershoot = 64;
    for (const auto& s : sizes) {
        std::mt19937 rng(99);
        std::uniform_int_distribution<int> pick(0, 99);
        std::uniform_int_distribution<std::size_t> budgetOf(0, sizeof kBudgets / sizeof kBudgets[0] - 1);
        Writer w;
        InitWriter(w, XtermCaps(s.bce, s.colours), s.rows, s.cols);
        TermModel m;
        InitModel(m, s.rows, s.cols);
        Frame f;
        f.cells.fill(0x1F20);
        const std::string size = std::to_string(s.cols) + "x" + std::to_string(s.rows);
        for (int i = 0; i < 400; ++i) {
            RandomChange(rng, f);
            // Some parts of this frame go before the next one replaces it.
            const int parts = pick(rng) % 4;
            bool done = false;
            for (int k = 0; k < parts && !done; ++k) {
                const bool whole = !w.valid || (f.border != w.shownBorder && (s.rows > 25 || s.cols > 80));
                const long long budget = kBudgets[budgetOf(rng)];
                std::string part;
                done = RenderFramePart(w, f, budget, part);
                if (!whole) {
                    ASSERT_LE(part.size(), static_cast<std::size_t>(budget) + kOvershoot)
                        << size << " frame " << i << " part " << k;
                }
                FeedModel(m, part);
            }
            if (pick(rng) < 85) continue;
            // The link catches up: the rest goes, from where the terminal is,
            // and costs what differs now, not what the older frames were.
            const int differing = DifferingCells(m, f);
            const bool margins = f.border != w.shownBorder && (s.rows > 25 || s.cols > 80);
            std::string rest;
            for (done = false; !done;) {
                ASSERT_LT(rest.size(), 100000u) << size << ": the parts never end";
                std::string part;
                done = RenderFramePart(w, f, 128, part);
                rest += part;
            }
            FeedModel(m, rest);
            ExpectShows(m, f, size + " frame " + std::to_string(i));
            if (!margins) {
                EXPECT_LE(rest.size(), static_cast<std::size_t>(differing) * 32 + 32) << size << " frame " << i;
            }
            if (HasFailure()) return;
        }
    }
}

TEST(Writer, ResizeSmallAndBack) {
    Writer w;
    InitWriter(w, XtermCaps(true), 25, 80);
    TermModel m;
    InitModel(m, 25, 80);
    Frame f;
    f.cells.fill(0x1F20);
    f.cells[0] = 0x1FC9;
    std::string out;
    RenderFrame(w, f, out);
    FeedModel(m, out);

    InitModel(m, 20, 60);
    ResizeWriter(w, 20, 60);
    out.clear();
    RenderFrame(w, f, out);
    FeedModel(m, out);
    EXPECT_TRUE(w.tooSmall);
    EXPECT_NE(test::DumpModel(m).find("80 COLUMNS BY 24 ROWS"), std::string::npos) << test::DumpModel(m);
    EXPECT_FALSE(m.cursorVisible);
    // Frames that come meanwhile are kept, not shown.
    f.cells[1] = 0x1FCD;
    out.clear();
    RenderFrame(w, f, out);
    EXPECT_EQ(out, "");

    InitModel(m, 25, 80);
    ResizeWriter(w, 25, 80);
    out.clear();
    RenderFrame(w, f, out);
    FeedModel(m, out);
    EXPECT_FALSE(w.tooSmall);
    ExpectShows(m, f, "back at 80x25");
}

// The request reads whole at every size it may meet, wrapped at word ends,
// never touching the last column (where a terminal would wrap or scroll).
TEST(Writer, EnlargeRequestReadsWhole) {
    const struct {
        int rows;
        int cols;
    } sizes[] = {{5, 20}, {5, 21}, {10, 40}, {23, 79}, {30, 79}, {23, 80}, {24, 79}, {6, 33}};
    for (const auto& size : sizes) {
        Writer w;
        InitWriter(w, XtermCaps(false), size.rows, size.cols);
        TermModel m;
        InitModel(m, size.rows, size.cols);
        Frame f;
        f.cells.fill(0x1F41);
        std::string out;
        RenderFrame(w, f, out);
        FeedModel(m, out);
        const std::string at = std::to_string(size.cols) + "x" + std::to_string(size.rows);
        ASSERT_TRUE(m.unknown.empty()) << at << ": " << m.unknown.front();
        std::string read;
        for (int row = 0; row < m.rows; ++row) {
            const std::string line = test::ModelRow(m, row);
            EXPECT_EQ(line.back(), ' ') << at << " row " << row;
            const std::size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos) continue;
            if (!read.empty()) read += ' ';
            read += line.substr(first, line.find_last_not_of(' ') + 1 - first);
        }
        EXPECT_EQ(read, kEnlargeRequest) << at << "\n" << test::DumpModel(m);
        EXPECT_NE(read.find("CTRL-C"), std::string::npos);
    }
}

// What the terminal is sent for the small changes a user causes most.
TEST(Writer, TypingCostsOnlyTheCharacter) {
    Writer w;
    InitWriter(w, XtermCaps(true), 25, 80);
    Frame f;
    f.cells.fill(0x1F20);
    for (int c = 20; c < 40; ++c) f.cells[static_cast<std::size_t>(7 * kCols + c)] = 0x0E2D;  // a field of dashes
    f.row = 8;
    f.col = 21;
    std::string out;
    RenderFrame(w, f, out);

    // A letter typed at the end of the text: the letter itself moves the cursor on.
    f.cells[7 * kCols + 20] = 0x0E41;
    f.col = 22;
    out.clear();
    RenderFrame(w, f, out);
    EXPECT_EQ(out, "A");

    // The cursor one cell back.
    f.col = 21;
    out.clear();
    RenderFrame(w, f, out);
    EXPECT_EQ(out, "\b");

    // Nothing changed: nothing sent.
    out.clear();
    RenderFrame(w, f, out);
    EXPECT_EQ(out, "");

    // Two changes close together: the cell between is rewritten, not jumped.
    f.cells[7 * kCols + 20] = 0x0E42;
    f.cells[7 * kCols + 22] = 0x0E43;
    f.col = 24;
    out.clear();
    RenderFrame(w, f, out);
    EXPECT_EQ(out, "B-C");
}

// A run of blanks between changed text, on a terminal that erases in the
// current background: where the terminal repeats glyphs, a blank and its
// repeat leave the cursor where the text goes on, so no move follows; else
// the run is erased and the cursor jumps over it. The run at the row's end
// is erased to the end either way.
TEST(Writer, BlankRunsBetweenTextGoAsARepeatWhereTheTerminalHasIt) {
    const struct {
        bool repeat;
        const char* sent;  // what the row's change must hold
    } cases[] = {{true, "ab \x1b[19bcd"}, {false, "ab\x1b[20X\x1b[20Ccd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeat ? "with rep" : "without rep");
        Writer w;
        InitWriter(w, XtermCaps(true), 25, 80);
        w.repeat = c.repeat;
        TermModel m;
        InitModel(m, 25, 80);
        m.repeats = c.repeat;
        Frame f;
        f.cells.fill(0x1F20);
        f.shape.visible = false;
        std::string out;
        RenderFrame(w, f, out);
        FeedModel(m, out);
        const std::size_t row = 4 * kCols;
        for (int col = 0; col < kCols; ++col) f.cells[row + static_cast<std::size_t>(col)] = 0x4F20;
        f.cells[row + 0] = 0x4F61;
        f.cells[row + 1] = 0x4F62;
        f.cells[row + 22] = 0x4F63;
        f.cells[row + 23] = 0x4F64;
        out.clear();
        RenderFrame(w, f, out);
        FeedModel(m, out);
        ExpectShows(m, f, "the row");
        std::string shown;
        for (const char ch : out) shown += ch == '\x1b' ? std::string("\\e") : std::string(1, ch);
        EXPECT_NE(out.find(c.sent), std::string::npos) << shown;
        EXPECT_NE(out.find("cd\x1b[K"), std::string::npos) << shown;
        EXPECT_EQ(m.repeatsIgnored, 0);
    }
}

// A screen of text, each cell unlike its neighbours so that no repeat
// shortens it; one letter rotated by shift.
void FillText(Frame& f, int shift) {
    for (int i = 0; i < kCells; ++i)
        f.cells[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(0x1F00 | ('a' + (i + shift) % 26));
}

// A frame that changes most cells goes as a clear and the new cells where
// that is shorter than changing cell by cell, in one part or in many, and
// the terminal shows the frame either way.
TEST(Writer, ClearingGoesWhereItIsShorterThanTheChanges) {
    const struct {
        const char* name;
        bool blankScreen;  // else two rows of the text change
        bool clears;
    } cases[] = {{"a nearly blank screen over text", true, true}, {"two rows over text", false, false}};
    for (const auto& c : cases) {
        for (const long long budget : {-1LL, 64LL}) {
            SCOPED_TRACE(std::string(c.name) + ", budget " + std::to_string(budget));
            Writer w;
            InitWriter(w, XtermCaps(true), 25, 80);
            w.repeat = true;
            TermModel m;
            InitModel(m, 25, 80);
            m.repeats = true;
            Frame f;
            FillText(f, 0);
            f.shape.visible = false;
            std::string out;
            RenderFrame(w, f, out);
            FeedModel(m, out);
            if (c.blankScreen) {
                f.cells.fill(0x4F20);
                const std::string word = "Saved";
                for (std::size_t i = 0; i < word.size(); ++i)
                    f.cells[12 * kCols + 30 + i] = static_cast<std::uint16_t>(0x4F00 | word[i]);
            } else {
                for (int i = 3 * kCols; i < 5 * kCols; ++i) f.cells[static_cast<std::size_t>(i)] = 0x1E2D;
                f.cells[3 * kCols + 40] = 0x1E41;
            }
            out.clear();
            for (bool done = false; !done;) {
                ASSERT_LT(out.size(), 100000u) << "the parts never end";
                done = RenderFramePart(w, f, budget, out);
            }
            FeedModel(m, out);
            ExpectShows(m, f, c.name);
            EXPECT_EQ(out.find("\x1b[2J") != std::string::npos, c.clears) << out.size() << " bytes";
            if (c.clears) {
                EXPECT_LT(out.size(), 64u);
            }
        }
    }
}

// The cursor shown again after a hide: where the whole show sequence sets a
// blink mode as well, only the visibility goes again, with the shape only
// where it changes; where the show sequence resets the shape, the whole of
// it and the shape go again.
TEST(Writer, TheCursorShownAgainSendsOnlyWhatChanged) {
    const struct {
        const char* name;
        const char* show;
        int start;  // of the shape shown again
        const char* again;
    } cases[] = {
        {"blink mode then visibility, same shape", "\x1b[?12l\x1b[?25h", 4, "\x1b[?25h"},
        {"blink mode then visibility, new shape", "\x1b[?12l\x1b[?25h", 6, "\x1b[?25h\x1b[3 q"},
        {"visibility then a shape reset", "\x1b[?25h\x1b[?0c", 4, "\x1b[?25h\x1b[?0c\x1b[1 q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalCaps caps = XtermCaps(true);
        caps.cursorShow = c.show;
        Writer w;
        InitWriter(w, caps, 25, 80);
        TermModel m;
        InitModel(m, 25, 80);
        Frame f;
        f.cells.fill(0x1F20);
        f.row = 5;
        f.col = 10;
        f.shape.visible = true;
        f.shape.start = 4;
        std::string out;
        RenderFrame(w, f, out);
        FeedModel(m, out);
        f.shape.visible = false;
        out.clear();
        RenderFrame(w, f, out);
        FeedModel(m, out);
        EXPECT_EQ(out, "\x1b[?25l");
        f.shape.visible = true;
        f.shape.start = c.start;
        out.clear();
        RenderFrame(w, f, out);
        m.unknown.clear();  // the model has no shape reset of its own
        FeedModel(m, out);
        EXPECT_EQ(out, c.again);
        m.unknown.clear();
        ExpectShows(m, f, c.name);
    }
}

TEST(Writer, WithoutUtf8BoxesUseTheLineDrawingSet) {
    TerminalCaps caps = XtermCaps(true);
    caps.utf8 = false;
    caps.lineDrawingOn = "\x1b(0";
    caps.lineDrawingOff = "\x1b(B";
    MapLineDrawing("``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", caps);
    Writer w;
    InitWriter(w, caps, 25, 80);
    Frame f;
    f.cells.fill(0x1F20);
    const std::string top = "\xC9\xCD\xCD\xBB \x82t\x1b\x07";
    for (std::size_t i = 0; i < top.size(); ++i)
        f.cells[i] = static_cast<std::uint16_t>(0x1F00 | static_cast<unsigned char>(top[i]));
    std::string out;
    RenderFrame(w, f, out);
    for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "a byte the terminal cannot read";
    TermModel m;
    InitModel(m, 25, 80);
    FeedModel(m, out);
    ASSERT_TRUE(m.unknown.empty()) << m.unknown.front();
    EXPECT_EQ(test::ModelRow(m, 0).substr(0, 17), "┌──┐ et<*");
}

// Without UTF-8, the graphics choice's six heading samples are still told
// apart: each graphic style's filler shows as a character of its own, used
// by no text style, with the terminal's line-drawing set and without one.
class WriterScreens : public test::InTempDir {};

TEST_F(WriterScreens, WithoutUtf8TheHeadingSamplesStayApart) {
    test::ProgramRun run;
    test::RunMainMenu(run, test::Keys("PGC"));
    const Frame f = TakeFrame(run.app.Con);
    const struct {
        const char* name;
        const char* acsc;
    } terminals[] = {{"line-drawing set", "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"}, {"plain ASCII", ""}};
    for (const auto& t : terminals) {
        SCOPED_TRACE(t.name);
        TerminalCaps caps = XtermCaps(true);
        caps.utf8 = false;
        if (*t.acsc != '\0') {
            caps.lineDrawingOn = "\x1b(0";
            caps.lineDrawingOff = "\x1b(B";
        }
        MapLineDrawing(t.acsc, caps);
        Writer w;
        InitWriter(w, caps, 25, 80);
        std::string out;
        RenderFrame(w, f, out);
        TermModel m;
        InitModel(m, 25, 80);
        FeedModel(m, out);
        ASSERT_TRUE(m.unknown.empty()) << m.unknown.front();
        // Sample pair k: rows 12 + 4k .. 14 + 4k; graphic half from column 4,
        // text half from column 46; the filler after "A - ".
        std::u32string graphicFillers;
        std::u32string textCharacters;
        for (int k = 0; k < 3; ++k) {
            for (int row = 11 + 4 * k; row <= 13 + 4 * k; ++row)
                for (int col = 45 + 4; col < 45 + 32; ++col) textCharacters += CellOf(m, row, col).ch;
            graphicFillers += CellOf(m, 12 + 4 * k, 3 + 4).ch;
        }
        const std::string shown = test::DumpModel(m);
        EXPECT_NE(graphicFillers[0], graphicFillers[1]) << shown;
        EXPECT_NE(graphicFillers[1], graphicFillers[2]) << shown;
        EXPECT_NE(graphicFillers[0], graphicFillers[2]) << shown;
        for (char32_t c : graphicFillers)
            EXPECT_EQ(textCharacters.find(c), std::u32string::npos) << static_cast<int>(c) << "\n" << shown;
    }
}

// The real screens, from a blank one to the main menu, to the category
// screen and back: where the terminal repeats glyphs, the box rules and
// dash fills go as repeat codes, for far fewer bytes and the same screens;
// where it does not, not one repeat code goes out.
TEST_F(WriterScreens, TheRepeatCodeShortensRunsWhereTheTerminalHasIt) {
    test::ProgramRun run;
    test::KeyList keys = test::Keys("C");
    keys.push_back(test::kF1);
    test::RunMainMenu(run, keys);
    ASSERT_EQ(run.script.frames.size(), 2u);
    const Frame* screens[] = {&run.script.frames[0], &run.script.frames[1], &run.script.lastPresented};
    std::size_t bytes[2][3] = {};
    for (int repeat = 0; repeat < 2; ++repeat) {
        SCOPED_TRACE(repeat ? "with rep" : "without rep");
        Writer w;
        InitWriter(w, XtermCaps(true), 25, 80);
        w.repeat = repeat == 1;
        TermModel m;
        InitModel(m, 25, 80);
        m.repeats = repeat == 1;
        for (int i = 0; i < 3; ++i) {
            std::string out;
            RenderFrame(w, *screens[i], out);
            FeedModel(m, out);
            ExpectShows(m, *screens[i], "screen " + std::to_string(i));
            bytes[repeat][i] = out.size();
        }
        EXPECT_EQ(m.repeatsIgnored, 0);
    }
    // The main menu's boxes and the category screen's dash fields are long
    // runs of one glyph: a fifth of the bytes or more go.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(bytes[1][i] * 5, bytes[0][i] * 4) << bytes[1][i] << " of " << bytes[0][i];
    }
}

}  // namespace
}  // namespace tavo
