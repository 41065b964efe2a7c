#include "harness.h"
#include "screen_pictures.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

// The page the defaults give, line by line as the printer must receive it.
const char* const kDefaultPage =
    "\r\n"
    "\r\n"
    "        CURRENT SETTINGS FOR TAVO OPERATION\r\n"
    "----------------------------------------------------------\r\n"
    "SALES CATEGORY #1 ..........................: Sale Cat #1\r\n"
    "SALES CATEGORY #2 ..........................: Sale Cat #2\r\n"
    "SALES CATEGORY #3 ..........................: Sale Cat #3\r\n"
    "SALES CATEGORY #4 ..........................: Sale Cat #4\r\n"
    "SALES CATEGORY #5 ..........................: Sale Cat #5\r\n"
    "SALES CATEGORY #6 ..........................: Sale Cat #6\r\n"
    "SALES CATEGORY #7 ..........................: Sale Cat #7\r\n"
    "SALES CATEGORY #8 ..........................: Sale Cat #8\r\n"
    "SALES CATEGORY #9 ..........................: Sale Cat #9\r\n"
    "SALES CATEGORY #10 .........................: Sale Cat 10\r\n"
    "SALES CATEGORY #11 .........................: LABOR CHRGS\r\n"
    "\r\n"
    "SALES TAX PERCENTAGE RATE ..................: .05\r\n"
    "SALES TAX ON LABOR .........................: TRUE\r\n"
    "\r\n"
    "STARTING CUSTOMER ID# ......................: 0\r\n"
    "'TAB' POSITION FOR WINDOW ENVELOPES ........: 1\r\n"
    "\r\n"
    "HORIZINTAL LINE CHARACTER ..................: -\r\n"
    "LEFT FILLER CHARACTER ......................: |\r\n"
    "RIGHT FILLER CHARACTER .....................: |\r\n"
    "\r\n"
    "USE TAVO LETTERHEADS .......................: TRUE\r\n"
    "START PRINTING INVOICE ON LINE NUMBER.......: 0\r\n"
    "NUMBER OF INVOICES PRINTED .................: 1\r\n"
    "\r\n"
    "HEADER Line #1: YOUR COMPANY'S NAME & ADDRESS GOES HERE\r\n"
    "HEADER Line #2: To Insert Your Own Data In\r\n"
    "HEADER Line #3: These Six Lines Of Text,\r\n"
    "HEADER Line #4: Hit RECONFIGURE From The Main Menu.\r\n"
    "HEADER Line #5: Then Hit 'P' (for PRINTED OUTPUT) On\r\n"
    "HEADER Line #6: The Configure Program's Main Menu.\r\n"
    "\r\n"
    "FOOTER Line #1: TERMS: NET CASH - 30 DAYS\r\n"
    "FOOTER Line #2: To Insert Your Own Data In\r\n"
    "FOOTER Line #3: These Six Lines Of Text,\r\n"
    "FOOTER Line #4: Hit RECONFIGURE From The Main Menu.\r\n"
    "FOOTER Line #5: Then Hit 'P' (for PRINTED OUTPUT) On\r\n"
    "FOOTER Line #6: The Configure Program's Main Menu.\r\n"
    "\f\r\n";

// 49 characters with the blank at each end, so from column 18 the text ends in column 66, where
// the cursor waits.
const std::string kPrompt = " HIT 'ENTER' WHEN YOUR PRINTER IS READY TO GO... ";

// The runs load and save TAVO.CNF by its bare name, so each test needs a working directory of its
// own.
class Report : public InTempDir {};

void SplitLines(const std::string& page, std::vector<std::string>& lines) {
    lines.clear();
    std::size_t at = 0;
    for (std::size_t end; (end = page.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(page.substr(at, end - at));
}

TEST_F(Report, DefaultsPrintTheWholePageAndTheMenuSaves) {
    ProgramRun run;
    // Two keys give two frames: the menu waiting for D, then the pop-up waiting for Enter. The run
    // ends when the menu, back again, asks for a third.
    RunMainMenu(run, Keys("D") + kEnter);
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_EQ(run.script.printed, kDefaultPage);
    std::vector<std::string> lines;
    SplitLines(run.script.printed, lines);
    EXPECT_EQ(lines.size(), 44u);
    // An assertion that stops the test, because front() on an empty list is undefined.
    ASSERT_FALSE(run.script.tones.empty());
    EXPECT_EQ(run.script.tones.front(), std::make_pair(100, 1));  // the beep before the pop-up
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());

    // The pop-up: a red frame on rows 9..11 from column 17 to 67, the text in
    // white on black from column 18, over the main menu; the cursor shown on
    // the text's last character.
    const Frame& popup = WaitedWith(run.script, 10, 66, kPrompt);
    // Compares the whole screen, so the menu around the pop-up must be intact too.
    ExpectScreen(popup, kReportPopUp);
    EXPECT_TRUE(popup.shape.visible);
    // Afterwards the main menu is drawn again, without the pop-up.
    const Frame& menu = WaitedAt(run.script, 18, 1);
    // run.app.Con is the screen as the run left it, while the other side is the menu's first wait,
    // before the pop-up. 52 columns from 17 reach column 68, one past the frame's right edge.
    EXPECT_EQ(TextAt(run.app.Con, 9, 17, 52), TextAt(menu, 9, 17, 52));
    EXPECT_EQ(TextAt(run.app.Con, 10, 17, 52), TextAt(menu, 10, 17, 52));
}

TEST_F(Report, EveryAnswerToThePopUpStillPrints) {
    const KeyPress answers[] = {kEnter, KeyPress{'y', 0}, KeyPress{'N', 0}, kEsc, kF1, kF10};
    for (const KeyPress& answer : answers) {
        SCOPED_TRACE(testing::Message() << "ch " << int(answer.ch) << " scan " << int(answer.scan));
        // A new run for each answer, so the printed text starts empty and must be exactly one
        // page.
        ProgramRun run;
        RunMainMenu(run, Keys("d") + answer);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);  // F10 in the pop-up does not end the program
        EXPECT_TRUE(run.script.started.empty());
        EXPECT_EQ(run.script.printed, kDefaultPage);
    }
}

TEST_F(Report, OtherKeysInThePopUpAreRefused) {
    ProgramRun run;
    RunMainMenu(run, Keys("DQ") + Ext(Key::Up));
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_TRUE(run.script.printed.empty());
    EXPECT_TRUE(run.script.started.empty());  // Q answered the pop-up, not the menu
    EXPECT_EQ(run.script.tones.size(), 3u);   // the report's beep, then one per refused key
}

TEST_F(Report, EachLabelIsFollowedByItsSlotAsInMemory) {
    // Every slot gets a text of its own; a 50-character header line and an
    // empty slot show that nothing is added or cut.
    const auto ValueOf = [](int n) {
        if (n == HeaderLine1) return std::string(49, 'H') + "!";
        if (n == FooterLine6) return std::string();
        return "v" + std::to_string(n);
    };
    std::string file = kVersionTag + "\r\n";
    for (int n = 1; n <= kSlots; ++n) file += ValueOf(n) + "\r\n";
    WriteFile("TAVO.CNF", file);
    ProgramRun run;
    RunMainMenu(run, Keys("D") + kEnter);
    ASSERT_EQ(run.end, RunEnd::OutOfKeys);
    std::vector<std::string> lines;
    SplitLines(run.script.printed, lines);

    // The page in order: each line's label and the slot whose text follows
    // it (0: the label alone).
    struct Line {
        const char* label;
        int slot;
    };
    const Line page[] = {
        {"", 0},
        {"", 0},
        {"        CURRENT SETTINGS FOR TAVO OPERATION", 0},
        {"----------------------------------------------------------", 0},
        {"SALES CATEGORY #1 ..........................: ", SalesCategory1},
        {"SALES CATEGORY #2 ..........................: ", SalesCategory1 + 1},
        {"SALES CATEGORY #3 ..........................: ", SalesCategory1 + 2},
        {"SALES CATEGORY #4 ..........................: ", SalesCategory1 + 3},
        {"SALES CATEGORY #5 ..........................: ", SalesCategory1 + 4},
        {"SALES CATEGORY #6 ..........................: ", SalesCategory1 + 5},
        {"SALES CATEGORY #7 ..........................: ", SalesCategory1 + 6},
        {"SALES CATEGORY #8 ..........................: ", SalesCategory1 + 7},
        {"SALES CATEGORY #9 ..........................: ", SalesCategory1 + 8},
        {"SALES CATEGORY #10 .........................: ", SalesCategory10},
        {"SALES CATEGORY #11 .........................: ", LaborCategory},
        {"", 0},
        {"SALES TAX PERCENTAGE RATE ..................: ", TaxRate},
        {"SALES TAX ON LABOR .........................: ", TaxOnLabor},
        {"", 0},
        {"STARTING CUSTOMER ID# ......................: ", StartingCustomerId},
        {"'TAB' POSITION FOR WINDOW ENVELOPES ........: ", AddressTab},
        {"", 0},
        {"HORIZINTAL LINE CHARACTER ..................: ", LineChar},
        {"LEFT FILLER CHARACTER ......................: ", LeftFiller},
        {"RIGHT FILLER CHARACTER .....................: ", RightFiller},
        {"", 0},
        {"USE TAVO LETTERHEADS .......................: ", UseLetterhead},
        {"START PRINTING INVOICE ON LINE NUMBER.......: ", StartLine},
        {"NUMBER OF INVOICES PRINTED .................: ", InvoiceCopies},
        {"", 0},
        {"HEADER Line #1: ", HeaderLine1},
        {"HEADER Line #2: ", HeaderLine1 + 1},
        {"HEADER Line #3: ", HeaderLine1 + 2},
        {"HEADER Line #4: ", HeaderLine1 + 3},
        {"HEADER Line #5: ", HeaderLine1 + 4},
        {"HEADER Line #6: ", HeaderLine6},
        {"", 0},
        {"FOOTER Line #1: ", FooterLine1},
        {"FOOTER Line #2: ", FooterLine1 + 1},
        {"FOOTER Line #3: ", FooterLine1 + 2},
        {"FOOTER Line #4: ", FooterLine1 + 3},
        {"FOOTER Line #5: ", FooterLine1 + 4},
        {"FOOTER Line #6: ", FooterLine6},
        {"\f", 0},
    };
    ASSERT_EQ(lines.size(), std::size(page));
    for (std::size_t k = 0; k < std::size(page); ++k) {
        const Line& want = page[k];
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(lines[k], std::string(want.label) + (want.slot == 0 ? std::string() : ValueOf(want.slot)));
        // The labels of a group line up: the settings' at 46 characters, the
        // header and footer lines' at 16.
        if (want.slot != 0) {
            EXPECT_EQ(std::string(want.label).size(), want.slot < HeaderLine1 ? 46u : 16u);
        }
    }
}

TEST_F(Report, PrinterFallbacksAreReported) {
    // frameColumn is the left edge of the message's frame, which is centred on 80 columns. The
    // first message has 48 characters, 50 with the frame, leaving 15 columns on the left and so
    // column 16; the second has 51, which gives column 14.
    struct Case {
        PrintOutcome outcome;
        std::string message;
        int frameColumn;
    };
    const Case cases[] = {
        {PrintSavedToFile, " PRINTER NOT READY - REPORT SAVED IN 'TAVO.PRN' ", 16},
        {PrintLost, " REPORT NOT PRINTED - 'TAVO.PRN' CANNOT BE WRITTEN ", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ProgramRun run;
        // Has to be set before the run, since the device hands this outcome back when the page is
        // printed.
        run.script.printOutcome = c.outcome;
        // The second Enter is there for the message to wait for; without it no frame would show
        // the message.
        RunMainMenu(run, Keys("D") + kEnter + kEnter);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        // The page is handed over complete even when the outcome is a fallback.
        EXPECT_EQ(run.script.printed, kDefaultPage);
        // One frame each for the menu, the pop-up and the message.
        ASSERT_EQ(run.script.frames.size(), 3u);
        const Frame& shown = WaitedShowing(run.script, 8, c.message);
        EXPECT_EQ(TextAt(shown, 8, c.frameColumn + 1, static_cast<int>(c.message.size())), c.message) << Dump(shown);
        // 0xC9 is the double-line top left corner in code page 437.
        EXPECT_EQ(TextAt(shown, 7, c.frameColumn, 1), "\xC9");
        EXPECT_EQ(ColourAt(shown, 7, c.frameColumn), 'r');
        // The pop-up that asked for the printer is gone by then.
        EXPECT_EQ(TextAt(shown, 10, 18, 49), TextAt(WaitedAt(run.script, 18, 1), 10, 18, 49));
    }
    // A page the queue took needs no message: the next key is the menu's.
    ProgramRun run;
    // The outcome stays at its default, PrintQueued, so the second Enter is already taken by the
    // menu.
    RunMainMenu(run, Keys("D") + kEnter + kEnter);
    ASSERT_EQ(run.script.frames.size(), 3u);
    // The last argument counts waits at that spot from 0, so 1 is the menu's second wait. Row 8,
    // where a message would stand, must look as it did at the first.
    EXPECT_EQ(RowText(WaitedAt(run.script, 18, 1, 1), 8), RowText(WaitedAt(run.script, 18, 1), 8));
}

}  // namespace
}  // namespace tavo::test
