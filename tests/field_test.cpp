/*
 * Drives the console field editor with scripted keys and checks what comes back: text, cursor
 * place, exit code, bells, cursor shape and screen cells. The table of edits goes through one
 * parameterised test, which hands each row to RunEdit and compares the Outcome it fills. The
 * drawing and cursor tests mostly call EditField themselves, because they look at the frames kept
 * at each key wait as well as at the end state. Tests build a fresh ProgramRun, so insert lock,
 * bells and frames do not carry over between them. Settings on its console have to be made before
 * RunWith starts the edit.
 */
#include "console/field.h"

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace tavo::test {
namespace {

constexpr int kRow = 5;
// Position p in a field lies on screen column 10 + p, so p = 0 is the first cell.
constexpr int kColumn = 10;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
// Expected to act as code 8 does: CtrlBackspaceIsBackspace turns "AB" into "A" with it.
constexpr std::uint8_t kCtrlBackspace = 127;

// Makes a key from a bare character code, with 0 as the second member; the table uses it for codes
// such as 8, 9, 28 and 31.
KeyPress Ch(std::uint8_t code) { return KeyPress{code, 0}; }

// One row of the table: the editor's inputs first, then the expected results. Rows are filled by
// position, so a member added or moved here shifts the meaning of the values in the rows.
struct EditCase {
    const char* name;
    std::string start;
    // Number of cells and also the longest text: a 60-character start value at width 50 comes back
    // as its first 50 characters. Width 0 ends the edit without a key.
    int width;
    // Bit mask of the characters that may be typed. The rows show 1 for letters, 2 for digits, 4
    // for other signs, 16 for high characters and 32 for the blank; -1 sets all bits. Bits add up,
    // so 6 takes ".-5" but refuses "A". 0x102 acts as 2, since bits above the low byte do not
    // count.
    int allowed;
    // When 1, ending keys are refused with a bell until the text is as long as the width. With
    // "AB" in 3 cells, Enter, Esc and Up ring three times, then "C" fills the field and Enter ends
    // it.
    int mustFill;
    // Insert lock at the start of the edit; Ins or Ctrl-V among the keys can still switch it.
    bool insert;
    // The last key has to end the edit and no earlier one may, because the test also compares the
    // number of keys taken with the size of this list.
    KeyList keys;
    std::string text;
    int cursor;  // p after the edit: the screen column minus the field's column
    // 13 for Enter, 27 for Esc, a negative number for other ending keys, such as -72 for Up and
    // for Ctrl-E alike, and 0 when the width is 0.
    int exit;
    int bells;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in its
// messages, in place of a dump of the bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// One edit at (kRow, kColumn) in colour 14; the field's result and what the user heard.
struct Outcome {
    std::string text;
    int cursor = -1;
    int exit = 999;
    int bells = 0;
    RunEnd end = RunEnd::Returned;
};

// Runs a single edit on the run's console and copies the results into out. The cursor is worked
// out from the console's column, which stops at 80, so for a field that ends at column 80 a full
// text gives one less than p: 80 - 75 = 5 where p is 6.
void RunEdit(ProgramRun& run, const std::string& value, int width, int allowed, int mustFill, bool insert,
             const KeyList& keys, Outcome& out, int column = kColumn) {
    // EditField has no parameter for the mode and takes it from the console, so the lock must be
    // set before the run starts.
    run.app.Con.InsertLock = insert;
    FieldEdit edit{value, 999};  // what a run cut short leaves
    // The result is assigned only if EditField returns; otherwise the starting value and 999
    // remain and are what out receives.
    RunWith(run, keys, [&](App& app) { edit = EditField(app.Con, value, width, kRow, column, allowed, mustFill, 14); });
    out.text = edit.Value;
    // With the field at column 10, a cursor on column 21 gives 11, the place after the last cell
    // of an 11-cell field.
    out.cursor = run.app.Con.Col - column;
    out.exit = edit.Status;
    out.bells = run.script.bells;
    out.end = run.end;
}

// Exactly 11 characters, so at width 11 the field starts full and a typed letter has no cell left.
const std::string kSale = "Sale Cat #1";
// 26 + 26 + 8 = 60 characters, ten more than the width of 50 it is used with.
const std::string k60 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567";

// The cursor starts behind the text, which is why many rows press Home first. In
// OverwriteInsideText, Home and Right bring p to 1, "X" replaces "B", and the result is "AXC" with
// p = 2. Insert mode treats a full field in two ways: with the cursor inside the text the key is
// dropped without a bell, but behind the last cell it rings. So InsertFillsToWidthThenDrops takes
// X and Y into "ABCD" at width 6, loses Z silently and ends with p = 2.
const std::vector<EditCase>& Cases() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<EditCase> cases = {
        // Typing, full field, both modes.
        {"FullFieldTypedLetterOnlyBells", kSale, 11, -1, 0, false, Keys("Z") + kEnter, kSale, 11, 13, 1},
        {"HomeThenOverwriteFirstLetter", kSale, 11, -1, 0, false, Ext(Key::Home) + Keys("X") + kEnter, "Xale Cat #1", 1,
         13, 0},
        {"BackspaceFromEndRemovesLastDigit", kSale, 11, -1, 0, false, Ch(kBackspace) + kEnter, "Sale Cat #", 10, 13, 0},
        {"EmptyFieldTakesDigit", "", 6, 2, 0, false, Keys("1") + kEnter, "1", 1, 13, 0},
        {"OverwriteInsideText", "ABC", 6, -1, 0, false, Ext(Key::Home) + Ext(Key::Right) + Keys("X") + kEnter, "AXC", 2,
         13, 0},
        {"OverwriteAtEndLengthens", "ABC", 6, -1, 0, false, Keys("D") + kEnter, "ABCD", 4, 13, 0},
        {"TypedBlankIsKept", "AB", 6, -1, 0, false, Keys(" ") + kEnter, "AB ", 3, 13, 0},
        {"HighCharacterTaken", "", 6, -1, 0, false, Keys("\x82\xff") + kEnter, "\x82\xff", 2, 13, 0},
        {"InsertInsideText", "ABC", 6, -1, 0, true, Ext(Key::Home) + Ext(Key::Right) + Keys("X") + kEnter, "AXBC", 2,
         13, 0},
        {"InsertFullTextDropsSilently", "ABCDEF", 6, -1, 0, true, Ext(Key::Home) + Keys("X") + kEnter, "ABCDEF", 0, 13,
         0},
        {"InsertFullTextAfterLastCellBells", "ABCDEF", 6, -1, 0, true, Keys("X") + kEnter, "ABCDEF", 6, 13, 1},
        {"InsertFillsToWidthThenDrops", "ABCD", 6, -1, 0, true, Ext(Key::Home) + Keys("XYZ") + kEnter, "XYABCD", 2, 13,
         0},
        {"InsKeyTogglesToInsert", "ABC", 6, -1, 0, false, Ext(Key::Home) + Ext(Key::Ins) + Keys("X") + kEnter, "XABC",
         1, 13, 0},
        {"CtrlVTogglesToOverwrite", "ABC", 6, -1, 0, true, Ext(Key::Home) + Ctrl('v') + Keys("X") + kEnter, "XBC", 1,
         13, 0},

        // The mask: only its low byte counts.
        {"DigitsOnlyRefusesLetterPointBlank", "", 6, 2, 0, false, Keys("A. 7") + kEnter, "7", 1, 13, 3},
        {"DigitsAndOtherTakesSigns", "", 6, 6, 0, false, Keys(".-A5") + kEnter, ".-5", 3, 13, 1},
        {"OtherTakesTheSixBetweenZAndA", "", 6, 4, 0, false, Keys("[\\]^_`") + kEnter, "[\\]^_`", 6, 13, 0},
        {"LettersOnly", "", 6, 1, 0, false, Keys("a1Z ") + kEnter, "aZ", 2, 13, 2},
        {"HighOnly", "", 6, 16, 0, false,
         Keys("\x80"
              "a") +
             kEnter,
         "\x80", 1, 13, 1},
        {"SpaceOnly", "", 6, 32, 0, false, Keys(" x") + kEnter, " ", 1, 13, 1},
        {"HighByteOfMaskIgnored", "", 6, 0x102, 0, false, Keys("A7") + kEnter, "7", 1, 13, 1},
        {"LowByteZeroTypesNothingSilently", "AB", 6, 0x100, 0, false, Keys("XY") + kEnter, "AB", 2, 13, 0},
        {"FullFieldBellsBeforeMaskIsLookedAt", "AB", 2, 0x100, 0, false, Keys("X") + kEnter, "AB", 2, 13, 1},

        // Refused control keys: Bell, nothing else; never stored.
        {"TabRefusedEditGoesOn", "AB", 6, -1, 0, false, Ch(kTab) + Keys("C") + kEnter, "ABC", 3, 13, 1},
        {"CtrlZRefused", "AB", 6, -1, 0, false, Ctrl('z') + kEnter, "AB", 2, 13, 1},
        {"OtherControlCodesRefused", "AB", 6, -1, 0, false,
         KeyList{Ctrl('b'), Ctrl('j'), Ctrl('k'), Ctrl('l'), Ctrl('n'), Ctrl('o'), Ctrl('p'), Ctrl('t'), Ctrl('u'),
                 Ctrl('w'), Ch(28), Ch(31)} +
             kEnter,
         "AB", 2, 13, 12},
        {"CtrlYAloneRefused", "ABCDEF", 6, -1, 0, false, Ext(Key::Home) + Ctrl('y') + kEnter, "ABCDEF", 0, 13, 1},

        // Ending keys and their codes; the edited text is given back in every case.
        {"EscKeepsEdit", "AB", 6, -1, 0, false, Keys("C") + kEsc, "ABC", 3, 27, 0},
        {"CtrlMIsEnter", "AB", 6, -1, 0, false, KeyList{Ctrl('m')}, "AB", 2, 13, 0},
        {"Up", "AB", 6, -1, 0, false, KeyList{Ext(Key::Up)}, "AB", 2, -72, 0},
        {"CtrlE", "AB", 6, -1, 0, false, KeyList{Ctrl('e')}, "AB", 2, -72, 0},
        {"Down", "AB", 6, -1, 0, false, KeyList{Ext(Key::Down)}, "AB", 2, -80, 0},
        {"CtrlX", "AB", 6, -1, 0, false, KeyList{Ctrl('x')}, "AB", 2, -80, 0},
        {"PgUp", "AB", 6, -1, 0, false, KeyList{Ext(Key::PgUp)}, "AB", 2, -73, 0},
        {"CtrlR", "AB", 6, -1, 0, false, KeyList{Ctrl('r')}, "AB", 2, -73, 0},
        {"PgDn", "AB", 6, -1, 0, false, KeyList{Ext(Key::PgDn)}, "AB", 2, -81, 0},
        {"CtrlC", "AB", 6, -1, 0, false, KeyList{Ctrl('c')}, "AB", 2, -81, 0},
        {"F1", "AB", 6, -1, 0, false, KeyList{kF1}, "AB", 2, -59, 0},
        {"F10", "AB", 6, -1, 0, false, KeyList{kF10}, "AB", 2, -68, 0},
        {"OtherExtendedKeyF2", "AB", 6, -1, 0, false, KeyList{Ext(Key::F2)}, "AB", 2, -60, 0},
        {"PrefixDoesNotChangeEndingKeys", "AB", 6, -1, 0, false, Ctrl('q') + Ctrl('e'), "AB", 2, -72, 0},

        // Cursor moves.
        {"LeftAtStartRightAtEndSilent", "AB", 6, -1, 0, false,
         Ext(Key::Right) + Ext(Key::Home) + Ext(Key::Left) + Keys("X") + kEnter, "XB", 1, 13, 0},
        {"EndKey", "ABC", 6, -1, 0, false, Ext(Key::Home) + Ext(Key::End) + Keys("D") + kEnter, "ABCD", 4, 13, 0},
        {"CtrlSLeftCtrlDRight", "ABC", 6, -1, 0, false, Ctrl('s') + Ctrl('s') + Ctrl('d') + kEnter, "ABC", 2, 13, 0},
        {"CtrlQCtrlSHome", "ABC", 6, -1, 0, false, Ctrl('q') + Ctrl('s') + kEnter, "ABC", 0, 13, 0},
        {"CtrlQCtrlDEnd", "ABC", 6, -1, 0, false, Ext(Key::Home) + Ctrl('q') + Ctrl('d') + kEnter, "ABC", 3, 13, 0},
        {"PrefixClearedAfterOneKey", "ABC", 6, -1, 0, false, Ctrl('q') + Keys("D") + Ctrl('s') + kEnter, "ABCD", 3, 13,
         0},

        // Word left: position 1 is never a word start.
        {"WordLeftToWordStart", "AB CD", 10, -1, 0, false, Ext(Key::CtrlLeft) + kEnter, "AB CD", 3, 13, 0},
        {"WordLeftTwiceToStart", "AB CD", 10, -1, 0, false, Ext(Key::CtrlLeft) + Ext(Key::CtrlLeft) + kEnter, "AB CD",
         0, 13, 0},
        {"WordLeftSkipsPositionOne", " AB", 10, -1, 0, false, Ext(Key::CtrlLeft) + kEnter, " AB", 0, 13, 0},
        {"WordLeftFromInsideWord", "ABC DEF", 10, -1, 0, false, Ext(Key::Left) + Ext(Key::CtrlLeft) + kEnter, "ABC DEF",
         4, 13, 0},
        {"WordLeftOverBlanks", "AB  CD", 10, -1, 0, false, Ext(Key::CtrlLeft) + kEnter, "AB  CD", 4, 13, 0},
        {"WordLeftStepsWordByWord", "A B C", 10, -1, 0, false, Ctrl('a') + Ctrl('a') + kEnter, "A B C", 2, 13, 0},
        {"WordLeftFromPositionTwo", "A B C", 10, -1, 0, false, Ctrl('a') + Ctrl('a') + Ctrl('a') + kEnter, "A B C", 0,
         13, 0},
        // Word right.
        {"WordRightToNextWord", "AB CD", 10, -1, 0, false, Ext(Key::Home) + Ext(Key::CtrlRight) + kEnter, "AB CD", 3,
         13, 0},
        {"WordRightLastWordToEnd", "AB CD", 10, -1, 0, false,
         Ext(Key::Home) + Ext(Key::CtrlRight) + Ext(Key::CtrlRight) + kEnter, "AB CD", 5, 13, 0},
        {"WordRightAtEndStays", "AB CD", 10, -1, 0, false, Ctrl('f') + kEnter, "AB CD", 5, 13, 0},
        {"WordRightOverLeadingBlanks", "  AB", 10, -1, 0, false, Ext(Key::Home) + Ctrl('f') + kEnter, "  AB", 2, 13, 0},

        // Deleting.
        {"DelAtCursor", "ABCDEF", 6, -1, 0, false, Ext(Key::Home) + Ext(Key::Del) + kEnter, "BCDEF", 0, 13, 0},
        {"DelAtEndSilent", "AB", 6, -1, 0, false, Ext(Key::Del) + kEnter, "AB", 2, 13, 0},
        {"CtrlGIsDel", "ABC", 6, -1, 0, false, Ext(Key::Left) + Ext(Key::Left) + Ctrl('g') + kEnter, "AC", 1, 13, 0},
        {"BackspaceInside", "ABC", 6, -1, 0, false, Ext(Key::Left) + Ch(kBackspace) + kEnter, "AC", 1, 13, 0},
        {"BackspaceAtStartRefused", "AB", 6, -1, 0, false, Ext(Key::Home) + Ch(kBackspace) + kEnter, "AB", 0, 13, 1},
        {"CtrlBackspaceIsBackspace", "AB", 6, -1, 0, false, Ch(kCtrlBackspace) + kEnter, "A", 1, 13, 0},
        {"CtrlEndClearsToEnd", "ABCDEF", 6, -1, 0, false,
         Ext(Key::Home) + Ext(Key::Right) + Ext(Key::Right) + Ext(Key::CtrlEnd) + kEnter, "AB", 2, 13, 0},
        {"CtrlQCtrlYClearsToEnd", "ABCDEF", 6, -1, 0, false,
         KeyList{Ext(Key::Left), Ext(Key::Left), Ext(Key::Left), Ctrl('q'), Ctrl('y'), kEnter}, "ABC", 3, 13, 0},

        // Long values, width 0, mustFill.
        {"LongValueCutToWidth", k60, 50, -1, 0, false, KeyList{kEnter}, k60.substr(0, 50), 50, 13, 0},
        {"LongValueCutThenEdited", k60, 50, -1, 0, false, Ch(kBackspace) + kEnter, k60.substr(0, 49), 49, 13, 0},
        {"WidthZeroEndsAtOnceEmpty", "ABC", 0, -1, 0, false, KeyList{}, "", 0, 0, 0},
        {"MustFillRefusesEndingUntilFull", "AB", 3, -1, 1, false,
         KeyList{kEnter, kEsc, Ext(Key::Up)} + Keys("C") + kEnter, "ABC", 3, 13, 3},
    };
    return cases;
}

// Holds no state: the run and its outcome are locals of the test body, so the rows do not depend
// on their order.
class EditKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditKeys, GiveTextCursorExitAndBells) {
    const EditCase& c = GetParam();
    ProgramRun run;
    Outcome out;
    RunEdit(run, c.start, c.width, c.allowed, c.mustFill, c.insert, c.keys, out);
    // Stops here on failure, because the values compared below mean nothing for an edit that was
    // cut short.
    ASSERT_EQ(out.end, RunEnd::Returned) << "the edit did not end on its last key";
    // Catches an edit that ended too early. MustFillRefusesEndingUntilFull needs all 5 keys taken;
    // had the first Enter ended it, the count would be 1.
    EXPECT_EQ(run.script.keysTaken, static_cast<int>(c.keys.size()));
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.cursor, c.cursor);
    EXPECT_EQ(out.exit, c.exit);
    EXPECT_EQ(out.bells, c.bells);
    EXPECT_TRUE(run.script.tones.empty()) << "the editor uses the bell, never the speaker";
}

// The row's name becomes the last part of the test name, as in
// Field/EditKeys.GiveTextCursorExitAndBells/CtrlE. GoogleTest therefore needs the names to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Field, EditKeys, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

// Drawing: the text and the dashes in the field's attribute, straight into the cells.

TEST(FieldDrawing, TextThenDashesInFieldAttributeOnly) {
    ProgramRun run;
    Console& con = run.app.Con;
    // The colour has to be set before the screen is cleared, so that the cells around the field
    // carry it and can be told from the field's own attribute.
    con.SetColor(7, 1);
    con.ClearScreen();
    const std::string value = "AB";
    RunWith(run, Keys("C") + kEnter,
            [&](App& app) { static_cast<void>(EditField(app.Con, value, 6, kRow, kColumn, -1, 0, 0x10F)); });
    ASSERT_EQ(run.end, RunEnd::Returned);
    // Before the first key: "AB" and four dashes, white on black (low byte of 0x10F).
    EXPECT_EQ(TextAt(ScreenAtKey(run.script, 0), kRow, kColumn - 1, 8), " AB---- ");
    // All six cells are checked, the two with text and the four with dashes, since both parts
    // share one attribute.
    for (int col = kColumn; col < kColumn + 6; ++col) EXPECT_EQ(ColourAt(ScreenAtKey(run.script, 0), kRow, col), 'w');
    // Columns 9 and 16 are the neighbours of the field at 10 to 15; they must keep the colour of
    // the cleared screen.
    EXPECT_EQ(ColourAt(ScreenAtKey(run.script, 0), kRow, kColumn - 1), 'u');
    EXPECT_EQ(ColourAt(ScreenAtKey(run.script, 0), kRow, kColumn + 6), 'u');
    // Read from the console after the edit has ended: the dashes of the three unused cells stay on
    // the screen.
    EXPECT_EQ(TextAt(con, kRow, kColumn, 6), "ABC---");
    // The field is drawn without the current colours or the cursor's writing.
    EXPECT_EQ(con.Foreground, 7);
    EXPECT_EQ(con.Background, 1);
}

// Follows a digit from key to screen: frame 0 is the empty field while "1" is awaited, frame 1 the
// field while Enter is awaited.
TEST(FieldDrawing, EmptyFieldShowsDashesAndTypedDigitMovesCursor) {
    ProgramRun run;
    const std::string value;
    RunWith(run, Keys("1") + kEnter,
            [&](App& app) { static_cast<void>(EditField(app.Con, value, 6, kRow, kColumn, 2, 0, 14)); });
    // One frame for each of the two keys; the check must stop the test before frame 1 is read if
    // it is absent.
    ASSERT_EQ(run.script.frames.size(), 2u);
    EXPECT_EQ(TextAt(ScreenAtKey(run.script, 0), kRow, kColumn, 6), "------");
    EXPECT_EQ(ScreenAtKey(run.script, 0).col, kColumn);
    EXPECT_EQ(TextAt(ScreenAtKey(run.script, 1), kRow, kColumn, 6), "1-----");
    EXPECT_EQ(ScreenAtKey(run.script, 1).row, kRow);
    EXPECT_EQ(ScreenAtKey(run.script, 1).col, kColumn + 1);
    // Colour 14 is yellow on black.
    EXPECT_EQ(ColourAt(ScreenAtKey(run.script, 1), kRow, kColumn), 'y');
}

// The field covers columns 54 to 64, and the full text puts the cursor on 54 + 11 = 65. Backspace
// leaves 10 characters, so the cell at column 64 has to change from "1" to a dash.
TEST(FieldDrawing, DeletedCharacterLeavesDashInLastCell) {
    ProgramRun run;
    const std::string value = "Sale Cat #1";
    RunWith(run, Ch(kBackspace) + kEnter,
            [&](App& app) { static_cast<void>(EditField(app.Con, value, 11, 8, 54, -1, 0, 14)); });
    EXPECT_EQ(TextAt(ScreenAtKey(run.script, 0), 8, 54, 11), "Sale Cat #1");
    EXPECT_EQ(ScreenAtKey(run.script, 0).col, 65);  // after the last cell
    EXPECT_EQ(TextAt(run.app.Con, 8, 54, 11), "Sale Cat #-");
}

// Six cells from column 75 end exactly at column 80. The console's column is read directly because
// out.cursor cannot tell p = 5 from p = 6 here.
TEST(FieldDrawing, CursorAfterFieldEndingAtColumn80StandsOnColumn80) {
    ProgramRun run;
    std::string value = "ABCDE";
    Outcome out;
    RunEdit(run, value, 6, -1, 0, false, Keys("F") + kEnter, out, 75);
    EXPECT_EQ(ScreenAtKey(run.script, 0).col, 80);  // p = 5: column 80 itself
    EXPECT_EQ(out.text, "ABCDEF");
    EXPECT_EQ(run.app.Con.Col, 80);  // p = 6 would be column 81
    EXPECT_EQ(run.app.Con.Row, kRow);
    EXPECT_EQ(TextAt(run.app.Con, kRow, 75, 6), "ABCDEF");
    // The first cell of the next row must still hold the zero it had before the edit, which shows
    // that nothing wrapped. The count-and-character constructor is needed because a string made
    // from the literal "\0" would be empty.
    EXPECT_EQ(TextAt(run.app.Con, kRow + 1, 1, 1), std::string(1, '\0'));
}

// Cursor shapes: chosen by the insert lock, the earlier one put back.

TEST(FieldCursor, ShapesFollowInsertLockAndEarlierShapeIsRestored) {
    ProgramRun run;
    Console& con = run.app.Con;
    const CursorShape hidden{2, 3, false};
    con.SetCursorShape(hidden);
    const std::string value = "AB";
    // The frames show the shape in force before each key: frame 0 before Ins, frame 1 after Ins,
    // frame 2 after Ctrl-V.
    RunWith(run, KeyList{Ext(Key::Ins), Ctrl('v'), kEnter},
            [&](App& app) { static_cast<void>(EditField(app.Con, value, 6, kRow, kColumn, -1, 0, 14)); });
    ASSERT_EQ(run.script.frames.size(), 3u);
    const CursorShape& first = ScreenAtKey(run.script, 0).shape;
    EXPECT_EQ(first.start, 6);  // overwrite
    EXPECT_EQ(first.end, 7);
    EXPECT_TRUE(first.visible);
    const CursorShape& afterIns = ScreenAtKey(run.script, 1).shape;
    EXPECT_EQ(afterIns.start, 4);  // Ins: insert, at once
    EXPECT_EQ(afterIns.end, 7);
    EXPECT_TRUE(afterIns.visible);
    EXPECT_EQ(ScreenAtKey(run.script, 2).shape.start, 6);  // Ctrl-V: overwrite again
    // Ins and Ctrl-V switch the same lock, so the two together leave it off as it began.
    EXPECT_FALSE(con.InsertLock);
    EXPECT_EQ(con.Shape.start, hidden.start);
    EXPECT_EQ(con.Shape.end, hidden.end);
    EXPECT_FALSE(con.Shape.visible);
}

// Two edits share one console, whose insert lock outlives the first. Ins and Enter are keys 0 and
// 1, so frame 2 is the second field waiting for its first key, already with the insert shape. Home
// and "X" then give "XCD"; overwriting would give "XD".
TEST(FieldCursor, NextFieldStartsInModeChosenInTheLastOne) {
    ProgramRun run;
    Console& con = run.app.Con;
    const std::string first = "AB";
    std::string second;
    RunWith(run, KeyList{Ext(Key::Ins), kEnter, Ext(Key::Home)} + Keys("X") + kEnter, [&](App& app) {
        static_cast<void>(EditField(app.Con, first, 6, kRow, kColumn, -1, 0, 14));
        second = EditField(app.Con, "CD", 6, kRow + 1, kColumn, -1, 0, 14).Value;
    });
    ASSERT_EQ(run.script.frames.size(), 5u);
    EXPECT_EQ(ScreenAtKey(run.script, 2).shape.start, 4);
    EXPECT_TRUE(con.InsertLock);
    EXPECT_EQ(second, "XCD");
}

// The monochrome adapter's 14-line cells get shapes of their own.
TEST(FieldCursor, MonochromeShapes) {
    ProgramRun run;
    Console& con = run.app.Con;
    // Set before the run, because the shapes are chosen while the edit is going on.
    con.IsMonochrome = true;
    const std::string value;
    RunWith(run, KeyList{Ext(Key::Ins), kEnter},
            [&](App& app) { static_cast<void>(EditField(app.Con, value, 6, kRow, kColumn, -1, 0, 14)); });
    ASSERT_EQ(run.script.frames.size(), 2u);
    EXPECT_EQ(ScreenAtKey(run.script, 0).shape.start, 11);
    EXPECT_EQ(ScreenAtKey(run.script, 0).shape.end, 13);
    EXPECT_EQ(ScreenAtKey(run.script, 1).shape.start, 8);
    EXPECT_EQ(ScreenAtKey(run.script, 1).shape.end, 13);
}

// A field without cells returns at once, even with mustFill set to 1, and leaves both cursor and
// screen as they were.
TEST(FieldCursor, WidthZeroLeavesShapeAndDrawsNothing) {
    ProgramRun run;
    Console& con = run.app.Con;
    const CursorShape hidden{2, 3, false};
    con.SetCursorShape(hidden);
    // A copy, not a reference, so that it still holds the earlier cells when compared at the end.
    const auto cells = con.CellMemory;
    // Both members start with values other than the expected ones, so 0 and the empty text can
    // only come from the edit.
    FieldEdit edit{"ABC", 5};
    RunWith(run, KeyList{}, [&](App& app) { edit = EditField(app.Con, edit.Value, 0, kRow, kColumn, -1, 1, 14); });
    // The key list is empty, so a normal return also shows that the edit did not wait for a key.
    EXPECT_EQ(run.end, RunEnd::Returned);
    EXPECT_EQ(edit.Status, 0);
    EXPECT_EQ(edit.Value, "");
    EXPECT_FALSE(con.Shape.visible);
    EXPECT_EQ(con.CellMemory, cells);
}

}  // namespace
}  // namespace tavo::test
