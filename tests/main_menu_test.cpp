#include <sys/stat.h>

#include "harness.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace tavo::test {
namespace {

const char* const kMenuLines[8] = {
    "CATEGORIES----- Rename Sales Categories On Screens & Forms       ",
    "DEFAULTS ------ Print A List Of Current Configured Settings      ",
    "ERASE FILES --- Completely Delete Customer Or Invoice Data File  ",
    "LABOR TAX ----- Sales Tax Charges (Yes/No) On LABOR Charges      ",
    "NUMBERS ------- Sales Tax Rate, Customer #, Num Printed Invoices ",
    "PRINTING ------ Select Methods Of Printing Invoices & Statements ",
    "RESET --------- ReSet ALL Settings To Original Default Settings  ",
    "QUIT PROGRAM--- Save Any Selections & Exit Back To System        ",
};
const std::string kResetText = " ALL SETTINGS HAVE BEEN RESET TO THE ORIGINAL DEFAULT SETTING ";

void ExpectMainMenu(const Frame& f) {
    SCOPED_TRACE(Dump(f));
    EXPECT_EQ(f.border, 9);
    EXPECT_EQ(TextAt(f, 1, 23, 36), " \xC9" + H(32) + "\xBB ");
    EXPECT_EQ(TextAt(f, 2, 24, 34), "\xBA  C O N F I G U R E    T A V O  \xBA");
    EXPECT_EQ(TextAt(f, 3, 24, 34), "\xC8" + H(32) + "\xBC");
    EXPECT_EQ(AttrAt(f, 1, 23), 0x1F);
    EXPECT_EQ(AttrAt(f, 2, 27), 0x0F);
    EXPECT_EQ(TextAt(f, 5, 7, 68), "  ALL SETTINGS ARE SAVED TO 'TAVO.CNF' UPON EXITING WITH F-10 KEY   ");
    EXPECT_EQ(AttrAt(f, 5, 7), 0x1F);
    EXPECT_EQ(AttrAt(f, 5, 8), 0x0F);
    EXPECT_EQ(TextAt(f, 7, 5, 72), "\xC9" + H(69) + "\xBB ");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(TextAt(f, 9 + i, 5, 72), "\xBA  " + std::string(kMenuLines[i]) + "  \xBA ") << "row " << 9 + i;
        EXPECT_EQ(AttrAt(f, 9 + i, 8), 0x0E);
        EXPECT_EQ(AttrAt(f, 9 + i, 72), 0x0E);
    }
    EXPECT_EQ(TextAt(f, 18, 21, 40), " Enter '1st LETTER' Of Your Selection:  ");
    EXPECT_EQ(AttrAt(f, 18, 22), 0x0F);
    EXPECT_EQ(TextAt(f, 20, 5, 72), "\xC8" + H(69) + "\xBC ");
    EXPECT_EQ(AttrAt(f, 20, 76), 0x1F);
    EXPECT_EQ(AttrAt(f, 22, 40), 0x1F);
    EXPECT_EQ(RowText(f, 24), std::string(80, '_'));
    EXPECT_EQ(AttrAt(f, 24, 1), 23);
    EXPECT_EQ(RowText(f, 25), " F1 = Previous Menu" + std::string(42, ' ') + "F10 = Exit Program ");
    EXPECT_EQ(AttrAt(f, 25, 1), 7);
    EXPECT_EQ(f.row, 18);  // the prompt leaves the cursor hidden at column 1 of its row
    EXPECT_EQ(f.col, 1);
    EXPECT_FALSE(f.shape.visible);
}

class MainMenuRun : public InTempDir {
  protected:
    ProgramRun run;
};

TEST_F(MainMenuRun, DrawsTheMenuWithDefaultsAndWritesNothingOnF1) {
    RunMainMenu(run, KeyList{kF1});
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    ASSERT_EQ(run.script.frames.size(), 1u);
    ExpectMainMenu(run.script.frames[0]);
    ExpectMainMenu(run.script.lastPresented);  // drawn again after F1
    EXPECT_EQ(run.script.tones, kOneBeep);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    EXPECT_EQ(run.app.Settings[1], "Sale Cat #1");
}

TEST_F(MainMenuRun, EscWritesTheDefaultFileWithoutABeep) {
    RunMainMenu(run, KeyList{kEsc});
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_TRUE(run.script.tones.empty());
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
    ExpectMainMenu(run.script.lastPresented);
}

TEST_F(MainMenuRun, QuitAndF10ShowTheSavingBoxAndHandOver) {
    for (const KeyPress& key : {KeyPress{'q', 0}, kF10}) {
        ProgramRun r;
        ::unlink("TAVO.CNF");
        RunMainMenu(r, KeyList{key});
        EXPECT_EQ(r.end, RunEnd::HandedOver);
        ASSERT_EQ(r.script.started, std::vector<std::string>{"TAVO.EXE"});
        EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
        const Frame& f = r.script.lastPresented;
        SCOPED_TRACE(Dump(f));
        EXPECT_EQ(TextAt(f, 10, 13, 57), "\xC9" + H(55) + "\xBB");
        EXPECT_EQ(TextAt(f, 11, 13, 57), "\xBA " + std::string(53, ' ') + " \xBA");
        EXPECT_EQ(TextAt(f, 12, 13, 57), "\xBA  SAVING ALL SETTINGS TO 'TAVO.CNF'  (PLEASE STANDBY)  \xBA");
        EXPECT_EQ(TextAt(f, 14, 13, 57), "\xC8" + H(55) + "\xBC");
        EXPECT_EQ(AttrAt(f, 10, 13), 0x4F);
        EXPECT_EQ(AttrAt(f, 11, 14), 0x4F);
        EXPECT_EQ(AttrAt(f, 11, 15), 0x0F);
        EXPECT_EQ(AttrAt(f, 12, 51), 0x0F);
        EXPECT_EQ(AttrAt(f, 12, 52), 0x8F);  // blinking white
        EXPECT_EQ(AttrAt(f, 12, 65), 0x8F);
        EXPECT_EQ(AttrAt(f, 12, 66), 0x0F);
        EXPECT_FALSE(f.shape.visible);
        // The menu stays visible around the box.
        EXPECT_EQ(TextAt(f, 9, 8, 10), "CATEGORIES");
        EXPECT_EQ(TextAt(f, 16, 8, 12), "QUIT PROGRAM");
    }
}

TEST_F(MainMenuRun, ExitWritesTheTableAsTheLastPassLoadedIt) {
    std::string bytes = DefaultFileBytes();
    bytes.replace(bytes.find("Sale Cat #1"), 11, "Tools      ");
    WriteFile("TAVO.CNF", bytes);
    RunMainMenu(run, Keys("Q"));
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    std::string expected = DefaultFileBytes();
    expected.replace(expected.find("Sale Cat #1"), 11, "Tools");
    EXPECT_EQ(ReadFile("TAVO.CNF"), expected);
}

TEST_F(MainMenuRun, ResetDeletesTheFileAndTheNextPassHasDefaults) {
    std::string bytes = DefaultFileBytes();
    bytes.replace(bytes.find("Sale Cat #1"), 11, "Tools");
    WriteFile("TAVO.CNF", bytes);
    RunMainMenu(run, Keys("r") + kEnter + kF1);
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    ASSERT_EQ(run.script.frames.size(), 3u);
    const Frame& message = run.script.frames[1];
    EXPECT_EQ(TextAt(message, 8, 7, 64), "\xBA" + kResetText + "\xBA");
    EXPECT_EQ(AttrAt(message, 8, 8), 0x0F);
    EXPECT_EQ(AttrAt(message, 7, 7), 0x4F);
    EXPECT_EQ(TextAt(message, 18, 1, 1), "R");  // echoed where the prompt left the cursor
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    EXPECT_EQ(run.app.Settings[1], "Sale Cat #1");
    ExpectMainMenu(run.script.frames[2]);
}

TEST_F(MainMenuRun, ResetWithoutAFileShowsTheSameMessageAndF10WritesDefaults) {
    RunMainMenu(run, Keys("R") + Keys("y") + kF10);
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    EXPECT_EQ(TextAt(run.script.frames[1], 8, 8, 62), kResetText);
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
}

TEST_F(MainMenuRun, ResetThatCannotDeleteSaysSoAndKeepsTheFile) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    RunMainMenu(run, Keys("R") + kEnter);
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    const Frame& f = run.script.frames[1];
    EXPECT_EQ(TextAt(f, 8, 14, 53), "\xBA" + kMsgNotReset + "\xBA");
    EXPECT_EQ(RowText(f, 8).find("HAVE BEEN RESET"), std::string::npos);
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
}

TEST_F(MainMenuRun, FailedSaveIsReportedAndEditsStayInMemory) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    // The first pass loads the file; the table is then changed as a screen would.
    RunWith(run, KeyList{kEsc, kEnter, kF1, kEnter}, [](App& app) {
        app.Con.Dev.Tone = [&app](int, int) { app.Settings[1] = "Edited"; };  // F1's beep stands in for an edit
        MainMenu(app);
    });
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
    ASSERT_GE(run.script.frames.size(), 2u);
    EXPECT_EQ(TextAt(run.script.frames[1], 8, 14, 53), "\xBA" + kMsgNotSaved + "\xBA");
    // The table is not reloaded over the edit while saving keeps failing.
    EXPECT_EQ(run.app.Settings[1], "Edited");
}

TEST_F(MainMenuRun, FailedSaveOnExitIsShownBeforeTheHandOver) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    RunMainMenu(run, Keys("Q") + kEnter);
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    ASSERT_EQ(run.script.frames.size(), 2u);
    EXPECT_EQ(TextAt(run.script.frames[1], 8, 15, 51), kMsgNotSaved);
    EXPECT_EQ(TextAt(run.script.frames[1], 12, 52, 14), "PLEASE STANDBY");
}

TEST_F(MainMenuRun, UnreadableFileIsToldOnceAndNeverReplaced) {
    ASSERT_EQ(::mkdir("TAVO.CNF", 0755), 0);
    RunMainMenu(run, KeyList{kEnter, kF1, kEsc, kEnter});
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    ASSERT_EQ(run.script.frames.size(), 4u);
    EXPECT_EQ(TextAt(run.script.frames[0], 8, 13, 55), "\xBA" + kMsgUnreadable + "\xBA");
    ExpectMainMenu(run.script.frames[1]);  // not shown again on the next pass
    EXPECT_EQ(TextAt(run.script.frames[3], 8, 14, 53), "\xBA" + kMsgNotSaved + "\xBA");
    struct stat st {};
    ASSERT_EQ(::stat("TAVO.CNF", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(run.app.Settings[22], "YOUR COMPANY'S NAME & ADDRESS GOES HERE");
}

TEST_F(MainMenuRun, StaleVersionIsDiscardedWithoutAMessage) {
    WriteFile("TAVO.CNF", "TAVO ORIGINAL 5.7\r\nOld\r\n");
    RunMainMenu(run, KeyList{kF1});
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    ExpectMainMenu(run.script.frames[0]);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    EXPECT_EQ(run.app.Settings[1], "Sale Cat #1");
}

TEST_F(MainMenuRun, RunningOutOfKeysEndsTheRunAndNeverSpins) {
    RunMainMenu(run, {});
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_GE(run.script.presents, 1);
}

}  // namespace
}  // namespace tavo::test
