#include <sys/stat.h>

#include <filesystem>

#include "harness.h"
#include "screen_pictures.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace tavo::test {
namespace {

const std::string kResetText = " ALL SETTINGS HAVE BEEN RESET TO THE ORIGINAL DEFAULT SETTING ";

// The whole main menu, waiting for its letter: the prompt leaves the cursor
// hidden at column 1 of its row.
void ExpectMainMenu(const Frame& f) {
    ExpectScreen(f, kMainMenu);
    EXPECT_EQ(f.border, 9);
    EXPECT_EQ(f.row, 18);
    EXPECT_EQ(f.col, 1);
    EXPECT_FALSE(f.shape.visible);
}

// The main menu's prompt, waited at.
const Frame& AtMainMenu(const Script& script, int nth = 0) { return WaitedAt(script, 18, 1, nth); }

class MainMenuRun : public InTempDir {
  protected:
    ProgramRun run;
};

TEST_F(MainMenuRun, DrawsTheMenuWithDefaultsAndWritesNothingOnF1) {
    RunMainMenu(run, KeyList{kF1});
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    ASSERT_EQ(run.script.frames.size(), 1u);
    ExpectMainMenu(AtMainMenu(run.script));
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
        // The box over the menu, which stays visible around it, with the
        // key echoed where the prompt left the cursor.
        const Frame& f = r.script.lastPresented;
        Picture saving = kSavingNotice;
        if (key.ch == 0) {  // F10 is not echoed
            saving.text[17].replace(0, 1, " ");
            saving.colours[17].replace(0, 1, "b");
        }
        ExpectScreen(f, saving);
        EXPECT_FALSE(f.shape.visible);
    }
}

// A save waits for no screen to be in view: the next screen follows at
// once. The saving box before the hand-over is waited for, and so is the
// hand-over itself.
TEST_F(MainMenuRun, OnlyTheSavingBoxAndTheHandOverWaitForTheScreen) {
    std::vector<int> showsAtKey;
    std::vector<std::string> shown;
    run.script.hooks.beforeKey = [&](const Console&) { showsAtKey.push_back(run.script.shows); };
    run.script.hooks.show = [&]() { shown.push_back(TextAt(run.script.lastPresented, 12, 16, 33)); };
    RunMainMenu(run, Keys("C") + kF1 + kEsc + Keys("Q"));
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    EXPECT_EQ(showsAtKey, (std::vector<int>{0, 0, 0, 0}));
    const std::string box = "SAVING ALL SETTINGS TO 'TAVO.CNF'";
    EXPECT_EQ(shown, (std::vector<std::string>{box, box}));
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
    // The message over the menu, "r" echoed as "R" where the prompt left the cursor.
    ExpectScreen(WaitedWith(run.script, 8, 69, kResetText), kResetMessage);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    EXPECT_EQ(run.app.Settings[1], "Sale Cat #1");
    ExpectMainMenu(AtMainMenu(run.script, 1));
}

TEST_F(MainMenuRun, ResetWithoutAFileShowsTheSameMessageAndF10WritesDefaults) {
    RunMainMenu(run, Keys("R") + Keys("y") + kF10);
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    EXPECT_EQ(TextAt(WaitedAt(run.script, 8, 69), 8, 8, 62), kResetText);
    EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());
}

TEST_F(MainMenuRun, ResetThatCannotDeleteSaysSoAndKeepsTheFile) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    RunMainMenu(run, Keys("R") + kEnter);
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    // The message's cursor stands on its text's last character.
    const Frame& f = WaitedAt(run.script, 8, 14 + static_cast<int>(kMsgNotReset.size()));
    // The messages' own words, here once; elsewhere their constants.
    EXPECT_EQ(TextAt(f, 8, 14, 53), "\xBA SETTINGS NOT RESET - 'TAVO.CNF' CANNOT BE DELETED \xBA");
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
    EXPECT_EQ(TextAt(WaitedShowing(run.script, 8, kMsgNotSaved), 8, 14, 53), "\xBA" + kMsgNotSaved + "\xBA");
    // The table is not reloaded over the edit while saving keeps failing.
    EXPECT_EQ(run.app.Settings[1], "Edited");
}

// The last save fails: the message over the saving box names the way back,
// within the screen's width, and waits with its cursor on its last character.
TEST_F(MainMenuRun, FailedSaveOnExitOffersTheWayBack) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    RunMainMenu(run, Keys("Q") + kEnter);
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    ASSERT_EQ(run.script.frames.size(), 2u);
    const Frame& f = WaitedShowing(run.script, 8, kMsgNotSavedOnExit);
    ExpectScreen(f, kNotSavedOnExit);
    EXPECT_EQ(f.row, 8);
    EXPECT_EQ(f.col, 76);
    EXPECT_TRUE(f.shape.visible);
    // The system's words stand whole at its start.
    EXPECT_EQ(kMsgNotSavedOnExit.rfind(kMsgNotSaved.substr(0, kMsgNotSaved.size() - 1), 0), 0u);
}

// Esc and F1 at that message go back to the menu with the edits in memory;
// every key the message takes otherwise goes on to TAVO.EXE, as before.
TEST_F(MainMenuRun, FailedSaveOnExitGoesBackOnEscAndOnOtherwise) {
    const struct {
        const char* what;
        KeyPress key;
        bool handedOver;
    } cases[] = {
        {"Esc", kEsc, false},          {"Enter", kEnter, true}, {"y", KeyPress{'y', 0}, true},
        {"N", KeyPress{'N', 0}, true}, {"F1", kF1, false},      {"F10", kF10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink("TAVO.CNF");
        WriteSettingsWith({{TaxOnLabor, "FALSE"}});
        ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
        const std::string old = ReadFile("TAVO.CNF");
        // B on the labour screen taxes labour; the save after it fails and says so.
        ProgramRun r;
        RunMainMenu(r, Keys("LB") + kEnter + Keys("Q") + c.key);
        EXPECT_EQ(r.end, c.handedOver ? RunEnd::HandedOver : RunEnd::OutOfKeys);
        EXPECT_EQ(r.script.started.size(), c.handedOver ? 1u : 0u);
        EXPECT_EQ(ReadFile("TAVO.CNF"), old);
        if (c.handedOver) continue;
        // Back at the menu, the message not shown again, the edit kept.
        ExpectMainMenu(r.script.lastPresented);
        EXPECT_EQ(r.app.Settings[TaxOnLabor], "TRUE");
    }
}

// Gone back, the user makes the file writable and leaves again: the edit
// made before the failed save is what TAVO.CNF gets.
TEST_F(MainMenuRun, EditsKeptByTheWayBackAreSavedOnTheNextExit) {
    WriteSettingsWith({{TaxOnLabor, "FALSE"}});
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    // F1's beep at the menu stands in for the user's chmod in another window.
    RunWith(run, Keys("LB") + kEnter + Keys("Q") + kEsc + kF1 + Keys("Q"), [](App& app) {
        app.Con.Dev.Tone = [](int, int) { ::chmod("TAVO.CNF", 0644); };
        MainMenu(app);
    });
    EXPECT_EQ(run.end, RunEnd::HandedOver);
    EXPECT_EQ(SlotInFile(TaxOnLabor), "TRUE");
}

TEST_F(MainMenuRun, UnreadableFileIsToldOnceAndNeverReplaced) {
    ASSERT_TRUE(std::filesystem::create_directory("TAVO.CNF"));
    RunMainMenu(run, KeyList{kEnter, kF1, kEsc, kEnter});
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    ASSERT_EQ(run.script.frames.size(), 4u);
    EXPECT_EQ(TextAt(WaitedShowing(run.script, 8, kMsgUnreadable), 8, 13, 55),
              "\xBA 'TAVO.CNF' CANNOT BE READ - DEFAULT SETTINGS IN USE \xBA");
    ExpectMainMenu(AtMainMenu(run.script));  // not shown again on the next pass
    ExpectMainMenu(AtMainMenu(run.script, 1));
    EXPECT_EQ(TextAt(WaitedShowing(run.script, 8, kMsgNotSaved), 8, 14, 53),
              "\xBA SETTINGS NOT SAVED - 'TAVO.CNF' CANNOT BE WRITTEN \xBA");
    EXPECT_TRUE(std::filesystem::is_directory("TAVO.CNF"));
    EXPECT_EQ(run.app.Settings[22], "YOUR COMPANY'S NAME & ADDRESS GOES HERE");
}

TEST_F(MainMenuRun, StaleVersionIsDiscardedWithoutAMessage) {
    WriteFile("TAVO.CNF", "TAVO ORIGINAL 5.7\r\nOld\r\n");
    RunMainMenu(run, KeyList{kF1});
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    ExpectMainMenu(AtMainMenu(run.script));
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    EXPECT_EQ(run.app.Settings[1], "Sale Cat #1");
}

// Keys typed while the last save still ran (an Enter pressed again, say)
// must not answer the not-saved message that comes after it: they are
// dropped once the message is in view, and the first key pressed after
// that answers it.
TEST_F(MainMenuRun, KeysTypedBeforeTheNotSavedMessageDoNotAnswerIt) {
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    std::string inView;
    run.script.hooks.dropTypedAhead = [&] {
        inView = TextAt(run.script.lastPresented, 8, 3, static_cast<int>(kMsgNotSavedOnExit.size()) + 2);
    };
    run.script.typedAhead = 1;  // the Enter behind Q, typed before the message showed
    RunMainMenu(run, Keys("Q") + kEnter + kEsc);
    EXPECT_EQ(run.script.drops, 1);
    EXPECT_EQ(inView, "\xBA" + kMsgNotSavedOnExit + "\xBA");
    // The Esc pressed after it goes back to the menu.
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_TRUE(run.script.started.empty());
    ExpectMainMenu(run.script.lastPresented);
}

TEST_F(MainMenuRun, RunningOutOfKeysEndsTheRunAndNeverSpins) {
    RunMainMenu(run, {});
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_GE(run.script.presents, 1);
}

}  // namespace
}  // namespace tavo::test
