// The command line: the real binary's exit status, output and file for a
// table of command lines, and --set against typing the same text into the
// setting's screen.
#include "cli/command_line.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "harness.h"
#include "printing/printing.h"
#include "screens/screens.h"
#include "settings/names.h"
#include "settings/settings.h"
#include "settings/slots.h"

namespace tavo::test {
namespace {

// Runs the settings program in a temporary directory and compares its exit status, its two output
// streams and the bytes of TAVO.CNF with what each case expects. RunBinary starts the program
// directly and drains both pipes into a BinaryRun; the CommandLines and CheckFiles tables and
// several single tests go through it. Cases that need redirection, endless input or a memory limit
// go through the shell instead. The last part works in-process: TypeIntoScreen plays keys into a
// settings screen, and RunCommandLine must then store the same value or refuse it too. A BinaryRun
// used twice must be reset first, because RunBinary appends to its strings.
struct BinaryRun {
    int status = -1;
    std::string out;
    std::string err;
    int outPipeSize = 0;  // the capacity of the output's pipe after the run
};

// Runs the real program with args in the current directory, standard input
// not a terminal; as nobody when asked, so that permissions count.
void RunBinary(const std::vector<std::string>& args, BinaryRun& run, bool asNobody = false) {
    // The result goes back through the run parameter because GoogleTest's ASSERT_ macros return
    // from the function and so need one that returns void. A failed ASSERT_ here ends this
    // function alone: the caller goes on with status -1, which no case expects.
    int outPipe[2];
    int errPipe[2];
    ASSERT_EQ(::pipe(outPipe), 0);
    ASSERT_EQ(::pipe(errPipe), 0);
    std::string program = asNobody ? ProgramForAnyUser() : TAVO_BINARY;
    // Flushed before the fork, so that the child does not start with a second copy of output still
    // waiting in this process's buffers.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Reading /dev/null gives end of input at once, so a program that reads standard input by
        // mistake cannot sit waiting for the person who runs the tests.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // The order matters: dropping the groups and changing the group id both need root's
        // rights, which setuid gives up for good. Each failure ends the child with 99, and a
        // failed execv with 98, so neither can pass for one of the program's own results 0, 1 and
        // 2. When the tests do not run as root, the program keeps the present user.
        if (asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        // execv wants pointers to writable characters and a null pointer at the end. The pointers
        // lead into program and copies, so neither may be changed in size once its address has
        // been taken.
        std::vector<char*> argv;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(98);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Both pipes are watched together: if one were read to its end first, the program could fill
    // the other, block on it and never finish. The parent has closed its own write ends by now;
    // with them open, the end of the output would never be seen.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        // The ten seconds start again with every call, so they limit a silence on both pipes and
        // not the length of the whole run.
        if (::poll(fds, 2, 10000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            // poll skips a negative descriptor and reports nothing for it, which is how a finished
            // pipe stays in the array without being read again. The test is for any event, not
            // just POLLIN, because a pipe closed with nothing left in it may report only the
            // hang-up.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                // Asked at the end of the output and before the close, the last moment at which
                // the descriptor can still answer. The capacity belongs to the pipe and not to one
                // of its ends, so a change the program made from the writing side shows here.
                if (i == 0) run.outPipeSize = ::fcntl(fds[i].fd, F_GETPIPE_SZ);
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run ended by a signal is given as 128 plus the signal's number, as shells do: an abort,
    // signal 6, becomes 134 and cannot be taken for an ordinary failure with status 1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Utf8(const std::string& cp437) { return Cp437TextToUtf8(cp437); }

// The leading control byte keeps the marker apart from real contents. An empty string would not do
// as the marker, because a TAVO.CNF of no bytes is a case of its own.
const std::string kNoFile = "\x01no file";  // the case starts, or must end, without TAVO.CNF
const std::string kSameFile = "\x01same";   // the file must end as it started

// The table fills the fields by position, so a new field belongs at the end or has to be added to
// every entry. Status, standard error and the file are checked in each case, even where the case
// is mainly about the output.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::string before;  // TAVO.CNF's bytes, or kNoFile
    int status;
    std::string out;    // standard output exactly, unless outHas
    bool outHas;        // out need only be part of standard output
    std::string err;    // a part of standard error ("" means it is empty)
    std::string after;  // TAVO.CNF's bytes after, kNoFile or kSameFile
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// parameter. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLines : public InTempDir, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandLines, StatusOutputAndFile) {
    const CommandCase& c = GetParam();
    // With kNoFile nothing is written at all, so the program meets a directory without the file,
    // which is different from meeting an empty one.
    if (c.before != kNoFile) WriteFile("TAVO.CNF", c.before);
    BinaryRun run;
    RunBinary(c.args, run);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.outHas)
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    else
        EXPECT_EQ(run.out, c.out);
    // An empty expectation is strict: one unexpected warning fails the case. A text that is not
    // empty need only occur somewhere, so further lines on standard error pass unnoticed unless a
    // case names them.
    if (c.err.empty())
        EXPECT_EQ(run.err, "");
    else
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.after == kNoFile) {
        EXPECT_FALSE(FileThere("TAVO.CNF"));
    } else {
        // An ASSERT and not an EXPECT, since comparing the contents has a meaning only when the
        // file exists. kSameFile stands for c.before, so it belongs in cases that start with a
        // file.
        ASSERT_TRUE(FileThere("TAVO.CNF"));
        EXPECT_EQ(ReadFile("TAVO.CNF"), c.after == kSameFile ? c.before : c.after);
    }
    // This holds for every case, --report included: its text is expected on standard output and
    // must not end up in a file.
    EXPECT_FALSE(FileThere("TAVO.PRN"));
}

// Slots are numbered from 1 and listed in that order, so comparing with this text checks the order
// and the completeness of --list as well as the values.
std::string ListOfDefaults() {
    std::string out;
    for (int n = 1; n <= kSlots; ++n) out += SettingName(n) + "=" + DefaultText(n) + "\n";
    return out;
}

// Functions, not constants: the defaults are not there before main() starts.
std::string Defaults() { return FileWith({}); }
// Only the first line is exchanged; all that follows its line feed is the valid default file. A
// refusal can therefore come from the version alone and not from a bad value further down.
std::string OtherVersion() { return "TAVO ORIGINAL 5.7\r\n" + Defaults().substr(Defaults().find('\n') + 1); }

// GoogleTest evaluates these expressions in InitGoogleTest, after main() has started, which is why
// Defaults() and FileWith() may be called here. Several expected files differ from the text given,
// because a value is stored as its screen would store it: InvoiceCopies=0 becomes 1, "Tools" is
// filled with six blanks to the category width of 11, and é in UTF-8 becomes the single byte 0x82.
// Cases that only read end with kSameFile or kNoFile.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(
        CommandCase{
            "Help", {"--help"}, kNoFile, 0, "Usage: tavo-config [-C DIR] [OPTION] [--json]\n", true, "", kNoFile},
        CommandCase{
            "Version", {"--version"}, kNoFile, 0, "\nsettings file version: TAVO ORIGINAL 5.8\n", true, "", kNoFile},
        // One or two of the heading characters alone: a value refused, like
        // any other, and reported with the rest.
        CommandCase{"OneHeadingCharacterAlone",
                    {"--set", "leftfiller=*"},
                    Defaults(),
                    1,
                    "",
                    false,
                    "tavo-config: LeftFiller cannot be set alone",
                    kSameFile},
        CommandCase{"TwoHeadingCharactersAloneAndARefusedRate",
                    {"--set", "LineChar=x", "--set", "TaxRate=1.5", "--set", "RightFiller=y"},
                    Defaults(),
                    1,
                    "",
                    false,
                    "tavo-config: LineChar cannot be set alone: the three heading characters are set together, with "
                    "HeadingStyle=A to F or with LineChar, LeftFiller and RightFiller in one call\ntavo-config: "
                    "cannot set TaxRate to \"1.5\": a number not above .999 nor below 0",
                    kSameFile},
        // Reading creates no file, and a stale one is not deleted by a read.
        CommandCase{"ListWithoutAFile", {"--list"}, kNoFile, 0, ListOfDefaults(), false, "", kNoFile},
        // A backup of another version's file would hold the defaults.
        CommandCase{"ListOfAnotherVersion",
                    {"--list"},
                    OtherVersion(),
                    1,
                    "",
                    false,
                    "tavo-config: 'TAVO.CNF' belongs to another version of TAVO (line 1 is \"TAVO ORIGINAL 5.7\", "
                    "not \"TAVO ORIGINAL 5.8\"): nothing is shown\n",
                    kSameFile},
        // Every reading option alike: a script never takes the defaults for
        // the shop's settings.
        CommandCase{"JsonListOfAnotherVersion",
                    {"--list", "--json"},
                    OtherVersion(),
                    1,
                    "",
                    false,
                    "(line 1 is \"TAVO ORIGINAL 5.7\", not \"TAVO ORIGINAL 5.8\"): nothing is shown",
                    kSameFile},
        CommandCase{"GetOfAnotherVersion",
                    {"--get", "TaxRate"},
                    OtherVersion(),
                    1,
                    "",
                    false,
                    "(line 1 is \"TAVO ORIGINAL 5.7\", not \"TAVO ORIGINAL 5.8\"): nothing is shown",
                    kSameFile},
        CommandCase{"JsonGetOfAnEmptyFile",
                    {"--get", "TaxRate", "--json"},
                    "",
                    1,
                    "",
                    false,
                    "'TAVO.CNF' belongs to another version of TAVO (the file is empty): nothing is shown",
                    kSameFile},
        CommandCase{"ReportOfAnotherVersion",
                    {"--report"},
                    OtherVersion(),
                    1,
                    "",
                    false,
                    "(line 1 is \"TAVO ORIGINAL 5.7\", not \"TAVO ORIGINAL 5.8\"): nothing is shown",
                    kSameFile},
        CommandCase{"CheckOfAnotherVersion",
                    {"--check"},
                    OtherVersion(),
                    1,
                    "",
                    false,
                    "TAVO.CNF: line 1 is \"TAVO ORIGINAL 5.7\", not \"TAVO ORIGINAL 5.8\": the program deletes",
                    kSameFile},
        CommandCase{"JsonCheckOfAnotherVersion",
                    {"--check", "--json"},
                    OtherVersion(),
                    1,
                    "",
                    false,
                    "TAVO.CNF: line 1 is \"TAVO ORIGINAL 5.7\", not \"TAVO ORIGINAL 5.8\": the program deletes",
                    kSameFile},
        CommandCase{"ListTrimsAsTheLoadDoes",
                    {"--list"},
                    FileWith({{SalesCategory1, "Tools      "}}),
                    0,
                    "SalesCategory1=Tools\nSalesCategory2=Sale Cat #2\n",
                    true,
                    "",
                    kSameFile},
        CommandCase{"ListControlBytesAsGlyphs",
                    {"--list"},
                    FileWith({{HeaderLine1, "Caf\x82  \x01\x7f"}}),
                    0,
                    "\nHeaderLine1=Café  ☺⌂\nHeaderLine2=",
                    true,
                    "",
                    kSameFile},
        CommandCase{
            "GetInAnyCase", {"--get", "taxRATE"}, FileWith({{TaxRate, ".065"}}), 0, ".065\n", false, "", kSameFile},
        CommandCase{"GetTrimsAsTheLoadDoes",
                    {"--get=StartingCustomerId"},
                    FileWith({{StartingCustomerId, "999   "}}),
                    0,
                    "999\n",
                    false,
                    "",
                    kSameFile},
        CommandCase{"GetHeadingStyle", {"--get", "HeadingStyle"}, kNoFile, 0, "F\n", false, "", kNoFile},
        CommandCase{"GetHeadingStyleOfNoStyle",
                    {"--get", "HeadingStyle"},
                    FileWith({{LineChar, "*"}}),
                    1,
                    "",
                    false,
                    "none of the styles",
                    kSameFile},
        CommandCase{
            "SetCreatesTheFile", {"--set", "TaxRate=.065"}, kNoFile, 0, "", false, "", FileWith({{TaxRate, ".065"}})},
        CommandCase{
            "SetSeveralInOneSave",
            {"--set", "SalesCategory1=Tools", "--set=InvoiceCopies=0", "--set", "HeaderLine1=Café Ünique ░"},
            Defaults(),
            0,
            "",
            false,
            "",
            FileWith({{SalesCategory1, "Tools      "}, {InvoiceCopies, "1"}, {HeaderLine1, "Caf\x82 \x9anique \xb0"}})},
        CommandCase{"SetTheLastOfTwo",
                    {"--set", "TaxRate=.01", "--set", "TaxRate=.02"},
                    kNoFile,
                    0,
                    "",
                    false,
                    "",
                    FileWith({{TaxRate, ".02"}})},
        CommandCase{"SetHeadingStyle",
                    {"--set", "headingstyle=d"},
                    kNoFile,
                    0,
                    "",
                    false,
                    "",
                    FileWith({{LineChar, "="}, {LeftFiller, "\\"}, {RightFiller, "/"}})},
        CommandCase{"SetTruthInAnyCase",
                    {"--set", "TaxOnLabor=false"},
                    kNoFile,
                    0,
                    "",
                    false,
                    "",
                    FileWith({{TaxOnLabor, "FALSE"}})},
        // Another version's file is replaced only on purpose.
        CommandCase{"SetRefusesAnotherVersion",
                    {"--set", "AddressTab=07"},
                    OtherVersion(),
                    1,
                    "",
                    false,
                    "tavo-config: 'TAVO.CNF' belongs to another version of TAVO (line 1 is \"TAVO ORIGINAL 5.7\", "
                    "not \"TAVO ORIGINAL 5.8\"): nothing was changed; --reset deletes it, so that the defaults "
                    "apply\n",
                    kSameFile},
        CommandCase{"LoadRefusesAnotherVersion",
                    {"--load", "-"},
                    OtherVersion(),
                    1,
                    "",
                    false,
                    "nothing was changed; --reset deletes it",
                    kSameFile},
        CommandCase{"ResetRemovesAnotherVersion", {"--reset"}, OtherVersion(), 0, "", false, "", kNoFile},
        CommandCase{"SetKeepsTheOtherValues",
                    {"--set", "StartLine=7"},
                    FileWith({{FooterLine6, "Thanks"}}),
                    0,
                    "",
                    false,
                    "",
                    FileWith({{FooterLine6, "Thanks"}, {StartLine, "7"}})},
        CommandCase{"RefusedRate",
                    {"--set", "TaxRate=1.5"},
                    Defaults(),
                    1,
                    "",
                    false,
                    "cannot set TaxRate to \"1.5\": a number not above .999",
                    kSameFile},
        // A negative rate would subtract tax on every invoice.
        CommandCase{"RefusedNegativeRate",
                    {"--set", "TaxRate=-.5"},
                    Defaults(),
                    1,
                    "",
                    false,
                    "cannot set TaxRate to \"-.5\": a number not above .999 nor below 0",
                    kSameFile},
        CommandCase{"ALoneSignRateIsWorthNothing",
                    {"--set", "TaxRate=%"},
                    kNoFile,
                    0,
                    "",
                    false,
                    "",
                    FileWith({{TaxRate, "%"}})},
        CommandCase{"RefusedTooLong",
                    {"--set", "SalesCategory3=ABCDEFGHIJKL"},
                    kNoFile,
                    1,
                    "",
                    false,
                    "at most 11 characters",
                    kNoFile},
        CommandCase{"RefusedLetterInADigitField",
                    {"--set", "StartingCustomerId=12a"},
                    kNoFile,
                    1,
                    "",
                    false,
                    "up to 6 digits",
                    kNoFile},
        CommandCase{
            "RefusedBlankInTheRate", {"--set", "TaxRate=.0 5"}, kNoFile, 1, "", false, "no letters or blanks", kNoFile},
        CommandCase{"RefusedNoCodePageCharacter",
                    {"--set", "FooterLine1=5 €"},
                    kNoFile,
                    1,
                    "",
                    false,
                    "\"€\" is no character of code page 437",
                    kNoFile},
        // The refused value is echoed with glyphs: an escape sequence in an
        // argument never reaches the terminal that reads the message.
        CommandCase{"RefusedControlCharacter",
                    {"--set", "FooterLine1=a\tb\x1b[31m"},
                    kNoFile,
                    1,
                    "",
                    false,
                    "FooterLine1 to \"a○b←[31m\": control characters cannot be typed",
                    kNoFile},
        // A C1 control (here CSI) is shown as U+FFFD, never sent as itself.
        CommandCase{"RefusedC1Control",
                    {"--set",
                     "FooterLine1=a\xc2\x9b"
                     "31m"},
                    kNoFile,
                    1,
                    "",
                    false,
                    "FooterLine1 to \"a\xef\xbf\xbd"
                    "31m\": \"\xef\xbf\xbd\" is no character of code page 437",
                    kNoFile},
        CommandCase{"RefusedControlGlyph",
                    {"--set", "FooterLine1=☺"},
                    kNoFile,
                    1,
                    "",
                    false,
                    "control characters cannot be typed",
                    kNoFile},
        CommandCase{
            "RefusedMalformedUtf8", {"--set", "FooterLine1=\xc3("}, kNoFile, 1, "", false, "not valid UTF-8", kNoFile},
        CommandCase{"RefusedTruth", {"--set", "UseLetterhead=yes"}, kNoFile, 1, "", false, "TRUE or FALSE", kNoFile},
        CommandCase{"RefusedStyle", {"--set", "HeadingStyle=G"}, kNoFile, 1, "", false, "A to F", kNoFile},
        // One good and one bad value: neither is stored.
        CommandCase{"AllOrNothing",
                    {"--set", "TaxRate=.07", "--set", "AddressTab=46"},
                    Defaults(),
                    1,
                    "",
                    false,
                    "AddressTab to \"46\": up to 2 digits from 1 to 45",
                    kSameFile},
        CommandCase{"ResetRemovesTheFile", {"--reset"}, FileWith({{TaxRate, ".07"}}), 0, "", false, "", kNoFile},
        CommandCase{"ResetWithoutAFile", {"--reset"}, kNoFile, 0, "", false, "", kNoFile},
        CommandCase{"ReportFirstLines",
                    {"--report"},
                    FileWith({{LineChar, "\xc4"}, {LeftFiller, "\xb1"}, {RightFiller, "\xb1"}}),
                    0,
                    "\n\n        CURRENT SETTINGS FOR TAVO OPERATION\n" + std::string(58, '-') +
                        "\nSALES CATEGORY #1 ..........................: Sale Cat #1\n",
                    true,
                    "",
                    kSameFile},
        CommandCase{"ReportInUtf8",
                    {"--report"},
                    FileWith({{LineChar, "\xc4"}, {LeftFiller, "\xb1"}, {RightFiller, "\xb1"}}),
                    0,
                    "\nHORIZINTAL LINE CHARACTER ..................: ─\nLEFT FILLER CHARACTER "
                    "......................: ▒\n",
                    true,
                    "",
                    kSameFile},
        CommandCase{"CheckWithoutAFile", {"--check"}, kNoFile, 0, "the default settings apply", true, "", kNoFile},
        CommandCase{"CheckOfAGoodFile",
                    {"--check"},
                    FileWith({{SalesCategory1, "Tools      "}}),
                    0,
                    "no problems found",
                    true,
                    "",
                    kSameFile}));

// A usage error says what is wrong in one line and points to --help, on
// standard error alone; nothing is read or written.
TEST_F(InTempDir, UsageErrorsInOneLine) {
    // The line is compared whole, so the wording in this table has to follow each change of a
    // message. In "TaxRate,,StartLine" the empty piece between the commas counts as a name, and
    // the message quotes it as ''.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string line;  // standard error's first line, after "tavo-config: "
    } cases[] = {
        {"unknown option", {"--bogus"}, "argument not understood: '--bogus'"},
        {"unknown option before a good one", {"--lst", "--list"}, "argument not understood: '--lst'"},
        {"a single dash", {"-"}, "argument not understood: '-'"},
        {"get without a name", {"--get"}, "option '--get' needs a setting name"},
        {"set without a value", {"--set", "TaxRate"}, "option '--set' needs NAME=VALUE"},
        {"set without a name", {"--set", "=.05"}, "option '--set' needs NAME=VALUE"},
        {"load without a file", {"--load"}, "option '--load' needs a file, or - for standard input"},
        {"load of an empty name", {"--load="}, "option '--load' needs a file, or - for standard input"},
        {"-C without a directory", {"-C"}, "option '-C' needs a directory"},
        {"--directory of an empty name", {"--directory=", "--list"}, "option '--directory=' needs a directory"},
        {"two directories", {"-C", ".", "-C", ".", "--list"}, "only one directory may be given"},
        {"two modes",
         {"--list", "--reset"},
         "'--reset' cannot be combined with another of --list, --get, --set, --load, --reset, --report and --check"},
        {"json where it cannot be",
         {"--set", "TaxRate=.07", "--json"},
         "option '--json' goes with --list, --get or --check"},
        {"json alone", {"--json"}, "option '--json' goes with --list, --get or --check"},
        {"an argument after --", {"--list", "--", "extra"}, "argument not understood: 'extra'"},
        {"an operand", {"TAVO.CNF"}, "argument not understood: 'TAVO.CNF'"},
        {"unknown name", {"--get", "TaxRat"}, "no setting is called 'TaxRat'; --list shows them all"},
        {"unknown name after a known one",
         {"--get", "TaxRate,,StartLine"},
         "no setting is called ''; --list shows them all"},
        // A character cut short by the end of the name shows as U+FFFD.
        {"unknown name ending in half a character",
         {"--get", "TaxRat\xc3"},
         "no setting is called 'TaxRat\xef\xbf\xbd'; --list shows them all"},
        {"unknown name in a set",
         {"--set", "TaxRate=.06", "--set", "Nope=1"},
         "no setting is called 'Nope'; --list shows them all"},
        {"help beside a mistake", {"--help", "--bogus"}, "argument not understood: '--bogus'"},
    };
    // A valid file is in place for every case, so the mistake in the arguments is the only reason
    // to fail, and a write made by accident would show up as a difference.
    const std::string before = FileWith({{TaxRate, ".065"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, so that one case that damages the file does not make the
        // following ones fail too.
        WriteFile("TAVO.CNF", before);
        BinaryRun run;
        RunBinary(c.args, run);
        // Status 2 marks a mistake in the command line itself; a value or a file that is refused
        // gives 1. Scripts can tell the two apart, so a mistake must not slide from one into the
        // other.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Compared as a whole, which also proves that only two lines are written and that the
        // usage text is not among them.
        EXPECT_EQ(run.err, "tavo-config: " + c.line + "\nTry 'tavo-config --help' for more information.\n");
        EXPECT_EQ(ReadFile("TAVO.CNF"), before);
    }
    // The whole usage is for --help alone, on standard output.
    BinaryRun help;
    RunBinary({"--help"}, help);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the usage line, without searching the rest of the text.
    EXPECT_EQ(help.out.rfind("Usage: tavo-config [-C DIR] [OPTION] [--json]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\nExit status: 0 done;"), std::string::npos) << help.out;
}

// The report's lines: 43 of them, LF-ended, no form feed, no CR.
TEST_F(InTempDir, ReportHasItsLinesWithoutTheFormFeed) {
    BinaryRun run;
    RunBinary({"--report"}, run);
    ASSERT_EQ(run.status, 0);
    int lines = 0;
    // The comparison counts as 1 or 0 when added, so this counts line feeds. A last line without
    // its line feed would not be counted and would leave the total at 42.
    for (const char c : run.out) lines += c == '\n';
    EXPECT_EQ(lines, 43);
    EXPECT_EQ(run.out.find('\f'), std::string::npos);
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_NE(run.out.find("\nFOOTER Line #6: The Configure Program's Main Menu.\n"), std::string::npos);
    // The last line is 51 bytes long: 16 for the label with its blank, 34 for the default text and
    // 1 for the line feed. Taking exactly the last 51 bytes shows that nothing follows it, not
    // even an empty line.
    EXPECT_EQ(run.out.substr(run.out.size() - 51), "FOOTER Line #6: The Configure Program's Main Menu.\n");
}

// Output that cannot be written (a full disk, a closed descriptor) is a
// failure, never a cut listing with status 0.
TEST_F(InTempDir, OutputThatCannotBeWrittenFails) {
    // /dev/full accepts an open and then fails each write with "no space left". With ">&-" the
    // program starts without descriptor 1, and the next file it opens may be given that number, so
    // a closed output has to be noticed and not simply written to.
    const struct {
        const char* name;
        const char* redirect;
    } cases[] = {{"full disk", "> /dev/full"}, {"closed", ">&-"}};
    // A big value goes out in pieces while the program runs, and from where
    // it lies: a failure there is one too.
    for (const bool big : {false, true}) {
        // The small round has to come first: it runs without a file, on the defaults, and once the
        // 1 MiB value is written here it stays for the rest of the test.
        if (big) WriteFile("TAVO.CNF", FileWith({{HeaderLine1, std::string(1 << 20, 'z')}}));
        for (const auto& c : cases) {
            for (const char* option : {"--list", "--report", "--list --json"}) {
                SCOPED_TRACE(std::string(c.name) + " " + option + (big ? " big" : ""));
                // The shell is used for its redirections. Standard error goes to a file of its
                // own, since the message has to be readable when standard output is the broken
                // part.
                const std::string command = std::string(TAVO_BINARY) + " " + option + " " + c.redirect + " 2> err.txt";
                const int status = std::system(command.c_str());
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 1);
                // Only the beginning of the message is compared, because the reason that may
                // follow it is not the same for a full disk and a closed descriptor.
                EXPECT_NE(ReadFile("err.txt").find("tavo-config: cannot write standard output"), std::string::npos);
            }
        }
    }
}

// Big output into a pipe goes through a wider one, so that the program and
// its reader take turns a sixteenth as often; small output leaves the pipe
// as it was. Nothing is lost either way.
TEST_F(InTempDir, BigOutputWidensItsPipe) {
    // 3 MiB is more than even a widened pipe of 1 MiB holds, so the program has to wait for its
    // reader several times and the output cannot pass in one piece.
    const std::string big(3 << 20, 'w');
    const struct {
        const char* name;
        std::string value;
        std::vector<std::string> args;
        // Linux gives a new pipe 64 KiB by default, and 16 times that is the 1 MiB asked of the
        // big cases; their upper bound of 1 GiB is no real limit. The small case allows 1 to 64
        // KiB: the lower bound rules out the 0 that stays when the end of the output was never
        // reached.
        int pipeAtLeast;
        int pipeAtMost;
    } cases[] = {
        {"a big value", big, {"--get", "HeaderLine1"}, 1 << 20, 1 << 30},
        {"a big listing", big, {"--list"}, 1 << 20, 1 << 30},
        {"a small listing", "small", {"--list"}, 1, 64 << 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("TAVO.CNF", FileWith({{HeaderLine1, c.value}}));
        BinaryRun run;
        RunBinary(c.args, run);
        EXPECT_EQ(run.status, 0) << run.err;
        // The value ends its line both in a listing and in the answer to --get, so the same search
        // serves all the cases. It also proves that the value arrived unbroken.
        EXPECT_NE(run.out.find(c.value + "\n"), std::string::npos);
        EXPECT_GE(run.outPipeSize, c.pipeAtLeast);
        EXPECT_LE(run.outPipeSize, c.pipeAtMost);
    }
}

// A listing longer than the pieces the program writes it in, kept by the
// shell and read back from standard input, gives the same file.
TEST_F(InTempDir, BigListingLoadsBackFromStandardInput) {
    // The byte 0xb0 is one character in the file but three bytes in UTF-8, so the first value
    // grows from 300,001 to 900,001 bytes in the plain listing. Wherever the output is divided, a
    // division may fall inside a character, and the round trip shows that none is damaged.
    const std::string file =
        FileWith({{HeaderLine1, std::string(300000, '\xb0') + "x"}, {FooterLine1, std::string(200001, 'a')}});
    for (const char* form : {"--list", "--list --json"}) {
        SCOPED_TRACE(form);
        // Needed in each round, because the command below deletes the file before it loads the
        // backup.
        WriteFile("TAVO.CNF", file);
        // The commands are joined with &&, so a listing that fails stops the chain and its status
        // is the one checked. TAVO.CNF is removed in between: what is compared at the end can only
        // have come from the backup.
        const std::string command = std::string(TAVO_BINARY) + " " + form + " > backup && rm TAVO.CNF && " +
                                    TAVO_BINARY + " --load - < backup 2> err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile("err.txt");
        EXPECT_EQ(ReadFile("TAVO.CNF"), file);
    }
}

// The number of entries in problems matters too: it is the exact number of lines expected on
// standard error, so an extra complaint fails the case just as a lacking one does.
struct CheckCase {
    const char* name;
    std::string file;
    std::vector<std::string> problems;  // a part of each line expected on standard error
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckFiles : public InTempDir, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckFiles, ListsEveryProblemAndLeavesTheFile) {
    const CheckCase& c = GetParam();
    WriteFile("TAVO.CNF", c.file);
    BinaryRun run;
    RunBinary({"--check"}, run);
    // Each case in the table has at least one problem, so the status is 1 throughout. Files
    // without a problem are in the CommandLines table, with status 0.
    EXPECT_EQ(run.status, 1);
    int lines = 0;
    for (const char ch : run.err) lines += ch == '\n';
    // The count and the searches work together: the searches show that each expected problem is
    // named, the count that no other line was added. The order of the lines is not checked.
    EXPECT_EQ(lines, static_cast<int>(c.problems.size())) << run.err;
    for (const std::string& p : c.problems) EXPECT_NE(run.err.find(p), std::string::npos) << p << "\n" << run.err;
    EXPECT_EQ(ReadFile("TAVO.CNF"), c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckFiles,
    ::testing::Values(
        CheckCase{"Empty", "", {"TAVO.CNF: the file is empty: the program deletes the file"}},
        CheckCase{"WrongVersion", "TAVO ORIGINAL 5.8 A\r\n", {"line 1 is \"TAVO ORIGINAL 5.8 A\", not"}},
        // A first line is cut only where it is long, with or without a line end.
        CheckCase{"AByteOrderMark",
                  "\xEF\xBB\xBF" + Defaults(),
                  {"TAVO.CNF: line 1 begins with a byte-order mark: the program passes over it"}},
        CheckCase{"WrongVersionWithoutALineEnd", "OLDVER", {"line 1 is \"OLDVER\", not"}},
        CheckCase{"LongFirstLine", std::string(70, 'v'), {"line 1 is \"" + std::string(60, 'v') + "\"..., not"}},
        CheckCase{"MissingLines",
                  Defaults().substr(0, Defaults().find("\r\nTRUE\r\n")) + "\r\n",
                  {"13 lines instead of 34: TaxOnLabor to FooterLine6 are missing"}},
        CheckCase{"OnlyTheVersionLine",
                  "TAVO ORIGINAL 5.8\r\n",
                  {"TAVO.CNF: 1 line instead of 34: SalesCategory1 to FooterLine6 are missing"}},
        CheckCase{"OneLineMissing",
                  Defaults().substr(0, Defaults().rfind("The Configure")),
                  {"TAVO.CNF: 33 lines instead of 34: FooterLine6 is missing"}},
        CheckCase{"ValuesNoScreenGives",
                  FileWith({{TaxRate, "1.5"},
                            {StartLine, "20"},
                            {SalesCategory1 + 3, "ABCDEFGHIJKLMN"},
                            {HeaderLine1 + 1, "a\x07z"},
                            {InvoiceCopies, "0"},
                            {StartingCustomerId, ""},
                            {TaxOnLabor, "Yes"},
                            {AddressTab, "0"},
                            {FooterLine1 + 2, std::string(51, 'x')}}),
                  {"line 19: TaxRate \"1.5\": a number not above .999",
                   "line 21: StartLine \"20\": nothing, or up to 2 digits from 0 to 15",
                   "line 5: SalesCategory4 \"ABCDEFGHIJKLMN\": at most 11 characters",
                   "line 24: HeaderLine2 \"a•z\": control characters",
                   "line 18: InvoiceCopies \"0\": its screen stores \"1\" instead",
                   "line 13: StartingCustomerId \"\": its screen stores \"0\" instead",
                   "line 14: TaxOnLabor \"Yes\": TRUE or FALSE", "line 22: AddressTab \"0\"",
                   "line 31: FooterLine3 \"" + std::string(51, 'x') + "\": at most 50 characters"}},
        CheckCase{"NegativeRate",
                  FileWith({{TaxRate, "-.5"}}),
                  {"line 19: TaxRate \"-.5\": a number not above .999 nor below 0"}},
        // Lines end in LF, a lone CR or CR LF, and a last one without an end counts.
        CheckCase{"MissingLinesOfEveryEnd",
                  "TAVO ORIGINAL 5.8\nA\rB\r\nC",
                  {"4 lines instead of 34: SalesCategory4 to FooterLine6 are missing"}},
        // The program reads 34 lines; the next save drops the rest.
        CheckCase{"ExtraLines",
                  Defaults() + "old line\r\nanother\nthird",
                  {"TAVO.CNF line 35: 37 lines instead of 34: the program reads the first 34, and its next save drops "
                   "the rest"}},
        CheckCase{
            "HeadingCharactersOfNoStyle",
            FileWith({{LeftFiller, "<"}}),
            {"lines 15 to 17: LineChar \"-\", LeftFiller \"<\", RightFiller \"|\": not one of the heading styles"}}),
    [](const ::testing::TestParamInfo<CheckCase>& param) { return std::string(param.param.name); });

TEST_F(InTempDir, CheckOfAFileThatCannotBeRead) {
    // A directory in the file's place cannot be read as a file by any user, root included, so this
    // needs no change of user or of permissions.
    ASSERT_EQ(::mkdir("TAVO.CNF", 0755), 0);
    BinaryRun run;
    RunBinary({"--check"}, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("TAVO.CNF: cannot be read (it is a directory): "), std::string::npos) << run.err;
}

// Files the screens neither replace nor delete are left alone here too, and
// the failure is said.
TEST_F(InTempDir, FilesThatMayNotBeReplacedOrRead) {
    // With the directory open to everyone, replacing or deleting a file in it is allowed as far as
    // the directory goes. The refusals that follow are therefore about the file's own mode. It
    // also lets the runs as another user work here.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const std::string file = FileWith({{TaxRate, ".07"}});
    WriteFile("TAVO.CNF", file);
    // Root may write to a file in spite of mode 0444, so when the tests run as root the refusal
    // expected here cannot come from a failed open: the program has to respect the mode itself.
    ASSERT_EQ(::chmod("TAVO.CNF", 0444), 0);
    BinaryRun run;
    RunBinary({"--set", "TaxRate=.08"}, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("settings not saved - 'TAVO.CNF' cannot be written"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile("TAVO.CNF"), file);
    // RunBinary appends to the strings, so without this reset the message of the run before would
    // still be there, and a search could find it and pass wrongly.
    run = {};
    RunBinary({"--reset"}, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("settings not reset - 'TAVO.CNF' cannot be deleted: it is read-only\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile("TAVO.CNF"), file);
    WriteFile("in", "TaxRate=.08\n");
    run = {};
    RunBinary({"--load", "in"}, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("settings not saved - 'TAVO.CNF' cannot be written: it is read-only\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile("TAVO.CNF"), file);
    // A directory that refuses the unlink: the system's own words.
    if (::geteuid() == 0) {
        // Deleting a file needs write permission on its directory, not on the file. The directory
        // belongs to root with mode 0755 while the file is open to all with 0666, so the other
        // user may write the file but not unlink it. Only root can set this up and then switch to
        // another user.
        ASSERT_EQ(::mkdir("locked", 0755), 0);
        WriteFile("locked/TAVO.CNF", file);
        ASSERT_EQ(::chmod("locked/TAVO.CNF", 0666), 0);
        run = {};
        RunBinary({"-C", "locked", "--reset"}, run, true);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("settings not reset - 'TAVO.CNF' cannot be deleted: Permission denied\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFile("locked/TAVO.CNF"), file);
    }

    // Unreadable to the user: nothing is listed as if it were the settings.
    ASSERT_EQ(::chmod("TAVO.CNF", 0200), 0);
    // Mode 0200 lets the owner write and nobody read. Root would read the file all the same, which
    // is why these runs change the user. --set is among them because it keeps the other values and
    // so has to read them before it can save.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--list"}, {"--get", "TaxRate"}, {"--report"}, {"--set", "TaxRate=.08"}}) {
        run = {};
        RunBinary(args, run, true);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_NE(run.err.find("'TAVO.CNF' cannot be read: access denied\n"), std::string::npos)
            << args[0] << ": " << run.err;
    }
    // Made readable again first: when the tests do not run as root, the comparison that follows
    // could not open the file either.
    ASSERT_EQ(::chmod("TAVO.CNF", 0644), 0);
    EXPECT_EQ(ReadFile("TAVO.CNF"), file);
}

TEST_F(InTempDir, DirectoryOption) {
    // The directory is created without a TAVO.CNF, so the first run also shows that --set creates
    // the file there and not in the directory the command started from.
    ASSERT_EQ(::mkdir("shop", 0755), 0);
    BinaryRun run;
    RunBinary({"-C", "shop", "--set", "TaxRate=.075"}, run);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    EXPECT_EQ(ReadFile("shop/TAVO.CNF"), FileWith({{TaxRate, ".075"}}));
    run = {};
    // The runs here cover the three spellings of the option, its place before or after the other
    // options, and a relative as well as an absolute path.
    RunBinary({"--directory=shop", "--get", "TaxRate"}, run);
    EXPECT_EQ(run.out, ".075\n");
    run = {};
    RunBinary({"--get", "TaxRate", "--directory", dir_ + "/shop"}, run);
    EXPECT_EQ(run.out, ".075\n");

    run = {};
    RunBinary({"-C", "nowhere", "--list"}, run);
    // A directory that cannot be entered counts as a mistake in the command line, with status 2,
    // and not as a failure on the settings file, which would give 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot enter the directory 'nowhere': No such file or directory"), std::string::npos)
        << run.err;
    run = {};
    // Naming the same directory twice is refused as well; the program is not expected to compare
    // the two or to enter one from within the other.
    RunBinary({"-C", "shop", "-C", "shop", "--list"}, run);
    EXPECT_EQ(run.status, 2);
}

// A file named on the command line is named from where the command was
// typed, whatever -C says; "-" is standard input there too.
TEST_F(InTempDir, LoadNamesItsFileFromWhereTheCommandWasTyped) {
    ASSERT_EQ(::mkdir("shop", 0755), 0);
    // Both directories hold a file of this name with different rates, so the stored value tells
    // which one was read: .07 is the one beside the caller, .09 would be the one inside shop.
    WriteFile("m.settings", "TaxRate=.07\n");
    WriteFile("shop/m.settings", "TaxRate=.09\n");
    BinaryRun run;
    RunBinary({"-C", "shop", "--load", "m.settings"}, run);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile("shop/TAVO.CNF"), FileWith({{TaxRate, ".07"}}));
    EXPECT_FALSE(FileThere("TAVO.CNF"));
    run = {};
    // Here --load comes before the directory, so the meaning of the file's name must not depend on
    // the order of the options. The file already holds .07, so this run is judged by its status.
    RunBinary({"--load=m.settings", "--directory=shop"}, run);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string out;
    // The rate .08 is in neither of the two files, so finding it in TAVO.CNF proves that standard
    // input was read.
    EXPECT_EQ(Shell("printf 'TaxRate=.08\\n' | " + std::string(TAVO_BINARY) + " -C shop --load - 2>&1", out), 0) << out;
    EXPECT_EQ(ReadFile("shop/TAVO.CNF"), FileWith({{TaxRate, ".08"}}));
    // A missing file is named as given, and -C's own mistake comes first.
    run = {};
    RunBinary({"-C", "shop", "--load", "none"}, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot read 'none': No such file or directory"), std::string::npos) << run.err;
    run = {};
    // Both the directory and the file are wrong here. Status 2 and the message about the directory
    // show that the directory is dealt with before the input file is opened.
    RunBinary({"-C", "nowhere", "--load", "none"}, run);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot enter the directory 'nowhere'"), std::string::npos) << run.err;
}

// Input without end: --load stops at its score of refusals or at the
// largest input the program reads, and the file is as it was.
TEST_F(InTempDir, LoadOfEndlessInputEnds) {
    const std::string before = FileWith({{TaxRate, ".07"}});
    const std::string program = TAVO_BINARY;
    // The first input is made of short lines, so it can be stopped by counting refusals. The other
    // two never end a line, /dev/zero because it gives only zero bytes and the last because tr
    // removes the line feeds, so only the limit on size can stop them. The commands are put inside
    // single quotes below, hence the double quotes around \n.
    const struct {
        std::string command;
        std::string words;
    } cases[] = {
        {"yes SalesCategory1=x | " + program + " --load -", "too many lines refused: the rest was not read"},
        {program + " --load /dev/zero",
         "'/dev/zero': the input is larger than the 64 MiB the program reads: the rest was not read"},
        {"yes TaxRate=5 | tr -d \"\\n\" | " + program + " --load -", "larger than the 64 MiB the program reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The status checked below is the program's, since a pipeline returns that of its last
        // command; how yes ends does not matter. If the time runs out, timeout returns 124, which
        // is not the 1 expected.
        WriteFile("TAVO.CNF", before);
        std::string out;
        // timeout ends a run that would never end, so the case fails instead.
        EXPECT_EQ(Shell("timeout 60 sh -c '" + c.command + "' 2>&1", out), 1) << out;
        EXPECT_NE(out.find(c.words), std::string::npos) << out;
        EXPECT_NE(out.find("tavo-config: nothing was changed\n"), std::string::npos) << out;
        EXPECT_EQ(ReadFile("TAVO.CNF"), before);
    }
}

// Memory that runs out is a failure said in words, never an abort, and
// nothing is written.
TEST_F(InTempDir, ReadersThatRunOutOfMemorySaySo) {
#ifdef TAVO_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator ends the process instead of failing an allocation";
#endif
    // ulimit -v counts in KiB, so 60000 is 61,440,000 bytes of address space. The inputs below
    // hold 60 MiB, or 62,914,560 bytes, which cannot fit, yet they stay under the 64 MiB at which
    // --load stops for size. exec puts the program in the shell's place, and the brackets used
    // below keep the limit inside a subshell.
    const std::string limited = "ulimit -v 60000; exec " + std::string(TAVO_BINARY) + " ";
    const std::string before = FileWith({{TaxRate, ".07"}});
    WriteFile("TAVO.CNF", before);
    std::string out;
    // The limit leaves room for the program itself.
    ASSERT_EQ(Shell("(" + limited + "--list) 2>&1", out), 0) << out;
    WriteFile("big.list", "HeaderLine1=" + std::string(std::size_t{60} << 20, 'x') + "\n");
    EXPECT_EQ(Shell("(" + limited + "--load big.list) 2>&1", out), 1) << out;
    // The whole output is compared, so an abort message or a half-finished report beside these two
    // lines would fail the test.
    EXPECT_EQ(out,
              "tavo-config: cannot read 'big.list': the program ran out of memory\ntavo-config: nothing was changed\n");
    EXPECT_EQ(ReadFile("TAVO.CNF"), before);
    EXPECT_TRUE(Temporaries(".").empty());

    // The first line is the right version, so the file is not refused for that reason and the
    // reading has to go on into the 60 MiB line.
    WriteFile("TAVO.CNF", kVersionTag + "\r\n" + std::string(std::size_t{60} << 20, 'y') + "\r\n");
    // --set is listed with the readers because it must load the present values before it saves. If
    // it went on after a failed read, it would replace them with defaults.
    for (const std::string options : {"--list", "--get SalesCategory1", "--report", "--set TaxRate=.05"}) {
        SCOPED_TRACE(options);
        EXPECT_EQ(Shell("(" + limited + options + ") 2>err.txt", out), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(ReadFile("err.txt"), "tavo-config: 'TAVO.CNF' cannot be read: the program ran out of memory\n");
    }
    // Run apart from the others because --check words the same failure in its own way, with the
    // reason in brackets.
    EXPECT_EQ(Shell("(" + limited + "--check) 2>err.txt", out), 1);
    EXPECT_NE(ReadFile("err.txt").find("cannot be read (the program ran out of memory)"), std::string::npos)
        << ReadFile("err.txt");
    EXPECT_TRUE(Temporaries(".").empty());
}

// The completion offers the names the program knows, after --get also
// after a comma, and the options.
TEST_F(InTempDir, CompletionNamesAreTheSettings) {
    const std::string script = std::string(TAVO_SOURCE_DIR) + "/tools/tavo-config.bash-completion";
    // offer stands in for bash at the Tab key: it sets the words typed and the index of the one
    // being completed. Word 0 is the command, so the number of arguments is also the index of the
    // last one: for --get '' it is 2, the empty word. Each call prints its offers on one line,
    // joined by blanks.
    WriteFile("complete.sh", "source '" + script +
                                 "'\n"
                                 "offer() { COMP_WORDS=(tavo-config \"$@\"); COMP_CWORD=$#; _tavo_config; "
                                 "echo \"${COMPREPLY[*]}\"; }\n"
                                 "offer --get ''; offer --set ''; offer --get TaxRate,Sta; offer --lo; offer --j\n");
    ASSERT_EQ(std::system("bash complete.sh > offered.txt"), 0);
    std::string get;
    std::string set;
    // Built in slot order and with a blank after each name, so HeadingStyle can follow directly as
    // the last offer. After --set each name carries its equals sign. For "TaxRate,Sta" the offers
    // repeat the part before the comma, because the completion replaces the whole word.
    for (int n = 1; n <= kSlots; ++n) {
        get += SettingName(n) + " ";
        set += SettingName(n) + "= ";
    }
    EXPECT_EQ(
        ReadFile("offered.txt"),
        get + "HeadingStyle\n" + set + "HeadingStyle=\nTaxRate,StartingCustomerId TaxRate,StartLine\n--load\n--json\n");
}

// --set against the screen: the same text typed into the setting's field, the
// screen completed, leaves the same value in the slot, or both refuse it.
struct TypedCase {
    int slot;          // 0: the heading style
    std::string text;  // CP437, as typed
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << (c.slot == 0 ? std::string("HeadingStyle") : SettingName(c.slot)) << "=\"" << Utf8(c.text) << "\"";
}

constexpr std::uint8_t kBackspace = 8;

// A count of 0 gives an empty list, which the screens below rely on when the field to be filled is
// the first one.
KeyList Repeat(const KeyPress& key, int times) {
    KeyList keys;
    for (int i = 0; i < times; ++i) keys.push_back(key);
    return keys;
}

// Types text into the slot's screen from the defaults; accepted is false when
// the screen would not let it go (it asks again until the keys run out).
void TypeIntoScreen(const TypedCase& c, SettingsTable& table, bool& accepted) {
    ProgramRun run;
    // The screen starts from the defaults in memory, so the field already holds text when it is
    // reached; that is what the backspaces below are for.
    ApplyDefaults(run.app.Settings);
    const KeyPress enter = kEnter;
    // Fifty is the length of the longest field, a header or footer line, so this empties any of
    // them. In shorter fields the surplus backspaces fall on an empty field.
    const KeyList clear = Repeat(KeyPress{kBackspace, 0}, 50);
    const KeyList typed = Keys(c.text);
    ScreenOutcome outcome = BackToMenu;
    const int n = c.slot;
    if (n == 0) {
        RunWith(run, Keys("C" + c.text), [&](App& app) { outcome = GraphicsScreen(app); });
    } else if (n <= LaborCategory) {
        // The screen asks for the categories one after another: n - 1 Enters pass over the earlier
        // ones, and of the LaborCategory - n + 1 after the text the first ends this field and the
        // others pass over the rest. That is LaborCategory Enters in all, whichever field is
        // tested, so a field that asks again leaves the screen without enough keys to return.
        RunWith(run, Repeat(enter, n - 1) + clear + typed + Repeat(enter, LaborCategory - n + 1),
                [](App& app) { EditCategoryNames(app); });
    } else if (n == StartingCustomerId || n == InvoiceCopies || n == TaxRate) {
        // The position of the field on its screen, which asks for the customer number, the copies
        // and the rate in that order. InvoiceCopies is field 1: one Enter before it and two after
        // it, three for the three fields.
        const int field = n == StartingCustomerId ? 0 : n == InvoiceCopies ? 1 : 2;
        RunWith(run, Repeat(enter, field) + clear + typed + Repeat(enter, 3 - field),
                [](App& app) { EditNumbers(app); });
    } else if (n == TaxOnLabor) {
        // The two letters have opposite meanings on the two screens: here B stands for TRUE, while
        // in the letterhead question below A does.
        RunWith(run, Keys(c.text == "TRUE" ? "B" : "A"), [](App& app) { EditLaborTax(app); });
    } else if (n == UseLetterhead) {
        // B leads on to the question for the start line, so it needs one more Enter to leave that
        // field; A returns without it.
        RunWith(run, c.text == "TRUE" ? Keys("A") : Keys("B") + enter, [&](App& app) { outcome = PaperScreen(app); });
    } else if (n == StartLine) {
        // The start line is asked only after B, so these keys answer the letterhead question too.
        // That does no harm, because the test compares only the slot named in the case.
        RunWith(run, Keys("B") + typed + enter, [&](App& app) { outcome = PaperScreen(app); });
    } else if (n == AddressTab) {
        RunWith(run, Keys("A") + typed + enter, [&](App& app) { outcome = EnvelopeScreen(app); });
    } else {
        // Header and footer lines have screens of their own with six fields each, so the position
        // is counted from the first line of the group. FooterLine3 gives k = 2: two Enters before
        // the text and four after it.
        const int first = n < FooterLine1 ? HeaderLine1 : FooterLine1;
        const int k = n - first;
        RunWith(run, Repeat(enter, k) + clear + typed + Repeat(enter, 6 - k), [&](App& app) {
            if (first == HeaderLine1)
                EditHeaderLines(app);
            else
                EditFooterLines(app);
        });
    }
    // The screen function returns only when every field was let go; otherwise the keys run out
    // first and the run ends differently. The table is copied in both cases, but it has a meaning
    // only when accepted is true.
    accepted = run.end == RunEnd::Returned;
    table = run.app.Settings;
}

class TypedOrSet : public InTempDir, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedOrSet, StoreTheSameValue) {
    const TypedCase& c = GetParam();
    SettingsTable typed;
    bool accepted = false;
    TypeIntoScreen(c, typed, accepted);

    // A fresh App, which shares nothing with the one used for the screen, so an equal result
    // cannot come from a value left over in memory.
    App app;
    CommandResult result;
    const std::string name = c.slot == 0 ? "HeadingStyle" : SettingName(c.slot);
    // The command line takes UTF-8 while the keys above are code page 437 bytes, so the text is
    // converted to keep both sides on the same characters. The byte 0x82 is typed as it is and
    // passed here as é.
    RunCommandLine(app, {"--set", name + "=" + Utf8(c.text)}, result);
    // The expected status is taken from the screen's behaviour and not from a list in this test.
    // When the rules of a screen change, --set has to change with them, or the cases concerned
    // fail here.
    ASSERT_EQ(result.Status, accepted ? CommandDone : CommandFailed) << result.Err;
    if (!accepted) {
        // No file was there at the start, so a refused value must not even create one that holds
        // the defaults.
        EXPECT_FALSE(FileThere("TAVO.CNF"));
        return;
    }
    if (c.slot == 0) {
        // A heading style is not stored as a letter: it sets three slots that follow each other,
        // from LineChar to RightFiller, and all three have to agree.
        for (int n = LineChar; n <= RightFiller; ++n) EXPECT_EQ(SlotInFile(n), typed[n]) << SettingName(n);
    } else {
        EXPECT_EQ(SlotInFile(c.slot), typed[c.slot]);
    }
}

std::vector<TypedCase> TypedCases() {
    std::vector<TypedCase> cases;
    // Odd slots get a word and even ones a single letter, so neighbouring categories differ and a
    // value stored one field too far would be noticed.
    for (int n = SalesCategory1; n <= LaborCategory; ++n) cases.push_back({n, n % 2 ? "Tools" : "x"});
    // The last text has 11 characters, exactly what a category holds. The blanks before and after
    // the others show whether both ways trim and fill alike.
    for (const char* text : {"", "ab  ", "  lead", "Caf\x82", "ABCDEFGHIJK"}) cases.push_back({SalesCategory1, text});
    for (const char* text : {"999", "", "000123", "123456"}) cases.push_back({StartingCustomerId, text});
    for (const char* text : {"0", "", "7"}) cases.push_back({InvoiceCopies, text});
    // The rates stand on both sides of the limit: .999 is the largest allowed and .9999 is just
    // above it. The empty text and the lone sign are there because something that is not a number
    // must also be treated alike on both sides.
    for (const char* text : {".065", ".999", "", "-1", "%", "1", "6.5%", ".9999"}) cases.push_back({TaxRate, text});
    for (const char* text : {"TRUE", "FALSE"}) {
        cases.push_back({TaxOnLabor, text});
        cases.push_back({UseLetterhead, text});
    }
    // Pairs at the edge of each range: 15 is the last start line and 16 the first one refused; in
    // the next list 45 and 46 do the same for the address tab, where 0 is refused as well.
    for (const char* text : {"", "0", "07", "15", "16", "99"}) cases.push_back({StartLine, text});
    for (const char* text : {"", "01", "45", "0", "00", "46"}) cases.push_back({AddressTab, text});
    // The header and footer slots follow each other without a gap, so one loop covers all twelve.
    // The slot number in the text makes each value different, and the two blanks at the end test
    // the trimming.
    for (int n = HeaderLine1; n <= FooterLine6; ++n) cases.push_back({n, "Line " + std::to_string(n) + "  "});
    // Fifty characters fill a line exactly, and the two bytes above 127 have to survive the way
    // through UTF-8 and back. The first header line and the last footer line stand for the rest,
    // as the two ends of the group.
    for (const std::string& text :
         {std::string(""), std::string("  lead"), std::string(50, 'Z'), std::string("\xb0\xe1")}) {
        cases.push_back({HeaderLine1, text});
        cases.push_back({FooterLine6, text});
    }
    // Slot 0 stands for the heading style. The small letter at the end checks that the screen and
    // the command line agree on upper and lower case.
    for (const char* letter : {"A", "B", "C", "D", "E", "F", "a"}) cases.push_back({0, letter});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EverySlot, TypedOrSet, ::testing::ValuesIn(TypedCases()));

}  // namespace
}  // namespace tavo::test
