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

const std::string kPrompt = " HIT 'ENTER' WHEN YOUR PRINTER IS READY TO GO... ";

class Report : public InTempDir {};

void SplitLines(const std::string& page, std::vector<std::string>& lines) {
    lines.clear();
    std::size_t at = 0;
    for (std::size_t end; (end = page.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(page.substr(at, end - at));
}

TEST_F(Report, DefaultsPrintTheWholePageAndTheMenuSaves) {
    ProgramRun run;
    RunMainMenu(run, Keys("D") + kEnter);
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_EQ(run.script.printed, kDefaultPage);
    std::vector<std::string> lines;
    SplitLines(run.script.printed, lines);
    EXPECT_EQ(lines.size(), 44u);
    ASSERT_FALSE(run.script.tones.empty());
    EXPECT_EQ(run.script.tones.front(), std::make_pair(100, 1));  // the beep before the pop-up
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());

    // The pop-up: a red frame on rows 9..11 from column 17 to 67, the text in
    // white on black from column 18, over the main menu; the cursor shown on
    // the text's last character.
    const Frame& popup = WaitedWith(run.script, 10, 66, kPrompt);
    ExpectScreen(popup, kReportPopUp);
    EXPECT_TRUE(popup.shape.visible);
    // Afterwards the main menu is drawn again, without the pop-up.
    const Frame& menu = WaitedAt(run.script, 18, 1);
    EXPECT_EQ(TextAt(run.app.Con, 9, 17, 52), TextAt(menu, 9, 17, 52));
    EXPECT_EQ(TextAt(run.app.Con, 10, 17, 52), TextAt(menu, 10, 17, 52));
}

TEST_F(Report, EveryAnswerToThePopUpStillPrints) {
    const KeyPress answers[] = {kEnter, KeyPress{'y', 0}, KeyPress{'N', 0}, kEsc, kF1, kF10};
    for (const KeyPress& answer : answers) {
        SCOPED_TRACE(testing::Message() << "ch " << int(answer.ch) << " scan " << int(answer.scan));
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
    std::string file = kVersionTag + "\r\n";
    for (int n = 1; n <= kSlots; ++n) {
        std::string value = "v" + std::to_string(n);
        if (n == 22) value = std::string(49, 'H') + "!";
        if (n == 33) value.clear();
        file += value + "\r\n";
    }
    WriteFile("TAVO.CNF", file);
    ProgramRun run;
    RunMainMenu(run, Keys("D") + kEnter);
    ASSERT_EQ(run.end, RunEnd::OutOfKeys);
    std::vector<std::string> lines;
    SplitLines(run.script.printed, lines);
    ASSERT_EQ(lines.size(), 44u);

    struct Case {
        int line;
        const char* label;
        const char* value;
    };
    const std::string header1 = std::string(49, 'H') + "!";
    const Case cases[] = {
        {1, "", ""},
        {2, "", ""},
        {3, "        CURRENT SETTINGS FOR TAVO OPERATION", ""},
        {4, "----------------------------------------------------------", ""},
        {5, "SALES CATEGORY #1 ..........................: ", "v1"},
        {6, "SALES CATEGORY #2 ..........................: ", "v2"},
        {7, "SALES CATEGORY #3 ..........................: ", "v3"},
        {8, "SALES CATEGORY #4 ..........................: ", "v4"},
        {9, "SALES CATEGORY #5 ..........................: ", "v5"},
        {10, "SALES CATEGORY #6 ..........................: ", "v6"},
        {11, "SALES CATEGORY #7 ..........................: ", "v7"},
        {12, "SALES CATEGORY #8 ..........................: ", "v8"},
        {13, "SALES CATEGORY #9 ..........................: ", "v9"},
        {14, "SALES CATEGORY #10 .........................: ", "v10"},
        {15, "SALES CATEGORY #11 .........................: ", "v11"},
        {16, "", ""},
        {17, "SALES TAX PERCENTAGE RATE ..................: ", "v18"},
        {18, "SALES TAX ON LABOR .........................: ", "v13"},
        {19, "", ""},
        {20, "STARTING CUSTOMER ID# ......................: ", "v12"},
        {21, "'TAB' POSITION FOR WINDOW ENVELOPES ........: ", "v21"},
        {22, "", ""},
        {23, "HORIZINTAL LINE CHARACTER ..................: ", "v14"},
        {24, "LEFT FILLER CHARACTER ......................: ", "v15"},
        {25, "RIGHT FILLER CHARACTER .....................: ", "v16"},
        {26, "", ""},
        {27, "USE TAVO LETTERHEADS .......................: ", "v19"},
        {28, "START PRINTING INVOICE ON LINE NUMBER.......: ", "v20"},
        {29, "NUMBER OF INVOICES PRINTED .................: ", "v17"},
        {30, "", ""},
        {31, "HEADER Line #1: ", header1.c_str()},
        {32, "HEADER Line #2: ", "v23"},
        {33, "HEADER Line #3: ", "v24"},
        {34, "HEADER Line #4: ", "v25"},
        {35, "HEADER Line #5: ", "v26"},
        {36, "HEADER Line #6: ", "v27"},
        {37, "", ""},
        {38, "FOOTER Line #1: ", "v28"},
        {39, "FOOTER Line #2: ", "v29"},
        {40, "FOOTER Line #3: ", "v30"},
        {41, "FOOTER Line #4: ", "v31"},
        {42, "FOOTER Line #5: ", "v32"},
        {43, "FOOTER Line #6: ", ""},
        {44, "\f", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lines[static_cast<std::size_t>(c.line - 1)], std::string(c.label) + c.value);
        const std::size_t length = std::string(c.label).size();
        if (c.line >= 5 && c.line <= 29 && length > 0) {
            EXPECT_EQ(length, 46u);
        }
        if (c.line >= 31 && c.line <= 43 && length > 0) {
            EXPECT_EQ(length, 16u);
        }
    }
}

TEST_F(Report, PrinterFallbacksAreReported) {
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
        run.script.printOutcome = c.outcome;
        RunMainMenu(run, Keys("D") + kEnter + kEnter);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_EQ(run.script.printed, kDefaultPage);
        ASSERT_EQ(run.script.frames.size(), 3u);
        const Frame& shown = WaitedShowing(run.script, 8, c.message);
        EXPECT_EQ(TextAt(shown, 8, c.frameColumn + 1, static_cast<int>(c.message.size())), c.message) << Dump(shown);
        EXPECT_EQ(TextAt(shown, 7, c.frameColumn, 1), "\xC9");
        EXPECT_EQ(ColourAt(shown, 7, c.frameColumn), 'r');
        // The pop-up that asked for the printer is gone by then.
        EXPECT_EQ(TextAt(shown, 10, 18, 49), TextAt(WaitedAt(run.script, 18, 1), 10, 18, 49));
    }
    // A page the queue took needs no message: the next key is the menu's.
    ProgramRun run;
    RunMainMenu(run, Keys("D") + kEnter + kEnter);
    ASSERT_EQ(run.script.frames.size(), 3u);
    EXPECT_EQ(RowText(WaitedAt(run.script, 18, 1, 1), 8), RowText(WaitedAt(run.script, 18, 1), 8));
}

}  // namespace
}  // namespace tavo::test
