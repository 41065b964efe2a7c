// Backups and output for programs: --list and --list --json read back by
// --load byte for byte, --load's refusals, the JSON forms of --get and
// --check, several --get names, "--", and the heading characters set
// together.
#include "cli/backup.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "harness.h"
#include "printing/printing.h"
#include "settings/names.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

// Texts here are code page 437 bytes as the settings file holds them, not UTF-8. The defaults go
// in first so that the given slots win over them. A key must be a slot number, and slots count
// from 1 to kSlots.
SettingsTable TableWith(const std::map<int, std::string>& slots) {
    SettingsTable table;
    ApplyDefaults(table);
    for (const auto& [n, text] : slots) table[n] = text;
    return table;
}

// Expected files come from the program's own formatter, so these tests compare whole files byte
// for byte without spelling out the layout. A change in FormatSettings therefore moves both the
// expected and the written side.
std::string FileOf(const SettingsTable& table) {
    std::string bytes;
    FormatSettings(table, kVersionTag, bytes);
    return bytes;
}

std::string FileWith(const std::map<int, std::string>& slots) { return FileOf(TableWith(slots)); }

// Each call gets a fresh App, so one command can pass something to the next only through the files
// on disk, as separate runs of the program would. Callers that reuse a result empty it first with
// result = {}.
void RunOptions(const std::vector<std::string>& args, CommandResult& result) {
    App app;
    RunCommandLine(app, args, result);
}

// --- The round trip -------------------------------------------------------

struct RoundTripCase {
    // Becomes the end of the test's name, so it has to be unique in the list and made of letters
    // and digits. Only the pointer is kept, which is why the names are literals.
    const char* name;
    SettingsTable table;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTripCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

SettingsTable StyleTable(char letter) {
    SettingsTable table = TableWith({});
    static_cast<void>(ApplyDrawingStyle(table, letter));  // the letters A to F alone
    return table;
}

std::vector<RoundTripCase> RoundTripCases() {
    // The upper half of the code page, 128 characters in one value. The counter is an int because
    // an unsigned char can never reach 256 and the loop would not end.
    std::string high;
    for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
    // Every byte a line can hold but the blank, which the loader trims at
    // the ends: the control bytes show as glyphs and must come back.
    std::string controls;
    // CR and LF are left out because they end the lines of the settings file. That leaves 30 of
    // the 32 bytes, the zero byte among them, which a plain string literal could not carry into
    // the string.
    for (int b = 0; b < 32; ++b)
        if (b != '\r' && b != '\n') controls += static_cast<char>(b);
    // DEL is the one control byte above the range of the loop, and brings the value to 31 bytes.
    controls += '\x7f';
    // Several of these values break the rules for typed values on purpose: a backup has to bring
    // back what the file holds, not what a screen would accept. In BigValue the byte C4 is the
    // line character U+2500, three bytes in UTF-8, so its 200000 copies and "end" make 600003
    // bytes of listed text from 200003 in the file.
    std::vector<RoundTripCase> cases = {
        {"Defaults", TableWith({})},
        {"CodePageValues", TableWith({{SalesCategory1, "Caf\x82 \x9a"},
                                      {HeaderLine1, "\xc9\xcd\xbb \xb0\xb1\xb2 \xe1\xe0 \xf8"},
                                      {FooterLine6, high}})},
        {"ControlBytesAsGlyphs", TableWith({{HeaderLine1 + 1, controls}, {FooterLine1, "a\tb"}})},
        {"HeadingCharactersOfNoStyle", TableWith({{LineChar, "*"}, {LeftFiller, "<"}, {RightFiller, ">"}})},
        {"HeadingCharactersEmptyAndLong", TableWith({{LineChar, ""}, {LeftFiller, "=="}, {RightFiller, "\xdb"}})},
        {"EveryWidthLimit", TableWith({{SalesCategory1, "ABCDEFGHIJK"},
                                       {LaborCategory, "LABOR & PTS"},
                                       {StartingCustomerId, "999999"},
                                       {InvoiceCopies, "9"},
                                       {TaxRate, "0.9990"},
                                       {StartLine, "15"},
                                       {AddressTab, "45"},
                                       {HeaderLine1, std::string(50, 'H')},
                                       {FooterLine6, std::string(50, '\xc4')}})},
        {"ValuesNoScreenGives", TableWith({{TaxRate, "1.5"},
                                           {StartLine, "99"},
                                           {AddressTab, "0"},
                                           {TaxOnLabor, "yes"},
                                           {InvoiceCopies, ""},
                                           {StartingCustomerId, "12a"},
                                           {SalesCategory1 + 1, "A much longer category"},
                                           {HeaderLine1 + 2, std::string(60, 'x')},
                                           {HeaderLine1 + 3, "two  blanks  inside"}})},
        // The text form splits at the first "=", the JSON form escapes.
        {"SignsOfBothForms",
         TableWith({{HeaderLine1, "a=b \"c\" \\d"}, {FooterLine1 + 1, "=x="}, {FooterLine1 + 2, "{"}})},
        {"EmptyValues",
         [] {
             SettingsTable table;
             // Writes the empty text into each slot and skips ApplyDefaults, so that the load has
             // to tell a setting given as empty from one not given, which would get its default.
             for (int n = 1; n <= kSlots; ++n) table[n] = "";
             return table;
         }()},
        // Longer than the pieces it is read and written in, with characters
        // of three UTF-8 bytes across every boundary.
        {"BigValue",
         TableWith({{HeaderLine1, std::string(200000, '\xc4') + "end"}, {FooterLine1, std::string(150001, 'a')}})},
    };
    // The names are chosen from literals because RoundTripCase keeps just a pointer: a name put
    // together from the letter in a temporary string would dangle by the time the tests are named.
    for (const char letter : {'A', 'B', 'C', 'D', 'E', 'F'})
        cases.push_back({letter == 'A'   ? "StyleA"
                         : letter == 'B' ? "StyleB"
                         : letter == 'C' ? "StyleC"
                         : letter == 'D' ? "StyleD"
                         : letter == 'E' ? "StyleE"
                                         : "StyleF",
                         StyleTable(letter)});
    return cases;
}

// InTempDir is already a googletest fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second testing::Test base and make its members ambiguous.
class RoundTrip : public InTempDir, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, ListThenLoadGivesTheSameFile) {
    // The settings file is the reference for both forms. It is written anew in each pass, so the
    // JSON pass does not start from what the text pass loaded.
    const std::string file = FileOf(GetParam().table);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--list --json" : "--list");
        WriteFile("TAVO.CNF", file);
        CommandResult listed;
        RunOptions(json ? std::vector<std::string>{"--list", "--json"} : std::vector<std::string>{"--list"}, listed);
        // An assertion, not an expectation: without a complete listing the steps below would only
        // report follow-on failures.
        ASSERT_EQ(listed.Status, CommandDone) << listed.Err;
        WriteFile("backup", listed.Out);
        // The original has to go before the load. Left in place, it would satisfy the last
        // comparison even if --load wrote nothing.
        ASSERT_EQ(std::remove("TAVO.CNF"), 0);
        CommandResult loaded;
        RunOptions({"--load", "backup"}, loaded);
        ASSERT_EQ(loaded.Status, CommandDone) << loaded.Err;
        EXPECT_EQ(ReadFile("TAVO.CNF"), file);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& p) { return std::string(p.param.name); });

// --- What --load refuses --------------------------------------------------

struct RefusedCase {
    const char* name;
    // Written to the file "in" as it stands, so the cases choose their own line ends, and may
    // leave the last one out.
    std::string input;
    std::vector<std::string> errors;  // each a part of one line of standard error
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Same arrangement as RoundTrip: the fixture gives the files, the parameter gives the input and
// the refusals it must cause.
class LoadRefuses : public InTempDir, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(LoadRefuses, WithTheLineAndWritesNothing) {
    const RefusedCase& c = GetParam();
    // The tax rate here is .07, while the acceptable lines of the inputs say .06. A load that
    // stored the good lines of a refused input would change this file and fail the final
    // comparison.
    const std::string before = FileWith({{TaxRate, ".07"}});
    WriteFile("TAVO.CNF", before);
    WriteFile("in", c.input);
    CommandResult result;
    RunOptions({"--load", "in"}, result);
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_EQ(result.Out, "");
    int lines = 0;
    for (const char ch : result.Err) lines += ch == '\n';
    // One line for each refusal and one closing line, so JsonUnknownAndTwice with its two errors
    // must give three. The exact count means that a case has to list all its refusals: an
    // additional one fails the test even when the listed texts are found.
    EXPECT_EQ(lines, static_cast<int>(c.errors.size()) + 1) << result.Err;
    for (const std::string& e : c.errors) EXPECT_NE(result.Err.find(e), std::string::npos) << e << "\n" << result.Err;
    EXPECT_NE(result.Err.find("tavo-config: nothing was changed\n"), std::string::npos);
    EXPECT_EQ(ReadFile("TAVO.CNF"), before);
}

// Cases with two or more errors also show that reading goes on after a refused line. The glyphs in
// GlyphOfALineEnd are those code page 437 shows for bytes 0A and 0D. In MalformedUtf8, C3 is
// followed by no continuation byte, E2 94 lacks its third byte, and ED A0 80 encodes a surrogate.
// JsonEscapes has the same split for UTF-16: D83D DE00 is a valid pair for a character outside the
// code page, while D800 stands alone.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LoadRefuses,
    ::testing::Values(
        RefusedCase{"Empty", "", {"tavo-config: 'in': the input is empty"}},
        RefusedCase{"UnknownName",
                    "TaxRate=.06\nTaxRat=.06\n",
                    {"tavo-config: 'in' line 2: not Name=value of a setting: \"TaxRat\" is no setting's name"}},
        RefusedCase{"NoEquals", "TaxRate .06\n", {"'in' line 1: not Name=value of a setting: \"TaxRate .06\""}},
        RefusedCase{"EmptyLine",
                    "TaxRate=.06\n\nStartLine=3\n",
                    {"'in' line 2: not Name=value of a setting: the line is empty"}},
        RefusedCase{"GivenTwice",
                    "TaxRate=.06\nStartLine=3\ntaxrate=.07\n",
                    {"'in' line 3: TaxRate is given twice (first on line 1)"}},
        RefusedCase{"HeadingStyleIsNoLineOfTheFile",
                    "HeadingStyle=A\n",
                    {"line 1: not Name=value of a setting: \"HeadingStyle\""}},
        RefusedCase{
            "OneHeadingCharacter",
            "TaxRate=.06\nLeftFiller=*\n",
            {"'in' line 2: LineChar, LeftFiller and RightFiller are loaded together, and only LeftFiller is given"}},
        RefusedCase{"TwoHeadingCharacters",
                    "RightFiller=*\nLineChar=*\n",
                    {"'in' line 1: LineChar, LeftFiller and RightFiller are loaded together, and only LineChar and "
                     "RightFiller are given"}},
        // The glyphs of CR and LF would cut the file's lines.
        RefusedCase{
            "GlyphOfALineEnd",
            "HeaderLine1=a\xe2\x97\x99z\nHeaderLine2=\xe2\x99\xaa\n",
            {"line 1: HeaderLine1: \"◙\" stands for a line end", "line 2: HeaderLine2: \"♪\" stands for a line end"}},
        RefusedCase{"RawControlCharacter",
                    "FooterLine1=a\tb\nFooterLine2=a\rb\n",
                    {"line 1: FooterLine1: a control character, which --list writes as its glyph",
                     "line 2: FooterLine2: a control character"}},
        RefusedCase{"NoCodePageCharacter",
                    "FooterLine1=5 \xe2\x82\xac\n",
                    {"line 1: FooterLine1: \"€\" is no character of code page 437"}},
        RefusedCase{
            "MalformedUtf8",
            "FooterLine1=\xc3(\nFooterLine2=\xe2\x94\nFooterLine3=\xed\xa0\x80\n",
            {"line 1: FooterLine1: the value is not valid UTF-8", "line 2: FooterLine2: the value is not valid UTF-8",
             "line 3: FooterLine3: the value is not valid UTF-8"}},
        // --list ends every line: a backup cut short is no backup.
        RefusedCase{"CutLastLine", "TaxRate=.06\nStartLine=3", {"'in' line 2: the input ends inside this line"}},
        RefusedCase{
            "BlanksFirst", "\n TaxRate=.06\n", {"line 1: not Name=value of a setting: the input starts with blanks"}},
        RefusedCase{"JsonEmptyObject", "{}\n", {"'in': the input holds no settings"}},
        RefusedCase{"JsonNumber",
                    "{\n  \"StartLine\": 3\n}\n",
                    {"'in' line 2: not the JSON form of --list: a value in quotes"}},
        RefusedCase{"JsonUnknownAndTwice",
                    "{\n  \"TaxRat\": \".06\",\n  \"StartLine\": \"3\",\n  \"startline\": \"4\"\n}\n",
                    {"line 2: \"TaxRat\" is no setting's name", "line 4: StartLine is given twice (first on line 3)"}},
        RefusedCase{"JsonEscapes",
                    "{\"HeaderLine1\": \"a\\nb\", \"HeaderLine2\": \"\\ud83d\\ude00\", \"HeaderLine3\": \"\\ud800x\"}",
                    {"HeaderLine1: a control character", "HeaderLine2: \"😀\" is no character of code page 437",
                     "HeaderLine3: the value is not valid UTF-16"}},
        RefusedCase{"JsonBadEscape",
                    "{\"HeaderLine1\": \"a\\qb\"}",
                    {"'in' line 1: not the JSON form of --list: a \"\\\" starts no escape"}},
        RefusedCase{"JsonTrailingComma", "{\"TaxRate\": \".06\",}", {"a setting's name in quotes was expected"}},
        RefusedCase{"JsonCut", "{\n\"TaxRate\": \".06\"", {"'in' line 2: the input ends before the JSON object does"}},
        RefusedCase{"JsonSomethingAfter",
                    "{\"TaxRate\": \".06\"}\nx",
                    {"'in' line 2: not the JSON form of --list: nothing may follow"}}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

// Reading stops after a score of refusals: a wrong file is not echoed whole.
TEST_F(InTempDir, LoadStopsAfterManyRefusals) {
    std::string input;
    // "Nope" is no setting's name, so each of the 1000 lines is a refusal by itself and the limit
    // is reached long before the input ends.
    for (int i = 0; i < 1000; ++i) input += "Nope=" + std::to_string(i) + "\n";
    WriteFile("in", input);
    CommandResult result;
    RunOptions({"--load", "in"}, result);
    EXPECT_EQ(result.Status, CommandFailed);
    int lines = 0;
    for (const char ch : result.Err) lines += ch == '\n';
    // The refusals up to the limit, then the line that says the rest was not read, then the
    // closing "nothing was changed".
    EXPECT_EQ(lines, static_cast<int>(kMostRefusals) + 2) << result.Err;
    EXPECT_NE(result.Err.find("too many lines refused: the rest was not read"), std::string::npos);
    EXPECT_FALSE(FileThere("TAVO.CNF"));
}

// Input without end is not read to its end: the reader stops at its score of
// refusals, and at the largest input it takes, whatever the input holds.
TEST(BackupReaderLimits, EndlessInputStops) {
    const struct {
        const char* name;
        std::string start;
        std::string piece;  // given again and again after the start
        // Lowered to 1 MiB for the inputs that must meet the size limit, which keeps the test
        // short. The words of the refusal name 64 MiB whatever is set here. The repeated names
        // keep kLargestBackup, since the limit on refusals has to stop them first: the first copy
        // is accepted and each later one is given twice.
        std::uint64_t largestInput;
        std::string lastWords;
    } cases[] = {
        {"a name given again and again", "", "SalesCategory1=x\n", kLargestBackup,
         "too many lines refused: the rest was not read"},
        {"JSON names given again and again", "{", "\"TaxRate\": \".06\",\n", kLargestBackup,
         "too many lines refused: the rest was not read"},
        {"a line that never ends", "", std::string(4096, '\0'), std::uint64_t{1} << 20,
         "the input is larger than the 64 MiB the program reads: the rest was not read"},
        {"a value that never ends", "TaxRate=", std::string(4096, '5'), std::uint64_t{1} << 20,
         "the input is larger than the 64 MiB the program reads: the rest was not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupReader reader;
        // Has to be set before the first byte is fed, as the limit counts the input from its
        // start.
        reader.LargestInput = c.largestInput;
        FeedBackup(reader, c.start.data(), c.start.size());
        // Counts the bytes offered. The loop gives up at 4 MiB, four times the lowered limit, so a
        // reader that never stops fails the assertion below instead of hanging the test.
        std::uint64_t fed = c.start.size();
        // Far more than either limit lets through.
        while (reader.Step != BackupStopped && fed < (std::uint64_t{4} << 20)) {
            FeedBackup(reader, c.piece.data(), c.piece.size());
            fed += c.piece.size();
        }
        ASSERT_EQ(reader.Step, BackupStopped);
        // The piece that crosses the limit is counted whole. With an empty start, 256 pieces of
        // 4096 bytes make exactly 1048576, which is still allowed, and the 257th brings the count
        // to 1052672, the highest value accepted here.
        EXPECT_LE(fed, c.largestInput + c.piece.size());
        // Must hold before back() is called, which is undefined on an empty vector.
        ASSERT_FALSE(reader.Refusals.empty());
        EXPECT_EQ(reader.Refusals.back().Words, c.lastWords);
        // One above the limit leaves room for the entry that says why reading stopped.
        EXPECT_LE(reader.Refusals.size(), kMostRefusals + 1);
    }
    // An input of the largest size is taken whole.
    BackupReader reader;
    const std::string input = "TaxRate=.06\n";
    // Exactly the 12 bytes of the input, so a limit that refused its own size, and not just what
    // lies beyond it, would fail here.
    reader.LargestInput = input.size();
    FeedBackup(reader, input.data(), input.size());
    // The reader cannot tell from a piece that no more will follow. The end has to be announced
    // before the refusals are complete, since a cut last line shows only then.
    FinishBackup(reader);
    EXPECT_TRUE(reader.Refusals.empty());
    EXPECT_EQ(reader.Values[TaxRate], ".06");
}

// --- What --load takes ----------------------------------------------------

TEST_F(InTempDir, LoadTakesValuesAsGivenAndNamesThoseNoScreenGives) {
    // FooterLine6 is not in the backup, so "Thanks" must still be there afterwards: a load changes
    // the file that exists and does not start again from the defaults.
    WriteFile("TAVO.CNF", FileWith({{FooterLine6, "Thanks"}}));
    // Names in any case, CR LF line ends and a byte-order mark, as editors
    // leave them; only the lines given change.
    WriteFile("in",
              "\xef\xbb\xbftaxrate=1.5\r\nSALESCATEGORY1=Tools\r\nHeaderLine1=Caf\xc3\xa9 \xe2\x95\x90\r\n"
              "LineChar=*\r\nLeftFiller=<\r\nRightFiller=>\r\n");
    CommandResult result;
    RunOptions({"--load", "in"}, result);
    // Values outside the rules for typing do not fail a load. They are stored as given and named
    // on standard error, unlike the refusals above, which stop the whole load.
    EXPECT_EQ(result.Status, CommandDone) << result.Err;
    // The UTF-8 of the backup arrives as code page bytes: C3 A9 becomes 82 and E2 95 90 becomes
    // CD. The carriage returns and the byte-order mark leave no trace in the values.
    EXPECT_EQ(ReadFile("TAVO.CNF"), FileWith({{FooterLine6, "Thanks"},
                                              {TaxRate, "1.5"},
                                              {SalesCategory1, "Tools"},
                                              {HeaderLine1, "Caf\x82 \xcd"},
                                              {LineChar, "*"},
                                              {LeftFiller, "<"},
                                              {RightFiller, ">"}}));
    EXPECT_EQ(result.Err,
              "TAVO.CNF line 19: TaxRate \"1.5\": a number not above .999 nor below 0, up to 6 digits and signs, no "
              "letters or "
              "blanks (nothing gives .000)\n"
              "TAVO.CNF lines 15 to 17: LineChar \"*\", LeftFiller \"<\", RightFiller \">\": not one of the heading "
              "styles A to F\n");
}

TEST_F(InTempDir, LoadLeavesAFileThatCannotBeRead) {
    // A directory of that name cannot be read as a file even by a superuser, for whom taking away
    // the read permission would change nothing.
    ASSERT_TRUE(std::filesystem::create_directory("TAVO.CNF"));
    WriteFile("in", "TaxRate=.06\n");
    CommandResult result;
    RunOptions({"--load", "in"}, result);
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_NE(result.Err.find("'TAVO.CNF' cannot be read: it is a directory\n"), std::string::npos) << result.Err;
    // Also a check: remove deletes a directory only when it is empty, so this would fail had the
    // load left something inside.
    ASSERT_TRUE(std::filesystem::remove("TAVO.CNF"));
    result = {};
    RunOptions({"--load", "missing"}, result);
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_NE(result.Err.find("cannot read 'missing': No such file or directory"), std::string::npos) << result.Err;
    EXPECT_FALSE(FileThere("TAVO.CNF"));
}

// A backup script learns why nothing was listed.
TEST_F(InTempDir, ListOfAFileThatCannotBeReadSaysWhy) {
    ASSERT_TRUE(std::filesystem::create_directory("TAVO.CNF"));
    CommandResult result;
    RunOptions({"--list", "--json"}, result);
    EXPECT_EQ(result.Status, CommandFailed);
    // A script may send standard output straight into its backup file, so a failed listing must
    // not put part of one there.
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "tavo-config: 'TAVO.CNF' cannot be read: it is a directory\n");
    ASSERT_TRUE(std::filesystem::remove("TAVO.CNF"));
    // One byte more than the program reads; sparse, so nothing is written.
    WriteFile("TAVO.CNF", FileWith({}));
    std::filesystem::resize_file("TAVO.CNF", (std::uintmax_t{64} << 20) + 1);
    result = {};
    RunOptions({"--list"}, result);
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "tavo-config: 'TAVO.CNF' cannot be read: it is larger than the 64 MiB the program reads\n");
}

// --- JSON and several names -----------------------------------------------

TEST_F(InTempDir, JsonForms) {
    WriteFile("TAVO.CNF", FileWith({{HeaderLine1, "a\"b\\c\x01\xb0"}, {TaxRate, ".065"}}));
    CommandResult result;
    RunOptions({"--list", "--json"}, result);
    ASSERT_EQ(result.Status, CommandDone);
    std::string expected = "{\n";
    for (int n = 1; n <= kSlots; ++n) {
        // The default texts go into the expected output unescaped. A default with a quote, a
        // backslash or a byte beyond ASCII would need the treatment HeaderLine1 gets here.
        std::string value = n == HeaderLine1 ? "a\\\"b\\\\c☺░" : n == TaxRate ? ".065" : DefaultText(n);
        expected += "  \"" + SettingName(n) + "\": \"" + value + (n < kSlots ? "\",\n" : "\"\n");
    }
    EXPECT_EQ(result.Out, expected + "}\n");

    // Values come in the order asked for, and a name asked for twice is answered twice.
    // HeadingStyle has no line in the file: its F is worked out from the three heading characters.
    // With --json each value is a JSON string on its own line, with no array around them.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } gets[] = {
        {{"--get", "HeaderLine1", "--json"}, "\"a\\\"b\\\\c☺░\"\n"},
        {{"--json", "--get=taxrate"}, "\".065\"\n"},
        {{"--get", "TaxRate", "--get", "StartLine"}, ".065\n0\n"},
        {{"--get", "StartLine,TaxRate,HeadingStyle", "--get", "TaxRate"}, "0\n.065\nF\n.065\n"},
        {{"--get", "TaxRate,HeadingStyle", "--json"}, "\".065\"\n\"F\"\n"},
        {{"--list", "--"}, "SalesCategory1=Sale Cat #1\n"},
    };
    for (const auto& g : gets) {
        SCOPED_TRACE(g.args[0] + " " + g.args[1]);
        result = {};
        RunOptions(g.args, result);
        EXPECT_EQ(result.Status, CommandDone) << result.Err;
        // Only the start is compared, because the --list case gives just the first line of its
        // output.
        EXPECT_EQ(result.Out.substr(0, g.out.size()), g.out);
    }
}

TEST_F(InTempDir, UsageErrorsOfTheNewOptions) {
    // A comma always separates two names, so "TaxRate," asks for a second, empty one. After "--"
    // nothing is an option any more, which turns --list into a plain argument.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--set", "TaxRate=.06", "--json"}, "option '--json' goes with --list, --get or --check"},
        {{"--json"}, "option '--json' goes with"},
        {{"--get", "TaxRate,", "--json"}, "no setting is called ''"},
        {{"--get", "TaxRate,Nope"}, "no setting is called 'Nope'"},
        {{"--", "--list"}, "argument not understood: '--list'"},
        {{"--load"}, "option '--load' needs a file, or - for standard input"},
        {{"--load", "in", "--list"}, "cannot be combined"},
    };
    for (const auto& c : cases) {
        // Uses back() and not the second argument, as some cases have only one.
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        CommandResult result;
        RunOptions(c.args, result);
        EXPECT_EQ(result.Status, CommandUsage);
        EXPECT_EQ(result.Out, "");
        EXPECT_NE(result.Err.find(c.err), std::string::npos) << result.Err;
    }
    // Heading characters given without the third are a refused value.
    CommandResult result;
    RunOptions({"--set", "LineChar=*", "--set", "LeftFiller=*"}, result);
    // The command line itself is well formed here, so the status is CommandFailed and not
    // CommandUsage.
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_NE(result.Err.find("RightFiller"), std::string::npos) << result.Err;
    EXPECT_FALSE(FileThere("TAVO.CNF"));
}

// The three heading characters in one call are stored as given; the rules
// that hold for typing still hold.
TEST_F(InTempDir, HeadingCharactersSetTogether) {
    CommandResult result;
    RunOptions({"--set", "LineChar=*", "--set", "leftfiller=<", "--set", "RightFiller=═"}, result);
    EXPECT_EQ(result.Status, CommandDone) << result.Err;
    // The sign typed as UTF-8 is stored as the single byte CD, so the rule of one character counts
    // characters and not the three bytes of its UTF-8 form.
    EXPECT_EQ(ReadFile("TAVO.CNF"), FileWith({{LineChar, "*"}, {LeftFiller, "<"}, {RightFiller, "\xcd"}}));
    const struct {
        const char* value;
        const char* err;
    } refused[] = {{"**", "one character"}, {"", "one character"}, {"◙", "control characters"}};
    for (const auto& r : refused) {
        result = {};
        // The two fillers are acceptable, which leaves LineChar as the only cause of the refusal.
        RunOptions({"--set", std::string("LineChar=") + r.value, "--set", "LeftFiller=<", "--set", "RightFiller=>"},
                   result);
        EXPECT_EQ(result.Status, CommandFailed) << r.value;
        EXPECT_NE(result.Err.find(std::string("cannot set LineChar to \"") + r.value + "\": " + r.err),
                  std::string::npos)
            << result.Err;
    }
    // Still the value of the first, accepted call: none of the refused ones reached the file.
    EXPECT_EQ(SlotInFile(LineChar), "*");
}

TEST_F(InTempDir, CheckInJson) {
    CommandResult result;
    // No settings file exists yet. That is no finding, so the list is empty and the check
    // succeeds.
    RunOptions({"--check", "--json"}, result);
    EXPECT_EQ(result.Status, CommandDone);
    EXPECT_EQ(result.Out, "[]\n");

    // The quote as LeftFiller breaks the heading style and also makes the finding's own words need
    // escaping in JSON.
    std::string file = FileWith({{TaxRate, "1.5"}, {LeftFiller, "\""}});
    for (int i = 0; i < 6; ++i) file += "extra\r\n";
    WriteFile("TAVO.CNF", file);
    result = {};
    RunOptions({"--check", "--json"}, result);
    // Findings alone make the check fail. With --json they go to standard output, and standard
    // error stays empty.
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_EQ(result.Err, "");
    // The findings are not sorted by line: single values come first, then the heading style under
    // the line of its first character, then the surplus lines. The last belongs to no setting and
    // so has null for its name.
    EXPECT_EQ(result.Out,
              "[\n"
              "  {\"line\": 19, \"setting\": \"TaxRate\", \"words\": \"TaxRate \\\"1.5\\\": a number not above .999 "
              "nor below 0, up "
              "to 6 digits and signs, no letters or blanks (nothing gives .000)\"},\n"
              "  {\"line\": 15, \"setting\": \"HeadingStyle\", \"words\": \"LineChar \\\"-\\\", LeftFiller "
              "\\\"\\\"\\\", RightFiller \\\"|\\\": not one of the heading styles A to F\"},\n"
              "  {\"line\": 35, \"setting\": null, \"words\": \"40 lines instead of 34: the program reads the first "
              "34, and its next save drops the rest\"}\n"
              "]\n");

    // A file whose settings cannot be told gives no list on standard output,
    // as every reading option gives nothing.
    WriteFile("TAVO.CNF", "");
    result = {};
    RunOptions({"--check", "--json"}, result);
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "TAVO.CNF: the file is empty: the program deletes the file and uses the default settings\n");
    // The file has to go first, since no directory can be created under a name already in use.
    std::filesystem::remove("TAVO.CNF");
    ASSERT_TRUE(std::filesystem::create_directory("TAVO.CNF"));
    result = {};
    RunOptions({"--check", "--json"}, result);
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_EQ(result.Out, "");
    EXPECT_NE(result.Err.find("TAVO.CNF: cannot be read (it is a directory)"), std::string::npos) << result.Err;
}

// A long value is named by its start, and judged without being copied.
TEST_F(InTempDir, CheckShowsTheStartOfALongValue) {
    // The value is too long and also ends in a control byte. Only its length is reported, and the
    // words show the first 60 of its 1001 characters, so that byte does not reach the terminal.
    WriteFile("TAVO.CNF", FileWith({{HeaderLine1, std::string(1000, 'y') + "\x07"}}));
    CommandResult result;
    RunOptions({"--check"}, result);
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_EQ(result.Err, "TAVO.CNF line 23: HeaderLine1 \"" + std::string(60, 'y') + "\"...: at most 50 characters\n");
}

}  // namespace
}  // namespace tavo::test
