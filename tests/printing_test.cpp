#include "printing/printing.h"

#include <map>

#include "harness.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

const std::pair<int, int> kBeep{100, 1};
const std::string kMainTitle = "C O N F I G U R E    T A V O";
const std::string kMenuTitle = "SET UP FOR VARIED TYPES OF PRINTING";

bool AtMainMenu(const Console& con) { return TextAt(con, 2, 27, 28) == kMainTitle; }
bool AtSetupMenu(const Console& con) { return TextAt(con, 8, 24, 35) == kMenuTitle; }
bool AtSetupMenu(const Frame& frame) { return TextAt(frame, 8, 24, 35) == kMenuTitle; }

class Printing : public InTempDir {
  protected:
    static std::size_t Beeps(const ProgramRun& run) {
        std::size_t n = 0;
        for (const auto& t : run.script.tones) n += t == kBeep ? 1 : 0;
        return n;
    }
};

// ---- The menu ----

TEST_F(Printing, MenuScreen) {
    ProgramRun run;
    RunMainMenu(run, Keys("p"));
    ASSERT_EQ(run.end, RunEnd::OutOfKeys);
    const Console& con = run.app.Con;
    EXPECT_EQ(con.Border, 9);
    EXPECT_EQ(AttrAt(con, 1, 1), 0x1F) << Dump(con);
    EXPECT_EQ(TextAt(con, 6, 7, 67), "\xC9" + std::string(65, '\xCD') + "\xBB");
    EXPECT_EQ(TextAt(con, 18, 7, 1), "\xC8");
    EXPECT_EQ(TextAt(con, 18, 73, 1), "\xBC");
    EXPECT_EQ(AttrAt(con, 6, 7), 0x0F);
    EXPECT_EQ(TextAt(con, 8, 24, 35), kMenuTitle);
    EXPECT_EQ(AttrAt(con, 8, 24), 0x0F);
    const char* const lines[5] = {
        "FOOTER    - Your Closing Remarks For BOTTOM Of INVOICES      ",
        "GRAPHICS  - Print Headings With Graphic Or Text Characters   ",
        "HEADER    - Your Address Data For The TOP Of Assorted Forms  ",
        "PAPER     - Use Plain 'Blank' Paper Or Pre-Printed Stationery",
        "ENVELOPE  - Use Window Envelopes For Invoices & Statements   ",
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TextAt(con, 10 + i, 10, 61), lines[i]);
        EXPECT_EQ(AttrAt(con, 10 + i, 10), 0x0E);
    }
    EXPECT_EQ(TextAt(con, 16, 16, 50), "Enter 1st Letter Of Your Selection - (F/G/H/P/E): ");
    EXPECT_EQ(AttrAt(con, 16, 16), 0x0F);
    EXPECT_EQ(TextAt(con, 24, 1, 3), "___");
    EXPECT_EQ(TextAt(con, 25, 62, 19), "F10 = Exit Program ");
}

TEST_F(Printing, F1AndF10LeaveTheMenuWithTheirKey) {
    struct Case {
        KeyPress key;
        std::string choice;
    };
    const Case cases[] = {{kF1, KeyF1}, {kF10, KeyF10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.scan);
        ProgramRun direct;
        RunWith(direct, KeyList{c.key}, [](App& app) { PrintingSetupMenu(app); });
        EXPECT_EQ(direct.end, RunEnd::Returned);
        EXPECT_EQ(direct.app.Con.ChoiceKey, c.choice);

        ProgramRun run;
        RunMainMenu(run, Keys("P") + c.key);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);  // F10 here does not end the program
        EXPECT_TRUE(run.script.started.empty());
        EXPECT_TRUE(AtMainMenu(run.app.Con));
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
        EXPECT_EQ(TextAt(run.app.Con, c.row, c.col, static_cast<int>(c.title.size())), c.title) << Dump(run.app.Con);
    }
}

TEST_F(Printing, OtherKeysAreRefusedAtTheMenu) {
    ProgramRun run;
    RunMainMenu(run, Keys("PXq") + Ext(ScanDown));
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_EQ(Beeps(run), 3u);
    EXPECT_TRUE(AtSetupMenu(run.app.Con));
    EXPECT_TRUE(run.script.started.empty());
}

// ---- Graphic or text characters ----

TEST_F(Printing, GraphicsExplanation) {
    ProgramRun run;
    RunMainMenu(run, Keys("PG"));
    ASSERT_EQ(run.end, RunEnd::OutOfKeys);
    const Console& con = run.app.Con;
    EXPECT_EQ(TextAt(con, 2, 3, 1), "\xC9");
    EXPECT_EQ(TextAt(con, 2, 77, 1), "\xBB");
    EXPECT_EQ(TextAt(con, 17, 77, 1), "\xBC");
    EXPECT_EQ(TextAt(con, 3, 16, 51), "SET UP 'TAVO.EXE' TO USE GRAPHIC OR TEXT CHARACTERS");
    EXPECT_EQ(AttrAt(con, 3, 16), 0x0F);
    const Line lines[] = {
        {5, " This routine configures 'TAVO.EXE' for printouts with Extended "},
        {6, " Graphic characters or with Non-Graphic (Text) characters.      "},
        {8, " WARNING: Some Printers/Computers are NOT capable of printing   "},
        {9, " Graphic Characters. If you choose one of the Graphic Character "},
        {10, " selections, and afterwards 'TAVO' won't run or print properly, "},
        {11, " then come back to here and choose a 'TEXT' selection.          "},
        {13, " TAVO's  default setting is to  print using 'TEXT' Characters.  "},
        {14, " To reset 'TAVO' to ALL original defaults, simply erase the file"},
        {15, " called 'TAVO.CNF' which this program either creates or modifys."},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.row);
        EXPECT_EQ(TextAt(con, l.row, 9, 64), l.text);
        EXPECT_EQ(AttrAt(con, l.row, 9), 0x0E);
    }
    EXPECT_EQ(TextAt(con, 19, 17, 1), "\xC9");
    EXPECT_EQ(AttrAt(con, 19, 17), 0x4F);
    EXPECT_EQ(TextAt(con, 20, 28, 25), " CONTINUE OR QUIT (C/Q): ");
    EXPECT_EQ(AttrAt(con, 20, 28), 0x0F);
}

TEST_F(Printing, GraphicsExplanationKeys) {
    struct Case {
        const char* name;
        KeyList keys;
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
        EXPECT_EQ(AtSetupMenu(run.app.Con), !c.toChoice);
        EXPECT_EQ(run.app.Settings[LineChar], "-");
    }
}

TEST_F(Printing, GraphicsChoiceScreen) {
    ProgramRun run;
    RunMainMenu(run, Keys("PGC"));
    ASSERT_EQ(run.end, RunEnd::OutOfKeys);
    const Console& con = run.app.Con;
    EXPECT_EQ(TextAt(con, 2, 10, 1), "\xC9");
    EXPECT_EQ(TextAt(con, 7, 69, 1), "\xBC");
    EXPECT_EQ(TextAt(con, 3, 20, 43), "PRINT USING GRAPHIC CHARACTERS - A, B, or C");
    EXPECT_EQ(TextAt(con, 4, 20, 43), "PRINT USING 'TEXT'  CHARACTERS - D, E, or F");
    EXPECT_EQ(AttrAt(con, 3, 20), 0x0E);
    EXPECT_EQ(TextAt(con, 6, 24, 35), "MAKE YOUR SELECTION (A/B/C/D/E/F): ");
    EXPECT_EQ(AttrAt(con, 6, 24), 0x0F);
    // The sample box: black on light grey, columns 1 to 79; column 80 stays blue.
    EXPECT_EQ(TextAt(con, 9, 1, 1), "\xC9");
    EXPECT_EQ(TextAt(con, 23, 79, 1), "\xBC");
    EXPECT_EQ(AttrAt(con, 9, 1), 0x70);
    EXPECT_EQ(AttrAt(con, 15, 40), 0x70);
    EXPECT_EQ(AttrAt(con, 15, 80), 0x1F);
    EXPECT_EQ(TextAt(con, 10, 14, 55), "    GRAPHICS" + std::string(32, ' ') + "NORMAL TEXT");

    const std::string gap(10, ' ');
    const std::string pad(4, ' ');
    const std::string graphicLine = pad + std::string(28, '\xC4');
    const std::string textDash = pad + std::string(28, '-');
    struct Row {
        int row;
        std::string text;
    };
    const Row rows[] = {
        {12, graphicLine + gap + pad + std::string(28, '=')},
        {13, "A - " + std::string(28, '\xB1') + gap + "D - " + std::string(14, '\\') + std::string(14, '/')},
        {14, graphicLine + gap + pad + std::string(28, '=')},
        {16, graphicLine + gap + textDash},
        {17, "B - " + std::string(28, '\xDB') + gap + "E - " + std::string(14, '<') + std::string(14, '>')},
        {18, graphicLine + gap + textDash},
        {20, graphicLine + gap + textDash},
        {21, "C - " + std::string(28, '\xF0') + gap + "F - " + std::string(28, '|')},
        {22, graphicLine + gap + textDash},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        ASSERT_EQ(r.text.size(), 74u);
        EXPECT_EQ(TextAt(con, r.row, 4, 74), r.text);
        EXPECT_EQ(AttrAt(con, r.row, 4), 0x70);
        EXPECT_EQ(AttrAt(con, r.row, 77), 0x70);
    }
}

TEST_F(Printing, EachStyleSetsTheThreeCharacters) {
    struct Style {
        char key;
        std::string line, left, right;
    };
    const Style styles[] = {
        {'A', "\xC4", "\xB1", "\xB1"}, {'b', "\xC4", "\xDB", "\xDB"}, {'C', "\xC4", "\xF0", "\xF0"},
        {'d', "=", "\\", "/"},         {'E', "-", "<", ">"},          {'F', "-", "|", "|"},
    };
    for (const Style& s : styles) {
        SCOPED_TRACE(s.key);
        // Whatever the slots held before, all three are replaced.
        WriteSettingsWith({{LineChar, "xx"}, {LeftFiller, ""}, {RightFiller, "long text"}});
        ProgramRun run;
        RunMainMenu(run, Keys("PGC") + KeyPress{static_cast<std::uint8_t>(s.key), 0});
        ASSERT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(AtSetupMenu(run.app.Con));  // back to the menu, not the main menu
        EXPECT_EQ(run.app.Settings[LineChar], s.line);
        EXPECT_EQ(run.app.Settings[LeftFiller], s.left);
        EXPECT_EQ(run.app.Settings[RightFiller], s.right);

        ProgramRun saved;
        RunMainMenu(saved, Keys("PGC") + KeyPress{static_cast<std::uint8_t>(s.key), 0} + kF1);
        ASSERT_EQ(saved.end, RunEnd::OutOfKeys);
        EXPECT_EQ(SlotInFile(LineChar), s.line);
        EXPECT_EQ(SlotInFile(LeftFiller), s.left);
        EXPECT_EQ(SlotInFile(RightFiller), s.right);
    }
}

TEST_F(Printing, LeavingTheStyleChoiceStoresNothing) {
    const KeyPress keys[] = {kEsc, kF1, kF10};
    for (const KeyPress& key : keys) {
        SCOPED_TRACE(int(key.scan));
        WriteSettingsWith({{LineChar, "~"}, {LeftFiller, "["}, {RightFiller, "]"}});
        ProgramRun run;
        RunMainMenu(run, Keys("PGC") + key + kF1);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());
        ASSERT_GE(run.script.frames.size(), 5u);
        EXPECT_TRUE(AtSetupMenu(run.script.frames[4]));
        EXPECT_EQ(SlotInFile(LineChar), "~");
        EXPECT_EQ(SlotInFile(LeftFiller), "[");
        EXPECT_EQ(SlotInFile(RightFiller), "]");
    }
    ProgramRun refused;
    RunMainMenu(refused, Keys("PGCGx1"));
    EXPECT_EQ(Beeps(refused), 3u);
    EXPECT_EQ(refused.app.Settings[LineChar], "~");
}

// ---- Paper and starting line ----

TEST_F(Printing, PaperScreen) {
    ProgramRun run;
    RunMainMenu(run, Keys("PP"));
    ASSERT_EQ(run.end, RunEnd::OutOfKeys);
    const Console& con = run.app.Con;
    EXPECT_EQ(TextAt(con, 2, 5, 1), "\xC9");
    EXPECT_EQ(TextAt(con, 23, 74, 1), "\xBC");
    EXPECT_EQ(TextAt(con, 4, 22, 37), "USE PLAIN PAPER OR PRINTED STATIONERY");
    EXPECT_EQ(AttrAt(con, 4, 22), 0x0F);
    const Line lines[] = {
        {6, "TAVO.EXE offers the ability to print  Invoices and Statements on"},
        {7, "ordinary  8.5 x 11  continous form computer paper, upon which it"},
        {8, "creates a kind of Letterhead containing your return address.    "},
        {10, "But it also has the ability to skip printing the Letterhead and "},
        {11, "allow the use of Pre-Printed User's Stationery for the printing "},
        {12, "of Invoices and Statements (providing the Pre-Printed Letterhead"},
        {13, "is completely contained within the top 15 lines of a page).     "},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.row);
        EXPECT_EQ(TextAt(con, l.row, 9, 64), l.text);
        EXPECT_EQ(AttrAt(con, l.row, 9), 0x0E);
    }
    EXPECT_EQ(TextAt(con, 15, 13, 56), "A - Use Blank Unprinted Paper for Invoices & Statements ");
    EXPECT_EQ(TextAt(con, 16, 13, 56), "B - Use Pre-Printed Stationery for Invoices & Statements");
    EXPECT_EQ(AttrAt(con, 15, 13), 0x0F);
    EXPECT_EQ(TextAt(con, 18, 26, 29), "MAKE YOUR SELECTION - (A/B): ");
    EXPECT_EQ(AttrAt(con, 18, 26), 0x0E);
}

TEST_F(Printing, BlankPaperReturnsToTheMainMenu) {
    const char* const keys[] = {"PPA", "ppa"};
    for (const char* k : keys) {
        SCOPED_TRACE(k);
        WriteSettingsWith({{UseLetterhead, "FALSE"}, {StartLine, "9"}});
        ProgramRun run;
        RunMainMenu(run, Keys(k));
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(AtMainMenu(run.app.Con));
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
        ASSERT_EQ(run.script.frames.size(), 4u);
        EXPECT_TRUE(AtSetupMenu(run.script.frames[3]));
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
    const Case cases[] = {
        {"empty", KeyList{kEnter}, ""},    {"15", Keys("15") + kEnter, "15"}, {"0", Keys("0") + kEnter, "0"},
        {"00", Keys("00") + kEnter, "00"}, {"07", Keys("07") + kEnter, "07"}, {"5 F1", Keys("5") + kF1, "5"},
        {"5 F10", Keys("5") + kF10, "5"},  {"5 Esc", Keys("5") + kEsc, "5"},  {"5 Up", Keys("5") + Ext(ScanUp), "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWith({{StartLine, "9"}});
        ProgramRun run;
        RunMainMenu(run, Keys("PPb") + c.entry + kF1);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());
        // The set-up menu comes next; its F1 leads to the main menu's save.
        const std::size_t atMenu = 3 + c.entry.size();
        ASSERT_GT(run.script.frames.size(), atMenu);
        EXPECT_TRUE(AtSetupMenu(run.script.frames[atMenu])) << Dump(run.script.frames[atMenu]);
        EXPECT_TRUE(AtMainMenu(run.app.Con));
        EXPECT_EQ(SlotInFile(UseLetterhead), "FALSE");
        EXPECT_EQ(SlotInFile(StartLine), c.stored);
        EXPECT_EQ(Beeps(run), 0u);
    }
}

TEST_F(Printing, StartingLineOver15IsRefused) {
    ProgramRun run;
    RunMainMenu(run, Keys("PPB16") + kEnter + Keys("99") + kEnter + Keys("3") + kEnter + kF1);
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_EQ(run.script.tones, (std::vector<std::pair<int, int>>{kBeep, kBeep}));
    EXPECT_EQ(SlotInFile(StartLine), "3");
    EXPECT_EQ(SlotInFile(UseLetterhead), "FALSE");

    // The entry as first shown, and again after the refused 16: the prompts,
    // the echoed B, and an empty white field right of the prompt.
    for (const std::size_t at : {3u, 6u}) {
        SCOPED_TRACE(at);
        const Frame& f = run.script.frames[at];
        EXPECT_EQ(TextAt(f, 18, 1, 1), "B") << Dump(f);
        EXPECT_EQ(AttrAt(f, 18, 1), 0x0F);
        EXPECT_EQ(TextAt(f, 20, 15, 52), "BEGIN PRINTING HOW MANY LINES DOWN FROM TOP OF PAGE?");
        EXPECT_EQ(AttrAt(f, 20, 15), 0x0E);
        EXPECT_EQ(TextAt(f, 21, 26, 33), "Make Your Selection (0 to 15): --");
        EXPECT_EQ(AttrAt(f, 21, 26), 0x0E);
        EXPECT_EQ(AttrAt(f, 21, 57), 0x0F);
        EXPECT_EQ(AttrAt(f, 21, 58), 0x0F);
        EXPECT_EQ(f.row, 21);
        EXPECT_EQ(f.col, 57);
        EXPECT_EQ(TextAt(f, 6, 9, 8), "TAVO.EXE");  // the explanation stays
    }
}

// ---- Window envelopes or labels ----

TEST_F(Printing, EnvelopeScreen) {
    ProgramRun run;
    RunMainMenu(run, Keys("PE"));
    ASSERT_EQ(run.end, RunEnd::OutOfKeys);
    const Console& con = run.app.Con;
    EXPECT_EQ(TextAt(con, 2, 5, 1), "\xC9");
    EXPECT_EQ(TextAt(con, 23, 75, 1), "\xBC");
    EXPECT_EQ(TextAt(con, 4, 22, 38), "USE WINDOW ENVELOPES OR MAILING LABELS");
    EXPECT_EQ(AttrAt(con, 4, 22), 0x0F);
    const Line lines[] = {
        {6, "TAVO offers the ability to use Mailing Labels or Window Envelopes"},
        {7, "for mailing out your Invoices, Customer Statements, and Reports. "},
        {9, "With Window Envelopes, the Customer's Address  must be positioned"},
        {10, "on the TAVO form  in such a manner that  (when the form is folded"},
        {11, "properly) the address will show through the envelope's window.   "},
        {13, "This routine allows you to set the Left/Right, or TAB position of"},
        {14, "where the Address will be printed on the various forms. This will"},
        {15, "allow TAVO to be used with many different styles of Envelopes.   "},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.row);
        EXPECT_EQ(TextAt(con, l.row, 8, 65), l.text);
        EXPECT_EQ(AttrAt(con, l.row, 8), 0x0E);
    }
    EXPECT_EQ(TextAt(con, 17, 20, 42), "A - Use Window Envelopes For Mailing Forms");
    EXPECT_EQ(TextAt(con, 18, 20, 42), "B - Use Mailing Labels For Mailing Forms  ");
    EXPECT_EQ(AttrAt(con, 17, 20), 0x0F);
    EXPECT_EQ(TextAt(con, 20, 26, 29), "MAKE YOUR SELECTION - (A/B): ");
    EXPECT_EQ(AttrAt(con, 20, 26), 0x0F);
}

TEST_F(Printing, LabelsOrLeavingTheEnvelopeChoice) {
    struct Case {
        const char* name;
        KeyPress key;
        const char* stored;
    };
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
        EXPECT_TRUE(AtSetupMenu(run.script.frames[3]));
        EXPECT_EQ(SlotInFile(AddressTab), c.stored);
    }
}

TEST_F(Printing, WindowEnvelopesStoreTheTabPositionAsTyped) {
    struct Case {
        const char* name;
        KeyList entry;
        const char* stored;
    };
    const Case cases[] = {
        {"empty", KeyList{kEnter}, "1"},     {"45", Keys("45") + kEnter, "45"},   {"1", Keys("1") + kEnter, "1"},
        {"01", Keys("01") + kEnter, "01"},   {"07", Keys("07") + kEnter, "07"},   {"12 F1", Keys("12") + kF1, "12"},
        {"12 F10", Keys("12") + kF10, "12"}, {"12 Esc", Keys("12") + kEsc, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWith({{AddressTab, "30"}});
        ProgramRun run;
        RunMainMenu(run, Keys("Pea") + c.entry);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());
        EXPECT_TRUE(AtMainMenu(run.app.Con)) << Dump(run.app.Con);  // straight back, saved
        EXPECT_EQ(SlotInFile(AddressTab), c.stored);
        EXPECT_EQ(Beeps(run), 0u);
    }
}

TEST_F(Printing, TabPositionZeroOrOver45IsRefused) {
    ProgramRun run;
    RunMainMenu(run, Keys("PEA0") + kEnter + Keys("00") + kEnter + Keys("46") + kEnter + Keys("99") + kEnter +
                         Keys("20") + kEnter);
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_EQ(run.script.tones, (std::vector<std::pair<int, int>>(4, kBeep)));
    EXPECT_TRUE(AtMainMenu(run.app.Con));
    EXPECT_EQ(SlotInFile(AddressTab), "20");

    // First shown, and again after the refused 0.
    for (const std::size_t at : {3u, 5u}) {
        SCOPED_TRACE(at);
        const Frame& f = run.script.frames[at];
        EXPECT_EQ(TextAt(f, 20, 1, 1), "A") << Dump(f);
        EXPECT_EQ(TextAt(f, 21, 19, 46), "Enter TAB Position For Address - (1 to 45): --");
        EXPECT_EQ(AttrAt(f, 21, 19), 0x0F);
        EXPECT_EQ(AttrAt(f, 21, 63), 0x0F);
        EXPECT_EQ(f.row, 21);
        EXPECT_EQ(f.col, 63);
    }
}

}  // namespace
}  // namespace tavo::test
