// The header and footer lines screens: six fields of 50 characters each,
// walked from the printing set-up menu, checked on the screen and in TAVO.CNF.
#include <map>

#include "harness.h"
#include "screens/screens.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

const std::string kDashes(50, '-');

// The two screens differ only in title and slots.
struct LinesScreen {
    const char* name;
    char key;  // its letter on the printing set-up menu
    std::string title;
    int firstSlot;
    int otherFirstSlot;  // the other screen's slots, which stay untouched
    void (*edit)(App&);
};
const LinesScreen kScreens[] = {
    {"header", 'H', " YOUR ADDRESS & PAGE HEADING DATA ", HeaderLine1, FooterLine1, EditHeaderLines},
    {"footer", 'F', "  YOUR END OF PAGE 'FOOTER' DATA  ", FooterLine1, HeaderLine1, EditFooterLines},
};

class Lines : public InTempDir {
  protected:
    // A settings file whose slots HeaderLine1..FooterLine6 hold the given
    // texts, "s" and the slot number where none is given.
    static void WriteLines(const std::map<int, std::string>& slots) {
        std::map<int, std::string> all;
        for (int n = HeaderLine1; n <= FooterLine6; ++n) all[n] = "s" + std::to_string(n);
        for (const auto& [n, text] : slots) all[n] = text;
        WriteSettingsWith(all);
    }
    static void Saved(SettingsTable& table) { ASSERT_TRUE(ParseSettings(ReadFile("TAVO.CNF"), table, kVersionTag)); }
    static KeyList Open(const LinesScreen& s) { return Keys(std::string("P") + s.key); }
};

TEST_F(Lines, ScreenShowsTitleLabelsAndCurrentLines) {
    for (const LinesScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        WriteLines({{s.firstSlot + 1, "Second line  "}});
        ProgramRun run;
        RunMainMenu(run, Open(s));
        ASSERT_EQ(run.end, RunEnd::OutOfKeys);
        const Console& con = run.app.Con;
        EXPECT_EQ(ColourAt(con, 1, 1), 'b') << Dump(con);
        EXPECT_EQ(TextAt(con, 2, 22, 38), "\xC9" + std::string(36, '\xCD') + "\xBB");
        EXPECT_EQ(TextAt(con, 4, 22, 38), "\xC8" + std::string(36, '\xCD') + "\xBC");
        EXPECT_EQ(TextAt(con, 3, 24, 34), s.title);
        EXPECT_EQ(ColourAt(con, 3, 24), 'w');
        EXPECT_EQ(TextAt(con, 7, 8, 1), "\xC9");
        EXPECT_EQ(TextAt(con, 16, 72, 1), "\xBC");
        EXPECT_EQ(TextAt(con, 8, 9, 63), std::string(63, ' '));
        EXPECT_EQ(TextAt(con, 15, 9, 63), std::string(63, ' '));
        EXPECT_EQ(TextAt(con, 25, 1, 19), " F1 = Previous Menu");

        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE(k);
            const int row = 8 + k;
            EXPECT_EQ(TextAt(con, row, 11, 9), "Line #" + std::to_string(k) + ": ");
            EXPECT_EQ(ColourAt(con, row, 11), 'l');
        }
        // Lines 2..6 show their text in white over the grey dashes; the
        // second line without its trailing blanks.
        EXPECT_EQ(TextAt(con, 10, 20, 50), "Second line" + std::string(39, '-'));
        EXPECT_EQ(ColourAt(con, 10, 20), 'w');
        EXPECT_EQ(ColourAt(con, 10, 31), 'l');
        const std::string sixth = "s" + std::to_string(s.firstSlot + 5);
        EXPECT_EQ(TextAt(con, 14, 20, 50), sixth + std::string(50 - sixth.size(), '-'));
        // Line 1 is the field being edited: yellow, text and dashes alike,
        // the cursor just after the text.
        const std::string first = "s" + std::to_string(s.firstSlot);
        EXPECT_EQ(TextAt(con, 9, 20, 50), first + std::string(50 - first.size(), '-'));
        EXPECT_EQ(ColourAt(con, 9, 20), 'y');
        EXPECT_EQ(ColourAt(con, 9, 69), 'y');
        EXPECT_EQ(con.Row, 9);
        EXPECT_EQ(con.Col, 20 + static_cast<int>(first.size()));
    }
}

TEST_F(Lines, KeysMoveBetweenTheSixFields) {
    struct Step {
        const char* name;
        KeyPress key;
        int fieldAfter;  // 0: the screen is left
    };
    const Step steps[] = {
        {"Up in 1 beeps", Ext(Key::Up), 1}, {"Enter", kEnter, 2},
        {"Down", Ext(Key::Down), 3},        {"Esc", kEsc, 4},
        {"PgDn", Ext(Key::PgDn), 5},        {"Up", Ext(Key::Up), 4},
        {"Ctrl-X", Ctrl('x'), 5},           {"Enter", kEnter, 6},
        {"Ctrl-E", Ctrl('e'), 5},           {"Enter", kEnter, 6},
        {"Enter in 6 leaves", kEnter, 0},
    };
    for (const LinesScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        WriteLines({});
        KeyList keys = Open(s);
        for (const Step& st : steps) keys.push_back(st.key);
        ProgramRun run;
        RunMainMenu(run, keys);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        ASSERT_EQ(run.script.frames.size(), keys.size());
        for (std::size_t i = 0; i + 1 < std::size(steps); ++i) {
            SCOPED_TRACE(steps[i].name);
            const Frame& next = ScreenAtKey(run.script, 3 + i);
            EXPECT_EQ(next.row, 8 + steps[i].fieldAfter);
            EXPECT_EQ(ColourAt(next, next.row, 20), 'y');  // the field being edited is yellow
        }
        EXPECT_EQ(run.script.tones, (std::vector<std::pair<int, int>>{kBeep}));
        // Leaving after line 6 goes past the set-up menu to the main menu.
        EXPECT_TRUE(ShowsMainMenu(run.app.Con));
        SettingsTable saved;
        Saved(saved);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(saved[s.firstSlot + k], "s" + std::to_string(s.firstSlot + k));
    }
}

TEST_F(Lines, EditsAreStoredWithoutTrailingBlanks) {
    const KeyList clear = Ext(Key::Home) + KeyList{Ctrl('q'), Ctrl('y')};
    for (const LinesScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        WriteLines({});
        const KeyList keys = Open(s) + clear + Keys("  Lead  ") + kEnter  // leading blanks stay
                             + Keys(" tail   ") + kEsc                    // Esc keeps the edit
                             + clear + Ext(Key::Down)                     // an empty line
                             + Keys("!") + kF10;                          // F10 keeps it too
        ProgramRun run;
        RunMainMenu(run, keys);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());  // F10 in the screen does not end the program
        EXPECT_TRUE(ShowsMainMenu(run.app.Con));
        SettingsTable saved;
        Saved(saved);
        const int n = s.firstSlot;
        EXPECT_EQ(SlotInFile(n), "  Lead");
        EXPECT_EQ(SlotInFile(n + 1), "s" + std::to_string(n + 1) + " tail");
        EXPECT_EQ(saved[n + 2], "");
        EXPECT_EQ(saved[n + 3], "s" + std::to_string(n + 3) + "!");
        EXPECT_EQ(saved[n + 4], "s" + std::to_string(n + 4));
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(saved[s.otherFirstSlot + k], "s" + std::to_string(s.otherFirstSlot + k));
        }
    }
}

TEST_F(Lines, GoingBackEditsTheStoredValue) {
    for (const LinesScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        WriteLines({});
        ProgramRun run;
        RunMainMenu(run, Open(s) + Keys("a   ") + kEnter + Ext(Key::Up) + Keys("b") + kF1);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        SettingsTable saved;
        Saved(saved);
        // Back in line 1 the field holds "s..a" without the blanks, so "b" follows "a".
        EXPECT_EQ(saved[s.firstSlot], "s" + std::to_string(s.firstSlot) + "ab");
    }
}

TEST_F(Lines, LongLinesAreCutToFiftyWhenTheScreenOpens) {
    const std::string sixty = std::string(45, 'x') + "12345" + std::string(10, 'y');
    for (const LinesScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        WriteLines({{s.firstSlot, sixty}, {s.firstSlot + 5, sixty}, {s.otherFirstSlot, sixty}});
        ProgramRun run;
        RunMainMenu(run, Open(s) + kF1);  // left at once
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        SettingsTable saved;
        Saved(saved);
        EXPECT_EQ(saved[s.firstSlot], sixty.substr(0, 50));
        EXPECT_EQ(saved[s.firstSlot + 5], sixty.substr(0, 50));
        EXPECT_EQ(saved[s.otherFirstSlot], sixty);  // the other screen's lines are not touched
    }
}

TEST_F(Lines, F1AndF10LeaveWithTheirKeyAndTheLastLineWithout) {
    struct Case {
        const char* name;
        KeyList keys;
        std::string choice;
    };
    const Case cases[] = {
        {"F1 in 1", KeyList{kF1}, KeyF1},
        {"F10 in 3", KeyList{kEnter, kEnter, kF10}, KeyF10},
        {"Enter in 6", KeyList(6, kEnter), "untouched"},
    };
    for (const LinesScreen& s : kScreens) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + " " + c.name);
            ProgramRun run;
            RunWith(run, c.keys, [&s](App& app) {
                app.Con.ChoiceKey = "untouched";
                s.edit(app);
            });
            EXPECT_EQ(run.end, RunEnd::Returned);
            EXPECT_EQ(run.app.Con.ChoiceKey, c.choice);
        }
    }
}

TEST_F(Lines, TheSetUpMenuIsNotShownAgainAfterwards) {
    for (const LinesScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        ProgramRun run;
        RunMainMenu(run, Open(s) + kF1 + Keys("Q"));
        // Q is taken by the main menu: the run hands over to the main program.
        EXPECT_EQ(run.end, RunEnd::HandedOver);
        EXPECT_EQ(run.script.started, std::vector<std::string>{"TAVO.EXE"});
    }
}

}  // namespace
}  // namespace tavo::test
