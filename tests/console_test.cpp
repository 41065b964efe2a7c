/*
 * Checks a text-screen console model and the drawing and prompt helpers built on it. Many tests
 * write to a bare Console and read cells back with TextAt, ColourAt or AttrAt, with rows and
 * columns counted from 1. Tests that need typed keys pass a key list through RunWith, then look at
 * the console, tones and frames held by the ProgramRun. The device tests put lambdas into the Dev
 * slots instead, so that the calls can be logged in order. Cursor, colours and cells persist
 * within a test, so its later steps depend on the earlier ones.
 */
#include "console/console.h"

#include <functional>

#include "console/toolkit.h"
#include "harness.h"

namespace tavo::test {
namespace {

// Each is a one-byte string, so it fills exactly one cell and can be joined with + into the row
// text a test expects.
const std::string kBoxTL = "\xC9", kBoxTR = "\xBB", kBoxBL = "\xC8", kBoxBR = "\xBC", kH = "\xCD", kV = "\xBA";

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(ConsoleModel, WritesWrapAndClipWithoutScrolling) {
    Console con;
    con.SetColor(15, 1);
    con.ClearScreen();
    // The clear fills cells with the colours set just before it, so even the last cell is blue.
    EXPECT_EQ(ColourAt(con, 25, 80), 'b');
    con.MoveCursor(1, 79);
    con.WriteText("ABC");
    EXPECT_EQ(TextAt(con, 1, 79, 3), "ABC");  // C wrapped to row 2, column 1
    con.MoveCursor(25, 78);
    // Only three cells remain from column 78, so the rest of the text must be dropped: row 1 stays
    // blank and the cursor stops at 25,80.
    con.WriteText(std::string(5000, 'Z'));  // a huge hand-edited value stays inside the cells
    EXPECT_EQ(TextAt(con, 25, 78, 3), "ZZZ");
    EXPECT_EQ(TextAt(con, 1, 1, 1), " ");
    EXPECT_EQ(con.GetCursorPosition().Row, 25);
    EXPECT_EQ(con.GetCursorPosition().Col, 80);
    con.PrintAt(std::string(5000, 'Y'), 25, 1, 7);
    EXPECT_EQ(TextAt(con, 25, 1, 80), std::string(80, 'Y'));
    EXPECT_EQ(TextAt(con, 1, 1, 1), " ");
}

TEST(ConsoleModel, ColoursAndCursorArgumentsLeftOut) {
    Console con;
    con.SetColor(15, 1, 9);
    // 31 is 15 plus 16, and the 16 becomes the blink bit: 0x80 | (1 << 4) | 15 gives 0x9F. The
    // border set by the earlier call stays too.
    con.SetColor(31);  // foreground only: blinking white, background kept
    EXPECT_EQ(con.CurrentAttribute(), 0x9F);
    EXPECT_EQ(con.Border, 9);
    con.MoveCursor(12, 40, 1);
    // A zero row means "keep the row", and the left-out third argument keeps the cursor visible as
    // the call before set it.
    con.MoveCursor(0, 5);  // column only: row kept
    EXPECT_EQ(con.GetCursorPosition().Row, 12);
    EXPECT_EQ(con.GetCursorPosition().Col, 5);
    EXPECT_TRUE(con.Shape.visible);
    con.MoveCursor(3, 3, 0);
    EXPECT_FALSE(con.Shape.visible);
}

TEST(ConsoleModel, PrintAtEmptyAndSaveRestoreRegion) {
    Console con;
    con.SetColor(14, 2);
    con.ClearScreen();
    con.MoveCursor(5, 5);
    const auto before = con.CellMemory;
    // Empty text must not touch even the attribute of the cell at 3,3, which is why whole cells
    // are compared.
    con.PrintAt("", 3, 3, 79);
    EXPECT_EQ(con.CellMemory, before);
    con.PrintAt("ab", 8, 7, 0x9C);
    // Both corners are inclusive: rows 7 to 9 and columns 7 to 71 give 3 * 65 cells, stored row by
    // row with the attribute in the high byte.
    const std::vector<std::uint16_t> buffer = con.SaveRegion(7, 7, 9, 71);
    ASSERT_EQ(buffer.size(), 195u);            // three rows of 65 cells
    EXPECT_EQ(buffer[65], (0x9C << 8) | 'a');  // row 8, column 7 starts the second row
    // Overwrites the saved row completely, so the restore has to bring back the printed "ab" and
    // also the untouched cells after it, which still have 0x2E from the clear.
    con.PrintAt(std::string(65, '#'), 8, 7, 0x4F);
    con.RestoreRegion(buffer.data(), 7, 7, 9, 71);
    EXPECT_EQ(TextAt(con, 8, 7, 2), "ab");
    EXPECT_EQ(AttrAt(con, 8, 7), 0x9C);
    EXPECT_EQ(AttrAt(con, 8, 9), 0x2E);
    EXPECT_EQ(con.CurrentAttribute(), 0x2E);
}

// A test's failure names the keys it expected and got.
TEST(Keys, AreShownByNameOrTheirCharacterOrTheirPair) {
    // A named key shows its name, a plain character is quoted, and anything else falls back to the
    // raw pair. 'a' with scan code 30 is such a pair, because only a zero scan code makes it a
    // plain character.
    const struct {
        Key key;
        const char* shown;
    } cases[] = {
        {Key::F1, "F1"},
        {Key::CtrlLeft, "CtrlLeft"},
        {Key::AltF12, "AltF12"},
        {Key::Enter, "Enter"},
        {Key::Esc, "Esc"},
        {Key::Char('a'), "'a'"},
        {Key{0, 200}, "Key{0, 200}"},
        {Key{5, 0}, "Key{5, 0}"},
        {Key{'a', 30}, "Key{97, 30}"},
    };
    for (const auto& c : cases) EXPECT_EQ(::testing::PrintToString(c.key), c.shown);
    EXPECT_EQ(KeyName(Key::Char('a')), std::nullopt);
    EXPECT_EQ(Key::Extended(ScanHome), Key::Home);
    EXPECT_NE(Key::Char(';'), Key::F1);  // the same byte, one of them extended
}

// ChoiceKey holds a key as the screens compare it: its character, or a NUL
// and the scan code.
TEST(Keys, ChoiceTextIsTheCharacterOrNulAndScan) {
    EXPECT_EQ(ChoiceText(Key::Char('Y')), "Y");
    // The length is given because the text starts with a NUL, where a plain C string would end.
    // 'D' is 68, the scan code of F10.
    EXPECT_EQ(ChoiceText(Key::F10), std::string("\0D", 2));
    EXPECT_EQ(KeyEsc, "\x1b");
    EXPECT_EQ(KeyF1, std::string("\0;", 2));
}

TEST(ConsoleModel, ReadKeyNeverWaitsAndInsTogglesTheLock) {
    ProgramRun run;
    RunWith(run, KeyList{kF1, Ext(Key::Ins), kEsc}, [](App& app) {
        Console& con = app.Con;
        EXPECT_EQ(con.ReadKey(), Key::F1);
        EXPECT_FALSE(con.InsertLock);
        EXPECT_EQ(con.ReadKey(), Key::Ins);
        EXPECT_TRUE(con.InsertLock);  // toggled though no field reads the key
        EXPECT_EQ(con.ReadKey(), Key::Esc);
        // Once the three scripted keys are used up, each further read returns at once with no key.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(con.ReadKey(), std::nullopt);
    });
    EXPECT_EQ(run.end, RunEnd::Returned);
}

// An operation a device left empty stops the program where it is first
// used: a page never printed must not pass for queued.
TEST(ConsoleModelDeathTest, AnEmptyDeviceOperationFailsLoudly) {
    Console con;
    // PrinterFinish presents and shows the screen before it prints, so these two slots need stubs;
    // otherwise the death would not come from the missing PrintPage.
    con.Dev.Present = [](const Frame&) {};
    con.Dev.Show = [] {};
    con.PrinterWriteLine("page");
    // EXPECT_DEATH runs its statement in a child process, so this test goes on to the Bell check
    // with the console unchanged.
    EXPECT_DEATH(static_cast<void>(con.PrinterFinish()), "the device has no PrintPage operation");
    EXPECT_DEATH(con.Bell(), "the device has no Bell operation");
}

// A slow terminal may still be drawing what was presented. Waiting for a
// key must not wait for it (the keys typed meanwhile are read and their
// frames replace it); a step that takes visible time must see it shown.
TEST(ConsoleModel, OnlyStepsThatTakeTimeWaitForTheScreen) {
    Console con;
    std::string log;
    bool keyReady = false;
    // Hands out a key only after WaitInput has run, and only once. WaitKey therefore finds nothing
    // at first and has to go through the wait, which puts the 'W' in the log.
    con.Dev.PollKey = [&]() -> std::optional<KeyPress> {
        const bool ready = keyReady;
        keyReady = false;
        if (!ready) return std::nullopt;
        return KeyPress{13, 0};
    };
    con.Dev.WaitInput = [&] {
        log += 'W';
        keyReady = true;
    };
    con.Dev.Present = [&](const Frame&) { log += 'P'; };
    con.Dev.Show = [&] { log += 'S'; };
    con.Dev.Tone = [&](int, int) { log += 'T'; };
    con.Dev.PrintPage = [&](const std::string&, PrintOutcome&) { log += 'L'; };
    con.Dev.RunProgram = [&](const std::string&) { log += 'R'; };
    // Each letter in want is one device call, in order. Only the key wait lacks the 'S'; the other
    // steps must show the screen before their own effect.
    const struct {
        const char* step;
        std::function<void()> run;
        const char* want;
    } cases[] = {
        {"a key", [&] { static_cast<void>(con.WaitKey()); }, "PW"},
        {"a tone", [&] { con.PlayTone(440, 1); }, "PST"},
        {"printing", [&] { static_cast<void>(con.PrinterFinish()); }, "PSL"},
        {"the hand-over", [&] { con.RunProgram("TAVO.EXE"); }, "PSR"},
        {"a save", [&] { con.Present(); }, "PS"},
    };
    for (const auto& c : cases) {
        log.clear();
        c.run();
        EXPECT_EQ(log, c.want) << c.step;
    }
}

TEST(Toolkit, DrawBoxShapes) {
    Console con;
    con.SetColor(15, 1);
    con.ClearScreen();
    // The black background differs from the blue screen, so the colour checks below can tell box
    // cells from the cells around them.
    con.SetColor(15, 0);
    DrawBox(con, 2, 27, 4, 55);
    // The box covers columns 27 to 54: two corners and 26 edge cells. The 29th character read is
    // the blank at column 55.
    EXPECT_EQ(TextAt(con, 2, 27, 29), kBoxTL + Repeat(kH, 26) + kBoxTR + " ");
    EXPECT_EQ(TextAt(con, 3, 27, 28), kV + std::string(26, ' ') + kV);
    EXPECT_EQ(TextAt(con, 4, 27, 28), kBoxBL + Repeat(kH, 26) + kBoxBR);
    EXPECT_EQ(ColourAt(con, 4, 55), 'b');  // column right is not part of the box
    EXPECT_EQ(ColourAt(con, 3, 30), 'w');
    EXPECT_EQ(con.Row, 4);
    EXPECT_EQ(con.Col, 55);
    EXPECT_FALSE(con.Shape.visible);

    // With right at 80 the corner lands in column 79, so the last screen column is left blue.
    DrawBox(con, 9, 1, 23, 80);
    EXPECT_EQ(TextAt(con, 9, 79, 1), kBoxTR);
    EXPECT_EQ(ColourAt(con, 9, 80), 'b');

    DrawBox(con, 6, 10, 8, 12);  // no edge cells between the corners
    EXPECT_EQ(TextAt(con, 6, 10, 2), kBoxTL + kBoxTR);
    EXPECT_EQ(TextAt(con, 7, 10, 2), kV + kV);
    EXPECT_EQ(TextAt(con, 8, 10, 2), kBoxBL + kBoxBR);

    DrawBox(con, 11, 10, 12, 15);  // two rows: top and bottom edges only
    EXPECT_EQ(TextAt(con, 11, 10, 5), kBoxTL + Repeat(kH, 3) + kBoxTR);
    EXPECT_EQ(TextAt(con, 12, 10, 5), kBoxBL + Repeat(kH, 3) + kBoxBR);
}

TEST(Toolkit, CentreColumnRoundsHalvesToEven) {
    // Pairs of text length and start column. The column is 41 - length / 2, with halves going to
    // the even number: 49 gives 16.5 and 51 gives 15.5, so both start at 16, as does 50. Plain
    // truncation would put 51 at 15.
    const int table[][2] = {{1, 40},  {3, 40},  {13, 34}, {24, 29}, {25, 28}, {28, 27}, {29, 26},
                            {33, 24}, {35, 24}, {38, 22}, {43, 20}, {44, 19}, {49, 16}, {50, 16},
                            {51, 16}, {61, 10}, {63, 10}, {64, 9},  {65, 8},  {67, 8},  {80, 1}};
    for (const auto& row : table) EXPECT_EQ(CentreColumn(row[0]), row[1]) << "length " << row[0];
    Console con;
    con.MoveCursor(3, 30);
    // Empty text still moves the cursor to the given row, but to column 1 and not to the middle.
    CenterText(con, 7, "");
    EXPECT_EQ(con.Row, 7);
    EXPECT_EQ(con.Col, 1);
}

TEST(Toolkit, KeyLegendRowsAndColours) {
    Console con;
    con.SetColor(15, 1);
    con.ClearScreen();
    ShowKeyLegend(con);
    EXPECT_EQ(RowText(con, 24), std::string(80, '_'));
    EXPECT_EQ(RowText(con, 25), " F1 = Previous Menu" + std::string(42, ' ') + "F10 = Exit Program ");
    EXPECT_EQ(ColourAt(con, 24, 1), 'u');
    EXPECT_EQ(ColourAt(con, 25, 80), 'l');
    // The legend leaves its own colours current: the white on blue set above is not put back, so a
    // caller that needs it must set it again.
    EXPECT_EQ(con.CurrentAttribute(), 0x0F);
}

// One prompt: the accepted characters, the keys typed, and what must remain afterwards. status is
// 0 for an ordinary answer, 27 for Esc and the negated scan code for a function key; beeps counts
// the refused keys.
struct ChoiceCase {
    const char* name;
    std::string valid;
    KeyList keys;
    std::string choice;
    int status;
    int beeps;
    std::string echo;
};

TEST(Toolkit, ReadChoiceKeyOutcomes) {
    // Letters match in either case and are stored in upper case. Enter counts only when valid
    // contains "\r", and is then stored as "Y". Esc, F1 and F10 end the prompt even with an empty
    // valid: Del beeps once, then F10 gives -68.
    const ChoiceCase cases[] = {
        {"lower case accepted", "CDELNPQR", Keys("c"), "C", 0, 0, "C"},
        {"others refused", "CDELNPQR", KeyList{Ext(Key::Up)} + Keys("zq"), "Q", 0, 2, "Q"},
        {"enter refused in YN", "YN", KeyList{kEnter} + Keys("n"), "N", 0, 1, "N"},
        {"enter is yes in YN CR", "YN\r", KeyList{kEnter}, "Y", 0, 0, "Y"},
        {"esc", "YN", KeyList{kEsc}, KeyEsc, 27, 0, " "},
        {"f1", "AB", KeyList{kF1}, KeyF1, -59, 0, " "},
        {"f10", "", KeyList{Ext(Key::Del), kF10}, KeyF10, -68, 1, " "},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        run.app.Con.ClearScreen();
        // The echo is expected at this cursor position; keys that leave without an answer must
        // keep the cell blank.
        run.app.Con.MoveCursor(18, 1);
        RunWith(run, c.keys, [&](App& app) { ReadChoiceKey(app.Con, c.valid); });
        EXPECT_EQ(run.end, RunEnd::Returned);
        EXPECT_EQ(run.app.Con.ChoiceKey, c.choice);
        EXPECT_EQ(run.app.Con.KeyStatus, c.status);
        // Comparing the whole list checks the pitch and length of each beep and also that no extra
        // tone was played.
        const std::vector<std::pair<int, int>> beeps(static_cast<std::size_t>(c.beeps), {100, 1});
        EXPECT_EQ(run.script.tones, beeps);
        EXPECT_EQ(TextAt(run.app.Con, 18, 1, 1), c.echo);
    }
}

TEST(Toolkit, ShowNoticeLeavesOnlyTheLastText) {
    Console con;
    con.SetColor(15, 1);
    con.ClearScreen();
    // This text has 29 characters, and that length centres to column 26, one column before the
    // next text starts. The check on column 26 below would catch a cell left over from it.
    ShowNotice(con, " FIRST NOTICE TEXT IS LONGER ");
    ShowNotice(con, " NOT DELETED - NO SUCH FILE ");
    EXPECT_EQ(TextAt(con, 19, 17, 48), kBoxTL + Repeat(kH, 46) + kBoxTR);
    EXPECT_EQ(TextAt(con, 20, 17, 48),
              kV + std::string(9, ' ') + " NOT DELETED - NO SUCH FILE " + std::string(9, ' ') + kV);
    EXPECT_EQ(ColourAt(con, 20, 18), 'r');
    EXPECT_EQ(ColourAt(con, 20, 19), 'g');
    EXPECT_EQ(ColourAt(con, 20, 26), 'g');
    EXPECT_EQ(ColourAt(con, 20, 27), 'w');  // a 28-character text runs from column 27 to 54
    EXPECT_EQ(ColourAt(con, 20, 54), 'w');
    EXPECT_EQ(ColourAt(con, 20, 55), 'g');
    EXPECT_EQ(ColourAt(con, 20, 63), 'r');
    EXPECT_EQ(con.Row, 20);
    EXPECT_EQ(con.Col, 1);
}

TEST(Toolkit, ShowMessageRestoresWhatItCovered) {
    const std::string text = " HIT 'ENTER' WHEN YOUR PRINTER IS READY TO GO... ";
    ProgramRun run;
    Console& con = run.app.Con;
    con.SetColor(14, 1);
    con.ClearScreen();
    // Gives each row its own letter and attribute, so a cell restored from the wrong row, or with
    // the wrong colours, shows up in the comparison.
    for (int r = 1; r <= 25; ++r) con.PrintAt(std::string(80, static_cast<char>('a' + r)), r, 1, 0x80 | r);
    const auto before = con.CellMemory;
    RunWith(run, Keys("n"), [&](App& app) { ShowMessage(app.Con, 10, 17, text); });
    // Must stop the test on failure, since the next line takes frame 0. That frame holds the
    // screen as it was while the key was awaited, before the box was removed.
    ASSERT_EQ(run.script.frames.size(), 1u);
    const Frame& shown = ScreenAtKey(run.script, 0);
    // The box is 51 cells wide, 49 for the text and two for the sides, so the 52nd character is
    // the background: 'a' + 9 is "j" on row 9, and row 10 has "k".
    EXPECT_EQ(TextAt(shown, 9, 17, 52), kBoxTL + Repeat(kH, 49) + kBoxTR + "j");
    EXPECT_EQ(TextAt(shown, 10, 17, 52), kV + text + kV + "k");
    EXPECT_EQ(ColourAt(shown, 10, 17), 'r');
    EXPECT_EQ(ColourAt(shown, 10, 18), 'w');
    EXPECT_EQ(shown.row, 10);
    // The cursor waits on the last cell of the text, a blank in column 66, where the answer is
    // echoed.
    EXPECT_EQ(shown.col, 66);
    EXPECT_TRUE(shown.shape.visible);
    EXPECT_EQ(con.CellMemory, before);
    EXPECT_EQ(con.ChoiceKey, "N");
    // The cells come back but the colours do not: 0x1E was current before the call, and black is
    // the background after it.
    EXPECT_EQ(con.CurrentAttribute(), 0x0E);
    EXPECT_EQ(con.Col, 67);  // just after the echo
}

}  // namespace
}  // namespace tavo::test
