// Whole-program runs through the main menu into the category names, numbers
// and labour tax screens, checked on the screen and in TAVO.CNF.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "screens/screens.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

constexpr std::uint8_t kBackspace = 8;
// A plain character key: 8 goes in as the character and the scan half stays 0, unlike the cursor
// keys below, which Ext builds.
const KeyPress kBs{kBackspace, 0};
const KeyPress kUp = Ext(Key::Up);
const KeyPress kDown = Ext(Key::Down);
// Home and then Ctrl-End empties a field whatever it holds. Tests press the pair before typing a
// new value, because a field opens with the cursor after its stored text.
const KeyPress kHome = Ext(Key::Home);
const KeyPress kClearToEnd = Ext(Key::CtrlEnd);

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A test writes TAVO.CNF, feeds keys through the main menu, then checks the frames recorded while
// the program waited and the file as last saved. Tests that loop over cases build a fresh
// ProgramRun for each case, so that frames and tones of one cannot pass into the next.
class ScreenRun : public InTempDir {
  protected:
    ProgramRun run;

    // Slot n as saved, in a file that must hold exactly the version line and
    // one line a slot.
    static std::string Slot(int n) {
        // Checked on each read of a slot, so a save that loses or adds a line fails even where the
        // slot itself is right. It has to be an EXPECT: the fatal ASSERT forms need a function
        // that returns void.
        EXPECT_EQ(FileLines().size(), std::size_t{kSlots} + 1);
        return SlotInFile(n);
    }
    // After the screen the main menu is drawn again and waits for its letter.
    void ExpectBackAtMainMenu() {
        // The keys run out while the menu waits. A run that quits ends as HandedOver instead, so a
        // key that leaves the program by mistake is caught here.
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(ShowsMainMenu(run.app.Con)) << Dump(run.app.Con);
    }
};

// ---------------------------------------------------------------- category names

class CategoryNames : public ScreenRun {};

// The whole screen with the default names is checked in screen_layouts_test.cpp.
TEST_F(CategoryNames, CurrentNamesShowOverThePromptsDashes) {
    WriteSettingsWith({{2, "Tea"}});
    RunMainMenu(run, Keys("C") + kF1);
    // Field 1 is being edited: the editor draws it in yellow, cursor after its last cell.
    const Frame& f = WaitedAt(run.script, 8, 65);
    SCOPED_TRACE(Dump(f));
    EXPECT_EQ(f.border, 9);
    // The prompt starts in column 16 and takes 38 characters with its blank, so names begin in
    // column 54. Eleven cells end in column 64, which puts the waiting cursor in 65.
    EXPECT_EQ(TextAt(f, 8, 12, 56), "\xBA   Enter New Name For Sales Category #1: Sale Cat #1  \xBA");
    EXPECT_EQ(ColourAt(f, 8, 16), 'l');
    EXPECT_EQ(ColourAt(f, 8, 53), 'l');
    EXPECT_EQ(ColourAt(f, 8, 54), 'y');
    EXPECT_EQ(ColourAt(f, 8, 64), 'y');
    EXPECT_TRUE(f.shape.visible);
    // The other names in white over the prompts' dashes.
    EXPECT_EQ(TextAt(f, 9, 16, 49), "Enter New Name For Sales Category #2: Tea--------");
    EXPECT_EQ(ColourAt(f, 9, 54), 'w');
    EXPECT_EQ(ColourAt(f, 9, 56), 'w');
    // Tea covers columns 54 to 56; from 57 on the prompt's own dashes remain, in the prompt's
    // colour.
    EXPECT_EQ(ColourAt(f, 9, 57), 'l');
    // Field k stands on row 7 + k, here rows 10 to 16. Field 10 is checked apart because its
    // prompt and its default name have no '#'.
    for (int k = 3; k <= 9; ++k)
        EXPECT_EQ(TextAt(f, 7 + k, 16, 49),
                  "Enter New Name For Sales Category #" + std::to_string(k) + ": Sale Cat #" + std::to_string(k));
    EXPECT_EQ(TextAt(f, 17, 16, 49), "Enter New Name For Sales Category 10: Sale Cat 10");
    EXPECT_EQ(TextAt(f, 18, 16, 49), "Enter New Name For 'LABOR CHRGS'....: LABOR CHRGS");
    EXPECT_EQ(ColourAt(f, 18, 64), 'w');
    ExpectBackAtMainMenu();
}

TEST_F(CategoryNames, LabourPromptNamesTheDefaultLabelWhateverSlotHolds) {
    // The quoted label is fixed text: slot 11 changes what follows the colon and nothing else.
    // SERVICE has seven letters, so four dashes stay visible.
    WriteSettingsWith({{11, "SERVICE"}});
    RunMainMenu(run, Keys("C") + kF1);
    EXPECT_EQ(TextAt(WaitedAt(run.script, 8, 65), 18, 16, 49), "Enter New Name For 'LABOR CHRGS'....: SERVICE----");
}

TEST_F(CategoryNames, CompletingPadsAllNamesThenNextSaveTrimsThem) {
    WriteSettingsWith({{5, "Tea"}});
    KeyList keys = Keys("C") + kHome + kClearToEnd + Keys("Bread  ") + kEnter;
    // The Enter above ended field 1; these ten end fields 2 to 11 and complete the screen.
    // Completing is what pads the names: leaving by F1 or F10 stores them unpadded.
    for (int k = 2; k <= 11; ++k) keys = keys + kEnter;
    RunMainMenu(run, keys);
    ExpectBackAtMainMenu();
    EXPECT_EQ(Slot(1), "Bread      ");
    EXPECT_EQ(Slot(2), "Sale Cat #2");
    EXPECT_EQ(Slot(5), "Tea        ");
    EXPECT_EQ(Slot(11), "LABOR CHRGS");
    EXPECT_EQ(Slot(12), "0");  // other slots as they were

    // The second run loads the padded file, drops the trailing blanks and writes the short names
    // back. Esc leaves the menu waiting, so this run ends out of keys as well.
    ProgramRun again;
    RunMainMenu(again, KeyList{kEsc});
    EXPECT_EQ(again.end, RunEnd::OutOfKeys);
    EXPECT_EQ(Slot(1), "Bread");
    EXPECT_EQ(Slot(5), "Tea");
}

TEST_F(CategoryNames, EnterEscAndDownAllMoveOnAndEscUndoesNothing) {
    WriteSettingsWith({});
    // Backspace removes the last character of the default name and the letter takes its place, so
    // fields 1 to 3 each show whether their ending key kept the edit. The eight Esc that follow
    // complete the screen.
    KeyList keys = Keys("C") + kBs + Keys("A") + kEsc + kBs + Keys("B") + kDown + kBs + Keys("C") + kEnter;
    for (int k = 4; k <= 11; ++k) keys = keys + kEsc;
    RunMainMenu(run, keys);
    ExpectBackAtMainMenu();
    EXPECT_EQ(Slot(1), "Sale Cat #A");
    EXPECT_EQ(Slot(2), "Sale Cat #B");
    EXPECT_EQ(Slot(3), "Sale Cat #C");
    EXPECT_EQ(Slot(11), "LABOR CHRGS");
}

TEST_F(CategoryNames, UpInFirstFieldBeepsAndStays) {
    WriteSettingsWith({});
    // Backspace leaves ten characters, so the cursor waits in column 64. Up has no earlier field
    // to go to: it beeps, keeps the shortened name and opens the field again, and the x then lands
    // after the '#'.
    RunMainMenu(run, Keys("C") + kBs + kUp + Keys("x") + kF1);
    ExpectBackAtMainMenu();
    EXPECT_EQ(run.script.tones, kOneBeep);
    // The stored "Sale Cat #" is edited again: a second wait after its last character.
    EXPECT_EQ(TextAt(WaitedAt(run.script, 8, 64, 1), 8, 54, 11), "Sale Cat #-");
    EXPECT_EQ(Slot(1), "Sale Cat #x");
}

TEST_F(CategoryNames, UpStoresFieldAndGoesBackToStoredValue) {
    WriteSettingsWith({});
    // Field 1 is open first, so four Downs reach field 5, on row 12.
    const KeyList toField5{kDown, kDown, kDown, kDown};
    RunMainMenu(run, Keys("C") + toField5 + kHome + kClearToEnd + Keys("Fish  ") + kUp + kDown + kF10);
    ExpectBackAtMainMenu();
    // Up: field 4 again with its own value; Down: field 5 again from the
    // stored, trimmed "Fish" (the first wait there was while typing it).
    EXPECT_EQ(TextAt(WaitedAt(run.script, 11, 65, 1), 11, 54, 11), "Sale Cat #4");
    EXPECT_EQ(TextAt(WaitedAt(run.script, 12, 58, 1), 12, 54, 11), "Fish-------");
    EXPECT_EQ(run.script.frames.back().row, 12);  // F10 was taken there
    EXPECT_EQ(run.script.frames.back().col, 58);
    EXPECT_TRUE(run.script.tones.empty());
    EXPECT_EQ(Slot(5), "Fish");  // F10 pads nothing
    EXPECT_EQ(Slot(4), "Sale Cat #4");
}

TEST_F(CategoryNames, LongNamesAreCutOnOpeningEvenWhenLeftAtOnce) {
    // Field 3 is never entered, so its cut from sixteen letters to eleven cannot come from the
    // editor. Tea shows that a short name passes unchanged.
    WriteSettingsWith({{3, "ABCDEFGHIJKLMNOP"}, {7, "Tea"}});
    RunMainMenu(run, Keys("C") + kF1);
    ExpectBackAtMainMenu();
    EXPECT_EQ(Slot(3), "ABCDEFGHIJK");
    EXPECT_EQ(Slot(7), "Tea");                                                         // not padded on leaving
    EXPECT_EQ(TextAt(WaitedAt(run.script, 8, 65), 10, 54, 15), "ABCDEFGHIJK  \xBA ");  // shown cut as well
}

TEST_F(CategoryNames, LeadingBlanksTypedStayTrailingGo) {
    WriteSettingsWith({});
    // F1 in field 1 means no padding follows, so the file shows the trim itself: two leading
    // blanks stay, two trailing ones go.
    RunMainMenu(run, Keys("C") + kHome + kClearToEnd + Keys("  Lead  ") + kF1);
    ExpectBackAtMainMenu();
    EXPECT_EQ(Slot(1), "  Lead");
}

TEST_F(CategoryNames, F1AndF10LeaveAlikeAndOnlyChoiceKeyDiffers) {
    for (const KeyPress key : {kF1, kF10}) {
        ProgramRun direct;
        direct.app.Settings[1] = "Sale Cat #1";
        direct.app.Settings[2] = "Sale Cat #2";
        direct.app.Settings[3] = "Short";
        // The screen is called directly, without the menu, so the table and ChoiceKey can be read
        // just as it left them. The last key is pressed in field 2: both shortened names must be
        // stored by then, and slot 3, never entered, stays unpadded.
        RunWith(direct, KeyList{kBs, kDown, kBs, key}, [](App& app) { EditCategoryNames(app); });
        EXPECT_EQ(direct.end, RunEnd::Returned);
        EXPECT_EQ(direct.app.Settings[1], "Sale Cat #");
        EXPECT_EQ(direct.app.Settings[2], "Sale Cat #");
        EXPECT_EQ(direct.app.Settings[3], "Short");
        EXPECT_EQ(direct.app.Con.ChoiceKey, ChoiceText(key.AsKey()));
    }
}

TEST_F(CategoryNames, EmptyNameIsElevenBlanksAfterCompleting) {
    WriteSettingsWith({});
    KeyList keys = Keys("C") + kHome + kClearToEnd;
    // The first of the eleven Enters ends the emptied field 1. No default name comes back for it;
    // the padding on completion turns it into blanks.
    for (int k = 1; k <= 11; ++k) keys = keys + kEnter;
    RunMainMenu(run, keys);
    ExpectBackAtMainMenu();
    EXPECT_EQ(Slot(1), Blanks(11));
}

// ---------------------------------------------------------------- numbers

class Numbers : public ScreenRun {};

const std::string kCustomerHint = "(To Start With '1000', Enter '999')";
const std::string kCopiesHint = "(Enter The Number Of Copies Needed For Printed Invoices)";
const std::string kRateHint = "(eg: 5% =.05   6.5% =.065   6.25% = .0625   10% =.10   12.5% =.125)";

// Row 18 holds exactly one hint, centred, white on blue.
void ExpectHint(const Frame& f, const std::string& hint, int column) {
    // The full 80 columns are compared, so a remnant of a longer hint shown earlier would fail.
    // kCustomerHint has 35 characters and starts in column 24: 23 blanks go before it and 22
    // after.
    const std::string row = Blanks(column - 1) + hint + Blanks(80 - (column - 1) - static_cast<int>(hint.size()));
    EXPECT_EQ(RowText(f, 18), row);
    EXPECT_EQ(ColourAt(f, 18, column), 'b');
    EXPECT_EQ(ColourAt(f, 18, 3), 'b');
    EXPECT_EQ(ColourAt(f, 18, 78), 'b');
}

// The whole screen with the default values is checked in screen_layouts_test.cpp.
TEST_F(Numbers, CurrentValuesShowInTheirFieldsWithTheFirstHint) {
    WriteSettingsWith({{12, "999   "}, {17, "3"}, {18, ".05"}});
    RunMainMenu(run, Keys("N") + kF1);
    // The loader trimmed "999   "; field 1 is being edited in yellow.
    const Frame& f = WaitedAt(run.script, 8, 63);
    SCOPED_TRACE(Dump(f));
    EXPECT_EQ(TextAt(f, 8, 7, 68), "\xBA        Enter 'STARTING' Customer ID Number.....:   999---        \xBA");
    EXPECT_EQ(ColourAt(f, 8, 16), 'y');
    EXPECT_EQ(ColourAt(f, 8, 60), 'y');
    EXPECT_EQ(ColourAt(f, 8, 65), 'y');
    EXPECT_EQ(TextAt(f, 10, 16, 50), "Print How Many Copies Of Each Invoice?..:   3     ");
    // The prompts are yellow here as well, so the colour changes mark the values: white begins at
    // column 60, and in the rate row yellow returns at 63, where .05 ends and the dashes start.
    EXPECT_EQ(ColourAt(f, 10, 59), 'y');
    EXPECT_EQ(ColourAt(f, 10, 60), 'w');
    EXPECT_EQ(TextAt(f, 12, 16, 50), "Enter Your Sales Tax Percentage Rate....:   .05-- ");
    EXPECT_EQ(ColourAt(f, 12, 62), 'w');
    EXPECT_EQ(ColourAt(f, 12, 63), 'y');
    ExpectHint(f, kCustomerHint, 24);
    ExpectBackAtMainMenu();
}

TEST_F(Numbers, EachFieldShowsItsOwnHint) {
    WriteSettingsWith({});
    RunMainMenu(run, Keys("N") + kEnter + kEnter + kF1);
    ExpectHint(WaitedAt(run.script, 10, 61), kCopiesHint, 13);
    ExpectHint(WaitedAt(run.script, 12, 63), kRateHint, 8);
    ExpectBackAtMainMenu();
}

TEST_F(Numbers, CustomerNumberIsPaddedToSixAndEmptyBecomesZero) {
    struct Case {
        const char* name;
        KeyList keys;
        std::string stored;
    };
    // Backspace first removes the default 0, so the typed text stands alone. In the last case the
    // letter and the blank are dropped and 7 and 8 close up.
    const Case cases[] = {
        {"999", KeyList{kBs} + Keys("999") + kEnter, "999   "},
        {"leading zeros kept", KeyList{kBs} + Keys("000123") + kEnter, "000123"},
        {"empty", KeyList{kBs, kEnter}, "0     "},
        {"F1 after padding", KeyList{kBs} + Keys("42") + kF1, "42    "},
        {"letters and blanks refused", KeyList{kBs} + Keys("7a 8") + kF10, "78    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWith({});
        ProgramRun r;
        // Some cases end in field 2 and others already at the menu. The first F1 leaves the screen
        // where it is still open; a surplus one goes to the menu, which keeps waiting.
        RunMainMenu(r, Keys("N") + c.keys + kF1 + kF1);
        EXPECT_EQ(r.end, RunEnd::OutOfKeys);
        EXPECT_EQ(Slot(12), c.stored);
        EXPECT_EQ(Slot(17), "1");
        EXPECT_EQ(Slot(18), ".05");
    }
}

TEST_F(Numbers, UpInFirstFieldEditsItAgainWithoutBeep) {
    WriteSettingsWith({});
    // Backspace empties the field, and Up stores that as 0 and opens field 1 again. The 5 is added
    // after the 0, and the leading zero is kept.
    RunMainMenu(run, Keys("N") + kBs + kUp + Keys("5") + kF1);
    ExpectBackAtMainMenu();
    EXPECT_TRUE(run.script.tones.empty());
    // The stored "0" edited again: a second wait just after it.
    EXPECT_EQ(TextAt(WaitedAt(run.script, 8, 61, 1), 8, 60, 6), "0-----");
    EXPECT_EQ(Slot(12), "05    ");
}

TEST_F(Numbers, CopiesZeroOrEmptyBecomeOne) {
    struct Case {
        const char* name;
        KeyList keys;
        std::string stored;
    };
    // The field is one cell wide: in 45 the 4 fills it and the 5 is lost. An empty field and a 0
    // both turn into 1.
    const Case cases[] = {
        {"zero", KeyList{kBs} + Keys("0") + kF10, "1"},
        {"deleted", KeyList{kBs, kEnter, kF1}, "1"},
        {"seven", KeyList{kBs} + Keys("7") + kEnter + kF1, "7"},
        {"second digit falls on a full field", KeyList{kBs} + Keys("45") + kUp + kF1, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWith({});
        ProgramRun r;
        RunMainMenu(r, Keys("N") + kEnter + c.keys);
        EXPECT_EQ(r.end, RunEnd::OutOfKeys);
        EXPECT_EQ(Slot(17), c.stored);
        // The Enter that passed field 1 padded its default 0 to six characters.
        EXPECT_EQ(Slot(12), "0     ");
    }
}

TEST_F(Numbers, LongerStoredCopiesAreCutByTheField) {
    WriteSettingsWith({{17, "23"}});
    RunMainMenu(run, Keys("N") + kEnter + kEnter + kF1);
    ExpectBackAtMainMenu();
    EXPECT_EQ(TextAt(WaitedAt(run.script, 8, 61), 10, 60, 2), "23");  // shown uncut when the screen opens
    // Opening the field repaints one cell: column 60 turns yellow, while the 3 in column 61 stays
    // in white from the first drawing. The row still reads 23, but the field holds and stores 2.
    const Frame& copies = WaitedAt(run.script, 10, 61);
    EXPECT_EQ(TextAt(copies, 10, 60, 2), "23");
    EXPECT_EQ(ColourAt(copies, 10, 60), 'y');  // the one-cell field
    EXPECT_EQ(ColourAt(copies, 10, 61), 'w');
    EXPECT_EQ(Slot(17), "2");
}

TEST_F(Numbers, RateRangeCheck) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    // The upper bound is .999, so .9999 is refused although it is below 1, and so are the values
    // under zero. 6.5% is refused too: the sign does not divide by a hundred. What passes is
    // stored as typed, even % and -0.
    const Case cases[] = {
        {".999", true}, {".065", true},  {"0.999", true}, {"%", true},    {"-0", true},  {".9999", false},
        {"1", false},   {"6.5%", false}, {"1.0", false},  {"-.5", false}, {"-5", false}, {"-.001", false},
    };
    const KeyList toRate = Keys("N") + kEnter + kEnter + kHome + kClearToEnd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        WriteSettingsWith({});
        ProgramRun r;
        // A refused rate stays in its field: the second attempt is taken instead.
        const KeyList retry = c.accepted ? KeyList{} : KeyList{kHome, kClearToEnd} + Keys(".07") + kEnter;
        RunMainMenu(r, toRate + Keys(c.typed) + kEnter + retry);
        EXPECT_EQ(r.end, RunEnd::OutOfKeys);
        if (c.accepted) {
            EXPECT_TRUE(r.script.tones.empty());
            EXPECT_EQ(Slot(18), c.typed);
        } else {
            // The refusal sounds once; the .07 typed after it is taken silently.
            EXPECT_EQ(r.script.tones, kOneBeep);
            EXPECT_EQ(Slot(18), ".07");
        }
    }
}

TEST_F(Numbers, RefusedRateHoldsTheUserWhateverTheKey) {
    WriteSettingsWith({});
    const KeyList toRate = Keys("N") + kEnter + kEnter + kHome + kClearToEnd;
    // Up, F1, F10 and Esc each meet the refused 2 and cost one beep. Backspace then empties the
    // field, and the last F1 leaves with the empty rate stored as .000.
    RunMainMenu(run, toRate + Keys("2") + kUp + kF1 + kF10 + kEsc + kBs + kF1);
    ExpectBackAtMainMenu();
    EXPECT_EQ(run.script.tones.size(), 4u);
    // After each refusal "2" is offered again in the rate field (the first
    // wait just after it was while typing it); the rate hint stays.
    for (int refusal = 1; refusal <= 4; ++refusal) {
        SCOPED_TRACE(refusal);
        const Frame& f = WaitedAt(run.script, 12, 61, refusal);
        // The editor uses six cells here, one more than the prompt draws, so five dashes follow
        // the 2.
        EXPECT_EQ(TextAt(f, 12, 60, 6), "2-----");
        EXPECT_EQ(TextAt(f, 18, 8, 4), "(eg:");
    }
    EXPECT_EQ(Slot(18), ".000");
}

TEST_F(Numbers, EmptyRateIsOfferedAsFivePercentAndClearedStoresZero) {
    WriteSettingsWith({{18, ""}});
    // Up ends the cleared rate. As the rate is accepted, Up can go back to field 2, and F1 leaves
    // the screen from there.
    RunMainMenu(run, Keys("N") + kEnter + kEnter + kHome + kClearToEnd + kUp + kF1);
    ExpectBackAtMainMenu();
    // The slot is empty when the screen opens.
    EXPECT_EQ(TextAt(WaitedAt(run.script, 8, 61), 12, 60, 6), ".---- ");
    // Entering the field fills in .050, four characters from column 60, so the cursor waits in
    // column 64.
    EXPECT_EQ(TextAt(WaitedAt(run.script, 12, 64), 12, 60, 6), ".050--");
    // Up with an accepted rate: field 2 again, whose hint replaces the rate hint; ".000" in yellow.
    const Frame& f = WaitedAt(run.script, 10, 61, 1);
    ExpectHint(f, kCopiesHint, 13);
    EXPECT_EQ(TextAt(f, 12, 60, 6), ".000--");
    EXPECT_EQ(ColourAt(f, 12, 60), 'y');
    EXPECT_EQ(Slot(18), ".000");
}

TEST_F(Numbers, EveryEndingKeyOfAnAcceptedRateLeaves) {
    for (const KeyPress key : {kEnter, kEsc, kDown, kF1, kF10, Ext(Key::PgDn)}) {
        // Character and scan code folded into one number, to tell in a failure which key it was.
        SCOPED_TRACE(static_cast<int>(key.ch) * 1000 + key.scan);
        WriteSettingsWith({});
        ProgramRun r;
        // Backspace turns .05 into .0 and the 6 makes it .06. The ending key is the sixth of the
        // run, and it has to leave the screen by itself.
        RunMainMenu(r, Keys("N") + kEnter + kEnter + kBs + Keys("6") + key);
        EXPECT_EQ(r.end, RunEnd::OutOfKeys);
        EXPECT_EQ(r.script.keysTaken, 6);
        EXPECT_TRUE(ShowsMainMenu(r.app.Con));
        EXPECT_EQ(Slot(18), ".06");
    }
}

TEST_F(Numbers, QuitAfterTheScreenSavesTheValues) {
    WriteSettingsWith({});
    RunMainMenu(run, Keys("N") + kBs + Keys("999") + kEnter + kBs + Keys("2") + kEnter + kEnter + Keys("Q"));
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    ASSERT_EQ(run.script.started.size(), 1u);
    EXPECT_EQ(Slot(12), "999");  // the menu reloaded the padded value trimmed before the last save
    EXPECT_EQ(Slot(17), "2");
}

// ---------------------------------------------------------------- labour tax

class LaborTax : public ScreenRun {};

// The screen itself is checked whole in screen_layouts_test.cpp.
TEST_F(LaborTax, KeysSetOrKeepTheSlot) {
    struct Case {
        const char* name;
        std::string before;
        KeyList keys;
        std::string after;
        std::size_t beeps;
    };
    // A and B act at once, without Enter, whatever the slot held. In the last case C, 1, Up and
    // Enter beep once each before the a is taken.
    const Case cases[] = {
        {"A means no tax", "TRUE", Keys("A"), "FALSE", 0},
        {"lower-case a", "TRUE", Keys("a"), "FALSE", 0},
        {"A again", "FALSE", Keys("A"), "FALSE", 0},
        {"B taxes labour", "FALSE", Keys("B"), "TRUE", 0},
        {"lower-case b", "FALSE", Keys("b"), "TRUE", 0},
        {"Esc keeps", "FALSE", KeyList{kEsc}, "FALSE", 0},
        {"F1 keeps", "FALSE", KeyList{kF1}, "FALSE", 0},
        {"F10 keeps", "TRUE", KeyList{kF10}, "TRUE", 0},
        {"other keys beep and wait", "TRUE", Keys("C1") + kUp + kEnter + Keys("a"), "FALSE", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWith({{TaxOnLabor, c.before}});
        ProgramRun r;
        RunMainMenu(r, Keys("L") + c.keys);
        EXPECT_EQ(r.end, RunEnd::OutOfKeys);
        EXPECT_EQ(r.script.tones.size(), c.beeps);
        EXPECT_TRUE(ShowsMainMenu(r.app.Con));
        // Written by name above and read back by number, so the slot's place in the file is
        // checked too.
        EXPECT_EQ(Slot(13), c.after);
    }
}

TEST_F(LaborTax, ChoiceThenQuitHandsOverWithItSaved) {
    WriteSettingsWith({{TaxOnLabor, "FALSE"}});
    // No Enter between the keys: L opens the screen, b chooses, and the menu takes the q in lower
    // case as well.
    RunMainMenu(run, Keys("Lbq"));
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    EXPECT_EQ(Slot(13), "TRUE");
}

}  // namespace
}  // namespace tavo::test
