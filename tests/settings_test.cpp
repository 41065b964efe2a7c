/*
 * Pins how a settings table goes to and from the text file TAVO.CNF, and how the numeric and file
 * helpers beside it answer. The file is a version line followed by one line per slot, and the
 * tests mostly lay its bytes by hand, load them into a table, change slots, save, and compare the
 * bytes or a fresh parse. What the load saw matters to the later save, because a slot this run
 * left alone takes whatever the file holds by then. Loads report an outcome and a status
 * separately, and a load that cannot use the file still leaves defaults in the table.
 */
#include "settings/settings.h"

#include <sys/stat.h>

#include <filesystem>

#include "files/probes.h"
#include "harness.h"
#include "settings/numeric.h"

namespace tavo::test {
namespace {

// The line after the version tag is slot 1, so a slot's number is its line's distance from the
// tag: "LABOR CHRGS" is slot 11, ".05" slot 18, the company line slot 22, the terms line slot 28
// and the last line slot 33. Tests find a line here by its text and overwrite it, so changing a
// text also means changing the searches and lengths that rely on it.
const char* const kDefaultFile =
    "TAVO ORIGINAL 5.8\r\n"
    "Sale Cat #1\r\nSale Cat #2\r\nSale Cat #3\r\nSale Cat #4\r\nSale Cat #5\r\n"
    "Sale Cat #6\r\nSale Cat #7\r\nSale Cat #8\r\nSale Cat #9\r\nSale Cat 10\r\n"
    "LABOR CHRGS\r\n0\r\nTRUE\r\n-\r\n|\r\n|\r\n1\r\n.05\r\nTRUE\r\n0\r\n1\r\n"
    "YOUR COMPANY'S NAME & ADDRESS GOES HERE\r\n"
    "To Insert Your Own Data In\r\nThese Six Lines Of Text,\r\nHit RECONFIGURE From The Main Menu.\r\n"
    "Then Hit 'P' (for PRINTED OUTPUT) On\r\nThe Configure Program's Main Menu.\r\n"
    "TERMS: NET CASH - 30 DAYS\r\n"
    "To Insert Your Own Data In\r\nThese Six Lines Of Text,\r\nHit RECONFIGURE From The Main Menu.\r\n"
    "Then Hit 'P' (for PRINTED OUTPUT) On\r\nThe Configure Program's Main Menu.\r\n";

TEST(Defaults, SaveOfDefaultsIsTheDocumentedFile) {
    SettingsTable t;
    ApplyDefaults(t);
    std::string bytes;
    FormatSettings(t, kVersionTag, bytes);
    EXPECT_EQ(bytes, kDefaultFile);
    EXPECT_EQ(t[10], "Sale Cat 10");
    // Slots 23 to 27 and 29 to 33 carry the same five lines, six slots apart; only their first
    // lines, 22 and 28, differ. A shift of one slot anywhere before them would break these
    // comparisons.
    EXPECT_EQ(t[23], t[29]);
    EXPECT_EQ(t[27], t[33]);
    EXPECT_NE(t[22], t[28]);
}

// LoadSettings and SaveSettings take no path, so the tests place TAVO.CNF in the current
// directory. The table lives across Load and Save within one test, which lets a save follow from
// what was loaded and then edited.
class SettingsFile : public InTempDir {
  protected:
    SettingsTable table;
    std::int16_t status = 0;
    LoadOutcome outcome = static_cast<LoadOutcome>(-1);  // not yet written
    void Load() {
        const LoadResult loaded = LoadSettings(table, kVersionTag);
        status = loaded.ProbeStatus;
        outcome = loaded.Outcome;
    }
    // Pass false where the save must be refused; the check is made here, so callers only look at
    // the file afterwards.
    void Save(bool expectSaved = true) {
        bool saved = false;
        saved = SaveSettings(table, kVersionTag).Saved;
        EXPECT_EQ(saved, expectSaved);
    }
};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
    Load();
    EXPECT_EQ(outcome, LoadedDefaults);
    EXPECT_EQ(table[1], "Sale Cat #1");
    // An absent file is an ordinary first start, so the probe status stays 0 although defaults
    // were used.
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
}

TEST_F(SettingsFile, SaveWritesVersionLineAndSlotsUnchanged) {
    ApplyDefaults(table);
    table[1] = "  Padded   ";
    table[22] = "";
    Save();
    const std::string bytes = ReadFile("TAVO.CNF");
    // The tag is 17 characters, so with CR LF the first line takes 19 bytes and slot 1 starts at
    // offset 19. Its 11 characters and line end make the 13 compared next: saving does not trim.
    EXPECT_EQ(bytes.substr(0, 19), "TAVO ORIGINAL 5.8\r\n");
    EXPECT_EQ(bytes.substr(19, 13), "  Padded   \r\n");
    EXPECT_NE(bytes.find("\r\n\r\nTo Insert"), std::string::npos);  // the empty slot is an empty line
    // Nothing but the file is left beside it.
    const auto names = std::filesystem::directory_iterator(".");
    EXPECT_EQ(std::distance(std::filesystem::begin(names), std::filesystem::end(names)), 1);
}

TEST_F(SettingsFile, LoadTrimsOnlyOuterBlanks) {
    std::string bytes = kDefaultFile;
    bytes.replace(bytes.find("Sale Cat #1"), 11, "  A  B  ");
    // Only spaces count as blanks here: the trailing one goes, the leading tab stays.
    bytes.replace(bytes.find("Sale Cat #2"), 11, "\tTabbed ");
    WriteFile("TAVO.CNF", bytes);
    Load();
    EXPECT_EQ(outcome, LoadedFromFile);
    EXPECT_EQ(table[1], "A  B");
    EXPECT_EQ(table[2], "\tTabbed");
}

TEST_F(SettingsFile, AVersionLineAsOtherEditorsSaveItIsThisVersion) {
    // A byte-order mark before the tag, blanks after it, or both.
    const char* const firstLines[] = {"\xEF\xBB\xBFTAVO ORIGINAL 5.8", "TAVO ORIGINAL 5.8   ",
                                      "\xEF\xBB\xBFTAVO ORIGINAL 5.8 "};
    for (const char* first : firstLines) {
        SCOPED_TRACE(first);
        std::string bytes = kDefaultFile;
        // Replaces the tag alone; the CR LF behind it stays, so the added blanks sit before the
        // line end.
        bytes.replace(0, kVersionTag.size(), first);
        bytes.replace(bytes.find("Sale Cat #1"), 11, "Kept");
        WriteFile("TAVO.CNF", bytes);
        Load();
        EXPECT_EQ(outcome, LoadedFromFile);
        EXPECT_EQ(table[1], "Kept");
        // The next save writes the line as this version writes it.
        Save();
        std::string expected = kDefaultFile;
        expected.replace(expected.find("Sale Cat #1"), 11, "Kept");
        EXPECT_EQ(ReadFile("TAVO.CNF"), expected);
    }
}

TEST_F(SettingsFile, WrongVersionLinesAreDeletedAndDefaultsApplied) {
    const char* const firstLines[] = {"TAVO ORIGINAL 5.8 x", "\xEF\xBB\xBFTAVO ORIGINAL 5.7", "tavo original 5.8",
                                      "TAVO ORIGINAL 5.7", ""};
    for (const char* first : firstLines) {
        SCOPED_TRACE(first);
        std::string bytes = std::string(first) + "\r\nX\r\n";
        // The empty entry becomes a file of zero bytes, not one with an empty first line.
        WriteFile("TAVO.CNF", *first ? bytes : std::string());
        // Junk left in the slot shows that the load overwrites the table instead of filling only
        // empty slots.
        table[1] = "junk";
        Load();
        EXPECT_EQ(outcome, LoadedDefaults);
        EXPECT_EQ(table[1], "Sale Cat #1");
        EXPECT_FALSE(FileThere("TAVO.CNF"));
    }
}

TEST_F(SettingsFile, LineEndsOfEveryKindAndMissingLines) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string slot1, slot2, slot3;
    };
    // CR LF is one line end, but LF CR is two. In "mixed", LF ends "A", the CR after it ends an
    // empty line, and "B" lands in slot 3. A line that is present but empty gives an empty slot,
    // while a line that is not there gives the default, as "tag only" shows.
    const Case cases[] = {
        {"lf", "TAVO ORIGINAL 5.8\nA\nB\nC\n", "A", "B", "C"},
        {"lone cr", "TAVO ORIGINAL 5.8\rA\rB\rC", "A", "B", "C"},
        {"mixed", "TAVO ORIGINAL 5.8\r\nA\n\rB\r\nC", "A", "", "B"},
        {"empty lines", "TAVO ORIGINAL 5.8\n\n\nC\n", "", "", "C"},
        {"tag only", "TAVO ORIGINAL 5.8", "Sale Cat #1", "Sale Cat #2", "Sale Cat #3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("TAVO.CNF", c.bytes);
        Load();
        EXPECT_EQ(outcome, LoadedFromFile);
        EXPECT_EQ(table[1], c.slot1);
        EXPECT_EQ(table[2], c.slot2);
        EXPECT_EQ(table[3], c.slot3);
        EXPECT_EQ(table[33], "The Configure Program's Main Menu.");  // missing lines get defaults
    }
}

TEST_F(SettingsFile, ExtraLinesAreDroppedByTheNextSave) {
    std::string bytes = kDefaultFile;
    for (int i = 0; i < 6; ++i) bytes += "extra\r\n";
    WriteFile("TAVO.CNF", bytes);
    Load();
    Save();
    EXPECT_EQ(ReadFile("TAVO.CNF"), kDefaultFile);
}

// The file is read in pieces of 64 KiB: a line end, a CR LF pair or a run of
// blanks cut by a piece's end loads as the same bytes read at once.
TEST_F(SettingsFile, LinesCutByTheReadsPiecesLoadAsTheWholeBytes) {
    const std::size_t piece = 64 * 1024;
    for (const std::string end : {"\r\n", "\r", "\n"}) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE(testing::Message() << "line end " << end.size() << " bytes, shift " << shift);
            // Slot 1 ends "  " + end just before, at or after the piece's end;
            // slot 2 starts with blanks.
            const std::size_t head = kVersionTag.size() + 2;
            // With a head of 19 bytes, slot 1's text ends at offset 65534 + shift. For CR LF,
            // shift 0 puts the pair just before the cut at 65536, shift 1 splits it, shift 2
            // starts it right after, and shift 3 splits the two trailing blanks. With a one-byte
            // line end, shift 0 cuts slot 2's leading blanks instead.
            const std::string slot1 = std::string(piece - head - 4 + shift, 'x') + "  ";
            const std::string bytes = kVersionTag + "\r\n" + slot1 + end + "   y  " + end + "z" + end;
            WriteFile("TAVO.CNF", bytes);
            Load();
            ASSERT_EQ(outcome, LoadedFromFile);
            SettingsTable parsed;
            // Parsing the same bytes in one go gives the reference for all slots, including the
            // defaults filled in after slot 3.
            ASSERT_TRUE(ParseSettings(bytes, parsed, kVersionTag));
            EXPECT_EQ(table[1].size(), slot1.size() - 2);
            EXPECT_EQ(table[2], "y");
            EXPECT_EQ(table[3], "z");
            EXPECT_EQ(table[4], "Sale Cat #4");
            EXPECT_TRUE(table.Slots == parsed.Slots);
        }
    }
}

TEST_F(SettingsFile, LongValuesAreKeptWhole) {
    std::string bytes = kDefaultFile;
    const std::string longLine(100000, 'x');
    // 39 is the length of the whole company line, so slot 22 becomes exactly the long text. At
    // 100000 bytes it is longer than one 64 KiB piece.
    bytes.replace(bytes.find("YOUR COMPANY"), 39, longLine);
    WriteFile("TAVO.CNF", bytes);
    Load();
    EXPECT_EQ(table[22], longLine);
    Save();
    EXPECT_EQ(ReadFile("TAVO.CNF"), bytes);
}

// A save reads the file as it is now beside this run's table without a
// second copy of what both hold; whatever another run left in a slot this
// run did not change is what the save writes there, however the two texts
// part, and wherever the reads' pieces cut them.
TEST_F(SettingsFile, ASaveKeepsWhatAnotherRunLeftInTheSlotsItDidNotChange) {
    // 200000 bytes span more than three pieces of 64 KiB, so a difference may show up only in a
    // later piece than the first.
    const std::string mine(200000, 'x');
    struct Case {
        const char* name;
        std::string left;  // slot 1's line as the other run left it
        std::string kept;  // slot 1 after this run's save
    };
    // The kept texts are what a parse returns, so outer blanks are gone from them: "blanks after"
    // equals the original, while a "y" behind the blanks makes them inner text that must survive.
    // An emptied slot counts as a change by the other run, not as nothing to keep.
    const Case cases[] = {
        {"the same", mine, mine},
        {"longer", mine + "y", mine + "y"},
        {"shorter", mine.substr(1), mine.substr(1)},
        {"parts in the middle", mine.substr(0, 100000) + "y" + mine.substr(100001),
         mine.substr(0, 100000) + "y" + mine.substr(100001)},
        {"blanks after", mine + "   ", mine},
        {"blanks after, then more text", mine + "   y", mine + "   y"},
        {"blanks before", "  " + mine, mine},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = kDefaultFile;
        bytes.replace(bytes.find("Sale Cat #1"), 11, mine);
        WriteFile("TAVO.CNF", bytes);
        Load();
        ASSERT_EQ(table[1], mine);
        // Slot 2 is the only one this run changes, so it alone may override the file; slot 1 must
        // come from the other run.
        table[2] = "Mine";
        // Another run saves slot 1 meanwhile.
        std::string theirs = kDefaultFile;
        theirs.replace(theirs.find("Sale Cat #1"), 11, c.left);
        WriteFile("TAVO.CNF", theirs);
        Save();
        SettingsTable now;
        ASSERT_TRUE(ParseSettings(ReadFile("TAVO.CNF"), now, kVersionTag));
        // Compared as a bool so that a failure prints a size instead of 200000 characters.
        EXPECT_TRUE(now[1] == c.kept) << "slot 1 holds " << now[1].size() << " bytes";
        EXPECT_EQ(now[2], "Mine");
        EXPECT_EQ(now[3], "Sale Cat #3");
    }
}

TEST_F(SettingsFile, ReadOnlyFileIsNeitherReplacedNorDeleted) {
    WriteFile("TAVO.CNF", kDefaultFile);
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    Load();
    table[1] = "Changed";
    Save(false);
    EXPECT_EQ(ReadFile("TAVO.CNF"), kDefaultFile);

    // A stale read-only file: defaults once, no endless probe, file kept.
    ::chmod("TAVO.CNF", 0644);
    WriteFile("TAVO.CNF", "OTHER VERSION\r\n");
    ::chmod("TAVO.CNF", 0444);
    Load();
    EXPECT_EQ(outcome, LoadedDefaults);
    // The outdated file would be deleted, but its read-only mode refuses that; the refusal shows
    // up in the status while the outcome is still plain defaults.
    EXPECT_EQ(status, ErrAccessDenied);
    EXPECT_EQ(ReadFile("TAVO.CNF"), "OTHER VERSION\r\n");
}

TEST_F(SettingsFile, ADirectoryUnderTheNameIsUnreadableAndNeverReplaced) {
    ASSERT_TRUE(std::filesystem::create_directory("TAVO.CNF"));
    Load();
    // Something that is there but cannot be read has its own outcome, distinct from an absent or
    // outdated file, and the table still gets defaults.
    EXPECT_EQ(outcome, LoadedUnreadable);
    EXPECT_EQ(table[1], "Sale Cat #1");
    Save(false);
    EXPECT_TRUE(std::filesystem::is_directory("TAVO.CNF"));
}

TEST(NumericValueOf, Texts) {
    struct Case {
        const char* text;
        double value;
    };
    // Reading starts at the first character and stops at the first one that does not fit: an
    // optional sign, digits, and one decimal point. So "1.2.3" gives 1.2, "1e5" gives 1 because
    // exponents are not read, and a leading blank gives 0.
    const Case cases[] = {
        {"", 0},    {"0", 0},   {"07", 7},     {".065", 0.065}, {"6.5%", 6.5},     {"%", 0},   {"12a", 12},
        {"a12", 0}, {"-3", -3}, {"+4.5", 4.5}, {".", 0},        {"1.2.3", 1.2},    {"1e5", 1}, {"0x1F", 0},
        {"inf", 0}, {"nan", 0}, {" 5", 0},     {"999", 999},    {".9999", 0.9999}, {"1,5", 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
    }
    // 5000 nines exceed what a double can hold, yet the result must stay finite and large; the two
    // bounds together also rule out NaN.
    const double v = NumericValue(std::string(5000, '9'));
    EXPECT_GT(v, 45);
    EXPECT_TRUE(v < 1e300);
}

class Probes : public InTempDir {};

// FileExists answers -1 for a file and 0 otherwise, a directory included. DeleteFile answers 0 on
// success or an error code, which tells an absent file from an absent directory on the way to it.
TEST_F(Probes, FileExistsAndDeleteFile) {
    std::int16_t r = 99;
    r = FileExists("");
    EXPECT_EQ(r, 0);
    r = DeleteFile("");
    EXPECT_EQ(r, ErrFileNotFound);
    r = FileExists("NONE.RAN");
    EXPECT_EQ(r, 0);
    r = DeleteFile("NONE.RAN");
    EXPECT_EQ(r, ErrFileNotFound);
    r = DeleteFile("nodir/NONE.RAN");
    EXPECT_EQ(r, ErrPathNotFound);

    WriteFile("CUSTOMER.RAN", "data");
    r = FileExists("CUSTOMER.RAN");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(ReadFile("CUSTOMER.RAN"), "data");
    r = DeleteFile("CUSTOMER.RAN");
    EXPECT_EQ(r, 0);
    r = FileExists("CUSTOMER.RAN");
    EXPECT_EQ(r, 0);

    WriteFile("INVOICE.RAN", "data");
    ::chmod("INVOICE.RAN", 0444);
    r = DeleteFile("INVOICE.RAN");
    EXPECT_EQ(r, ErrAccessDenied);  // judged by the mode bits, even as root
    EXPECT_TRUE(FileThere("INVOICE.RAN"));

    std::filesystem::create_directory("SUB");
    r = FileExists("SUB");
    EXPECT_EQ(r, 0);
    r = DeleteFile("SUB");
    EXPECT_EQ(r, ErrAccessDenied);
}

TEST_F(Probes, NamesAreCutAt79CharactersAndAtNul) {
    const std::string name79(79, 'a');
    WriteFile(name79, "x");
    std::int16_t r = 0;
    // The 82 characters are cut to the first 79, which is the name of the file just written.
    r = FileExists(name79 + "bcd");
    EXPECT_EQ(r, -1);
    // The explicit length 13 keeps the NUL and "junk" in the string; without it the constructor
    // would stop at the NUL and the cut would go untested.
    r = FileExists(std::string("TAVO.CNF\0junk", 13));
    EXPECT_EQ(r, 0);
    WriteFile("TAVO.CNF", "x");
    r = FileExists(std::string("TAVO.CNF\0junk", 13));
    EXPECT_EQ(r, -1);
}

}  // namespace
}  // namespace tavo::test
