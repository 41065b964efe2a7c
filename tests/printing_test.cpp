/*
 * Drives the printing set-up menu and its screens with scripted keys and checks what they leave
 * behind. A test writes starting settings where they matter, runs the main menu with a key list,
 * and then looks at the final screen, the frames kept at earlier waits, the tones sounded and the
 * slots in the settings file. A run normally ends by running out of keys, so the last screen is
 * the one still waiting for input. The file is written on the way back to the main menu, which is
 * why key lists that stop at the set-up menu take an extra F1 before a slot is read from disk.
 */
#include "printing/printing.h"

#include <map>

#include "harness.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

// Exactly 35 characters, the width both AtSetupMenu overloads read from row 8, column 24; a change
// of wording must change that width too.
const std::string kMenuTitle = "SET UP FOR VARIED TYPES OF PRINTING";

// The console overload tells where a run ended. The frame overload looks at a moment inside the
// run, needed when a later F1 has already left the menu.
bool AtSetupMenu(const Console& con) { return TextAt(con, 8, 24, 35) == kMenuTitle; }
bool AtSetupMenu(const Frame& frame) { return TextAt(frame, 8, 24, 35) == kMenuTitle; }
// The set-up menu's prompt waited at a second time: the menu shown again.
const Frame& AtMenuAgain(const Script& script) { return WaitedAt(script, 16, 1, 1); }

class Printing : public InTempDir {
  protected:
    // Tones other than kBeep are not counted, so a test that must rule those out compares
    // script.tones whole instead.
    static std::size_t Beeps(const ProgramRun& run) {
        std::size_t n = 0;
        for (const auto& t : run.script.tones) n += t == kBeep ? 1 : 0;
        return n;
    }
};

// ---- The menu ----

// The menu and each of its screens are checked whole in screen_layouts_test.cpp.

TEST_F(Printing, F1AndF10LeaveTheMenuWithTheirKey) {
    struct Case {
        KeyPress key;
        std::string choice;
    };
    const Case cases[] = {{kF1, KeyF1}, {kF10, KeyF10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.scan);
        // Calling the menu directly lets the test see that it returns, and with which ChoiceKey.
        // Through the main menu below, only the effect of that key shows.
        ProgramRun direct;
        RunWith(direct, KeyList{c.key}, [](App& app) { PrintingSetupMenu(app); });
        EXPECT_EQ(direct.end, RunEnd::Returned);
        EXPECT_EQ(direct.app.Con.ChoiceKey, c.choice);

        ProgramRun run;
        RunMainMenu(run, Keys("P") + c.key);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);  // F10 here does not end the program
        EXPECT_TRUE(run.script.started.empty());
        EXPECT_TRUE(ShowsMainMenu(run.app.Con));
        // No setting was changed on the way, so the saved file must match the defaults byte for
        // byte.
        EXPECT_EQ(ReadFile("TAVO.CNF"), DefaultFileBytes());  // the main menu saved
    }
}

TEST_F(Printing, EachLetterOpensItsScreen) {
    struct Case {
        KeyList keys;
        int row, col;
        std::string title;
    };
    const std::string graphics = "SET UP 'TAVO.EXE' TO USE GRAPHIC OR TEXT CHARACTERS";
    // Letters work in either case, and Esc at the set-up menu opens the graphics screen just as G
    // does.
    const Case cases[] = {
        {Keys("Pg"), 3, 16, graphics},
        {Keys("PG"), 3, 16, graphics},
        {Keys("P") + kEsc, 3, 16, graphics},
        {Keys("Pp"), 4, 22, "USE PLAIN PAPER OR PRINTED STATIONERY"},
        {Keys("Pe"), 4, 22, "USE WINDOW ENVELOPES OR MAILING LABELS"},
        {Keys("Ph"), 3, 24, " YOUR ADDRESS & PAGE HEADING DATA "},
        {Keys("Pf"), 3, 24, "  YOUR END OF PAGE 'FOOTER' DATA  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramRun run;
        RunMainMenu(run, c.keys);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        // The title's own length sets how much is read, so the leading and trailing spaces in the
        // last two titles are compared as well.
        EXPECT_EQ(TextAt(run.app.Con, c.row, c.col, static_cast<int>(c.title.size())), c.title) << Dump(run.app.Con);
    }
}

TEST_F(Printing, OtherKeysAreRefusedAtTheMenu) {
    ProgramRun run;
    RunMainMenu(run, Keys("PXq") + Ext(Key::Down));
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    // P opens the menu; X, q and Down are then refused with one beep apiece. Q is a way out only
    // on the graphics explanation.
    EXPECT_EQ(Beeps(run), 3u);
    EXPECT_TRUE(AtSetupMenu(run.app.Con));
    EXPECT_TRUE(run.script.started.empty());
}

// ---- Graphic or text characters ----

TEST_F(Printing, GraphicsExplanationKeys) {
    struct Case {
        const char* name;
        KeyList keys;
        // True when the key goes on to the style choice, false when it falls back to the set-up
        // menu.
        bool toChoice;
    };
    const Case cases[] = {
        {"C", Keys("PGC"), true},          {"c", Keys("PGc"), true},  {"Esc", Keys("PG") + kEsc, true},
        {"Q", Keys("PGQ"), false},         {"q", Keys("PGq"), false}, {"F1", Keys("PG") + kF1, false},
        {"F10", Keys("PG") + kF10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        RunMainMenu(run, c.keys);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        const bool atChoice = TextAt(run.app.Con, 3, 20, 43) == "PRINT USING GRAPHIC CHARACTERS - A, B, or C";
        EXPECT_EQ(atChoice, c.toChoice) << Dump(run.app.Con);
        // Checked as the opposite of atChoice, so a key that lands on some third screen fails one
        // of the two expectations.
        EXPECT_EQ(AtSetupMenu(run.app.Con), !c.toChoice);
        EXPECT_EQ(run.app.Settings[LineChar], "-");
    }
}

TEST_F(Printing, EachStyleSetsTheThreeCharacters) {
    struct Style {
        char key;
        std::string line, left, right;
    };
    // Upper and lower case letters are mixed so that both are accepted somewhere in the table.
    const Style styles[] = {
        {'A', "\xC4", "\xB1", "\xB1"}, {'b', "\xC4", "\xDB", "\xDB"}, {'C', "\xC4", "\xF0", "\xF0"},
        {'d', "=", "\\", "/"},         {'E', "-", "<", ">"},          {'F', "-", "|", "|"},
    };
    for (const Style& s : styles) {
        SCOPED_TRACE(s.key);
        // Whatever the slots held before, all three are replaced.
        WriteSettingsWith({{LineChar, "xx"}, {LeftFiller, ""}, {RightFiller, "long text"}});
        ProgramRun run;
        // The cast is needed because braces refuse a narrowing conversion from a char variable to
        // an unsigned byte.
        RunMainMenu(run, Keys("PGC") + KeyPress{static_cast<std::uint8_t>(s.key), 0});
        ASSERT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(AtSetupMenu(run.app.Con));  // back to the menu, not the main menu
        EXPECT_EQ(run.app.Settings[LineChar], s.line);
        EXPECT_EQ(run.app.Settings[LeftFiller], s.left);
        EXPECT_EQ(run.app.Settings[RightFiller], s.right);

        // The first run stops at the set-up menu and shows the slots in memory; this one adds F1
        // to reach the save and shows the same values on disk.
        ProgramRun saved;
        RunMainMenu(saved, Keys("PGC") + KeyPress{static_cast<std::uint8_t>(s.key), 0} + kF1);
        ASSERT_EQ(saved.end, RunEnd::OutOfKeys);
        EXPECT_EQ(SlotInFile(LineChar), s.line);
        EXPECT_EQ(SlotInFile(LeftFiller), s.left);
        EXPECT_EQ(SlotInFile(RightFiller), s.right);
    }
}

TEST_F(Printing, LeavingTheStyleChoiceStoresNothing) {
    // Esc leaves without storing here, though one screen earlier, at the explanation, it goes
    // forward to this choice.
    const KeyPress keys[] = {kEsc, kF1, kF10};
    for (const KeyPress& key : keys) {
        SCOPED_TRACE(int(key.scan));
        // None of these three values belongs to any style, so a style stored by mistake would
        // show.
        WriteSettingsWith({{LineChar, "~"}, {LeftFiller, "["}, {RightFiller, "]"}});
        ProgramRun run;
        RunMainMenu(run, Keys("PGC") + key + kF1);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());
        EXPECT_TRUE(AtSetupMenu(AtMenuAgain(run.script)));
        EXPECT_EQ(SlotInFile(LineChar), "~");
        EXPECT_EQ(SlotInFile(LeftFiller), "[");
        EXPECT_EQ(SlotInFile(RightFiller), "]");
    }
    // Starts from the file the last pass of the loop left, hence the "~" expected below. G, x and
    // 1 are refused at the style choice.
    ProgramRun refused;
    RunMainMenu(refused, Keys("PGCGx1"));
    EXPECT_EQ(Beeps(refused), 3u);
    EXPECT_EQ(refused.app.Settings[LineChar], "~");
}

// ---- Paper and starting line ----

TEST_F(Printing, BlankPaperReturnsToTheMainMenu) {
    const char* const keys[] = {"PPA", "ppa"};
    for (const char* k : keys) {
        SCOPED_TRACE(k);
        // Both slots start different from what blank paper stores, so FALSE to TRUE and 9 to 0 are
        // visible changes.
        WriteSettingsWith({{UseLetterhead, "FALSE"}, {StartLine, "9"}});
        ProgramRun run;
        // No F1 follows: choosing blank paper goes past the set-up menu and saves by itself.
        RunMainMenu(run, Keys(k));
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(ShowsMainMenu(run.app.Con));
        EXPECT_EQ(SlotInFile(UseLetterhead), "TRUE");
        EXPECT_EQ(SlotInFile(StartLine), "0");
    }
}

TEST_F(Printing, LeavingThePaperChoiceChangesNothing) {
    const KeyPress keys[] = {kEsc, kF1, kF10};
    for (const KeyPress& key : keys) {
        SCOPED_TRACE(int(key.scan));
        WriteSettingsWith({{UseLetterhead, "FALSE"}, {StartLine, "9"}});
        ProgramRun run;
        RunMainMenu(run, Keys("PP") + key + kF1);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        // One frame for each key taken: main menu, set-up menu, paper choice, set-up menu again.
        // An extra or missing screen changes the count.
        ASSERT_EQ(run.script.frames.size(), 4u);
        EXPECT_TRUE(AtSetupMenu(AtMenuAgain(run.script)));
        EXPECT_EQ(SlotInFile(UseLetterhead), "FALSE");
        EXPECT_EQ(SlotInFile(StartLine), "9");
    }
}

TEST_F(Printing, StationeryStoresTheStartingLineAsTyped) {
    struct Case {
        const char* name;
        KeyList entry;
        const char* stored;
    };
    // The text is kept, not the number: 07 stays "07", and an empty entry replaces the old 9 with
    // an empty slot. F1, F10, Esc and Up end the entry and store it just as Enter does, so "5 F1"
    // needs a second F1 to leave the set-up menu.
    const Case cases[] = {
        {"empty", KeyList{kEnter}, ""},    {"15", Keys("15") + kEnter, "15"}, {"0", Keys("0") + kEnter, "0"},
        {"00", Keys("00") + kEnter, "00"}, {"07", Keys("07") + kEnter, "07"}, {"5 F1", Keys("5") + kF1, "5"},
        {"5 F10", Keys("5") + kF10, "5"},  {"5 Esc", Keys("5") + kEsc, "5"},  {"5 Up", Keys("5") + Ext(Key::Up), "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWith({{StartLine, "9"}});
        ProgramRun run;
        RunMainMenu(run, Keys("PPb") + c.entry + kF1);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());
        // The set-up menu comes next; its F1 leads to the main menu's save.
        ASSERT_EQ(run.script.frames.size(), 4 + c.entry.size());
        EXPECT_TRUE(AtSetupMenu(AtMenuAgain(run.script)));
        EXPECT_TRUE(ShowsMainMenu(run.app.Con));
        EXPECT_EQ(SlotInFile(UseLetterhead), "FALSE");
        EXPECT_EQ(SlotInFile(StartLine), c.stored);
        EXPECT_EQ(Beeps(run), 0u);
    }
}

TEST_F(Printing, StartingLineOver15IsRefused) {
    ProgramRun run;
    // 16 and 99 are over the limit and bring the entry back; 3 is accepted and the last F1 leads
    // to the save.
    RunMainMenu(run, Keys("PPB16") + kEnter + Keys("99") + kEnter + Keys("3") + kEnter + kF1);
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    // Comparing the whole list proves two beeps and no other tone. The extra parentheses keep the
    // commas in the template arguments from splitting the macro's arguments.
    EXPECT_EQ(run.script.tones, (std::vector<std::pair<int, int>>{kBeep, kBeep}));
    EXPECT_EQ(SlotInFile(StartLine), "3");
    EXPECT_EQ(SlotInFile(UseLetterhead), "FALSE");

    // The entry as first shown, and again after the refused 16: the prompts,
    // the echoed B, and an empty white field right of the prompt.
    for (const int attempt : {0, 1}) {
        SCOPED_TRACE(attempt);
        // The cursor waits at column 57 when the field is empty, so the second such wait is the
        // entry shown afresh after 16.
        const Frame& f = WaitedAt(run.script, 21, 57, attempt);
        EXPECT_EQ(TextAt(f, 18, 1, 1), "B") << Dump(f);
        EXPECT_EQ(ColourAt(f, 18, 1), 'w');
        EXPECT_EQ(TextAt(f, 20, 15, 52), "BEGIN PRINTING HOW MANY LINES DOWN FROM TOP OF PAGE?");
        EXPECT_EQ(ColourAt(f, 20, 15), 'y');
        // The prompt starts at column 26 and its two dashes are characters 32 and 33, which puts
        // the field at columns 57 and 58, the ones checked for white below.
        EXPECT_EQ(TextAt(f, 21, 26, 33), "Make Your Selection (0 to 15): --");
        EXPECT_EQ(ColourAt(f, 21, 26), 'y');
        EXPECT_EQ(ColourAt(f, 21, 57), 'w');
        EXPECT_EQ(ColourAt(f, 21, 58), 'w');
        EXPECT_EQ(f.row, 21);
        EXPECT_EQ(f.col, 57);
        EXPECT_EQ(TextAt(f, 6, 9, 8), "TAVO.EXE");  // the explanation stays
    }
}

// ---- Window envelopes or labels ----

TEST_F(Printing, LabelsOrLeavingTheEnvelopeChoice) {
    struct Case {
        const char* name;
        KeyPress key;
        const char* stored;
    };
    // Labels put the address at tab 1; the three leaving keys keep the 30 written beforehand.
    const Case cases[] = {
        {"B", KeyPress{'B', 0}, "1"}, {"b", KeyPress{'b', 0}, "1"}, {"Esc", kEsc, "30"}, {"F1", kF1, "30"},
        {"F10", kF10, "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWith({{AddressTab, "30"}});
        ProgramRun run;
        RunMainMenu(run, Keys("PE") + c.key + kF1);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());
        ASSERT_EQ(run.script.frames.size(), 4u);
        EXPECT_TRUE(AtSetupMenu(AtMenuAgain(run.script)));
        EXPECT_EQ(SlotInFile(AddressTab), c.stored);
    }
}

TEST_F(Printing, WindowEnvelopesStoreTheTabPositionAsTyped) {
    struct Case {
        const char* name;
        KeyList entry;
        const char* stored;
    };
    // An empty entry becomes "1" here, unlike the starting line, where it is stored empty. Leading
    // zeros are kept as typed.
    const Case cases[] = {
        {"empty", KeyList{kEnter}, "1"},     {"45", Keys("45") + kEnter, "45"},   {"1", Keys("1") + kEnter, "1"},
        {"01", Keys("01") + kEnter, "01"},   {"07", Keys("07") + kEnter, "07"},   {"12 F1", Keys("12") + kF1, "12"},
        {"12 F10", Keys("12") + kF10, "12"}, {"12 Esc", Keys("12") + kEsc, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWith({{AddressTab, "30"}});
        ProgramRun run;
        // No F1 is added after the entry, because an accepted tab position returns to the main
        // menu without stopping at the set-up menu.
        RunMainMenu(run, Keys("Pea") + c.entry);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());
        EXPECT_TRUE(ShowsMainMenu(run.app.Con)) << Dump(run.app.Con);  // straight back, saved
        EXPECT_EQ(SlotInFile(AddressTab), c.stored);
        EXPECT_EQ(Beeps(run), 0u);
    }
}

TEST_F(Printing, TabPositionZeroOrOver45IsRefused) {
    ProgramRun run;
    // 0 and 00 fall below the range, 46 and 99 above it, giving four beeps before 20 is accepted.
    // Refusing 00 shows that the value counts, not the spelling.
    RunMainMenu(run, Keys("PEA0") + kEnter + Keys("00") + kEnter + Keys("46") + kEnter + Keys("99") + kEnter +
                         Keys("20") + kEnter);
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_EQ(run.script.tones, (std::vector<std::pair<int, int>>(4, kBeep)));
    EXPECT_TRUE(ShowsMainMenu(run.app.Con));
    EXPECT_EQ(SlotInFile(AddressTab), "20");

    // First shown, and again after the refused 0.
    for (const int attempt : {0, 1}) {
        SCOPED_TRACE(attempt);
        // The field begins 44 characters into a prompt that starts at column 19, hence column 63.
        const Frame& f = WaitedAt(run.script, 21, 63, attempt);
        EXPECT_EQ(TextAt(f, 20, 1, 1), "A") << Dump(f);
        EXPECT_EQ(TextAt(f, 21, 19, 46), "Enter TAB Position For Address - (1 to 45): --");
        EXPECT_EQ(ColourAt(f, 21, 19), 'w');
        EXPECT_EQ(ColourAt(f, 21, 63), 'w');
        EXPECT_EQ(f.row, 21);
        EXPECT_EQ(f.col, 63);
    }
}

}  // namespace
}  // namespace tavo::test
