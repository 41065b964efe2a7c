// What the packages carry beside the program: the bash completion driven in
// bash, and the manual page's Linux and Windows texts as groff makes them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "settings/names.h"
#include "settings/settings.h"
#include "settings/slots.h"

namespace tavo::test {
namespace {

const std::string kSource = TAVO_SOURCE_DIR;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One completion request: the words bash hands the function (the command's
// own first), the last one being completed, and what it must offer.
struct CompletionCase {
    std::vector<std::string> words;
    bool equalsBreaksWords;  // "=" in COMP_WORDBREAKS, as bash has it by default
    std::string offers;      // COMPREPLY, joined by blanks
};

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// By default bash splits --set=TaxOnLabor=T into --set = TaxOnLabor = T; the
// cases give the words so split, and whole where "=" breaks nothing.
TEST_F(InTempDir, CompletionOffersNamesInAnyCaseAndTheValues) {
    ASSERT_EQ(::mkdir("shop", 0755), 0);
    ASSERT_EQ(::mkdir("shore", 0755), 0);
    WriteFile("shopping.list", "");
    const std::vector<CompletionCase> cases = {
        // Names typed in lower case, after --get, in a --get list, after --set.
        {{"--get", "taxr"}, true, "TaxRate"},
        {{"--get", "=", "taxr"}, true, "TaxRate"},
        {{"--get", "TaxRate,sta"}, true, "TaxRate,StartingCustomerId TaxRate,StartLine"},
        {{"--get", "taxrate,STARTL"}, true, "taxrate,StartLine"},
        {{"--get", "=", "TaxRate,sta"}, true, "TaxRate,StartingCustomerId TaxRate,StartLine"},
        {{"--get", "headings"}, true, "HeadingStyle"},
        {{"--set", "taxo"}, true, "TaxOnLabor="},
        {{"--set", "=", "ta"}, true, "TaxOnLabor= TaxRate="},
        {{"--set", "=", "useL"}, true, "UseLetterhead="},
        // Right after --set=, every name.
        {{"--set", "="},
         true,
         "SalesCategory1= SalesCategory2= SalesCategory3= SalesCategory4= SalesCategory5= SalesCategory6= "
         "SalesCategory7= SalesCategory8= SalesCategory9= SalesCategory10= LaborCategory= StartingCustomerId= "
         "TaxOnLabor= LineChar= LeftFiller= RightFiller= InvoiceCopies= TaxRate= UseLetterhead= StartLine= "
         "AddressTab= HeaderLine1= HeaderLine2= HeaderLine3= HeaderLine4= HeaderLine5= HeaderLine6= FooterLine1= "
         "FooterLine2= FooterLine3= FooterLine4= FooterLine5= FooterLine6= HeadingStyle="},
        // The values, the word after the "=" alone being replaced.
        {{"--set", "TaxOnLabor", "="}, true, "TRUE FALSE"},
        {{"--set", "TaxOnLabor", "=", "t"}, true, "TRUE"},
        {{"--set", "useletterhead", "=", "F"}, true, "FALSE"},
        {{"--set", "=", "UseLetterhead", "="}, true, "TRUE FALSE"},
        {{"--set", "HeadingStyle", "="}, true, "A B C D E F"},
        {{"--set", "=", "headingstyle", "=", "c"}, true, "C"},
        {{"--set", "HeadingStyle", "=", "G"}, true, ""},
        {{"--set", "TaxRate", "="}, true, ""},
        {{"--set", "Nothing", "=", "T"}, true, ""},
        // "=" breaking no words: the whole argument is the word replaced.
        {{"--set=TaxOnLabor=T"}, false, "--set=TaxOnLabor=TRUE"},
        {{"--set=tax"}, false, "--set=TaxOnLabor= --set=TaxRate="},
        {{"--set", "headingstyle=e"}, false, "headingstyle=E"},
        {{"--get=TaxRate,sta"}, false, "--get=TaxRate,StartingCustomerId --get=TaxRate,StartLine"},
        {{"--directory=sh"}, false, "--directory=shop --directory=shore"},
        // Directories, files and the options themselves.
        {{"-C", "sh"}, true, "shop shore"},
        {{"--directory", "=", "sh"}, true, "shop shore"},
        {{"--load", "shopp"}, true, "shopping.list"},
        {{"--lo"}, true, "--load"},
        {{"--List"}, true, ""},
        // Only what may follow the options given: one mode (--get and --set
        // again after themselves), --json where it goes, one directory,
        // nothing after "--".
        {{""}, true, "-C --directory= --list --get --set --load --json --reset --report --check --help --version --"},
        {{"--list", ""}, true, "-C --directory= --json --"},
        {{"--list", "--"}, true, "--directory= --json --"},
        {{"--check", "--json", ""}, true, "-C --directory= --"},
        {{"--json", ""}, true, "-C --directory= --list --get --check --"},
        {{"--get", "TaxRate", ""}, true, "-C --directory= --get --json --"},
        {{"--get=TaxRate", ""}, false, "-C --directory= --get --json --"},
        {{"--set", "TaxRate=.05", ""}, false, "-C --directory= --set --"},
        {{"--set", "TaxRate", "=", ".05", ""}, true, "-C --directory= --set --"},
        {{"--set", "=", "TaxRate", "=", ".05", "--s"}, true, "--set"},
        // A value that looks like an option is still a value.
        {{"--set", "FooterLine1", "=", "--list", ""}, true, "-C --directory= --set --"},
        {{"--load", "--list", ""}, true, "-C --directory= --"},
        {{"--reset", "--j"}, true, ""},
        {{"-C", "shop", "--report", ""}, true, "--"},
        {{"--directory=shop", "--l"}, false, "--list --load"},
        {{"--list", "--", ""}, true, ""},
    };
    std::string script = "source " + Quoted(kSource + "/tools/tavo-config.bash-completion") +
                         "\n"
                         "offer() { COMP_WORDS=(tavo-config \"$@\"); COMP_CWORD=$#; _tavo_config; "
                         "local IFS=' '; echo \"${COMPREPLY[*]}\"; }\n"
                         "breaking=$COMP_WORDBREAKS\n"
                         "[[ $breaking == *=* ]] || exit 3\n";
    for (const CompletionCase& c : cases) {
        script += std::string("COMP_WORDBREAKS=") + (c.equalsBreaksWords ? "$breaking" : "' '") + "; offer";
        for (const std::string& w : c.words) script += " " + Quoted(w);
        script += "\n";
    }
    WriteFile("complete.sh", script);
    std::string out;
    ASSERT_EQ(Shell("bash complete.sh 2>&1", out), 0);
    const std::vector<std::string> offered = Lines(out);
    ASSERT_EQ(offered.size(), cases.size()) << out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string typed;
        for (const std::string& w : cases[i].words) typed += (typed.empty() ? "" : " ") + Quoted(w);
        // Directories come in the file system's order.
        std::string line = offered[i];
        if (cases[i].words[0] == "-C" || cases[i].words[0].rfind("--directory", 0) == 0) {
            std::istringstream in(line);
            std::vector<std::string> words;
            for (std::string w; in >> w;) words.push_back(w);
            std::sort(words.begin(), words.end());
            line.clear();
            for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
        }
        EXPECT_EQ(line, cases[i].offers) << "tavo-config " << typed
                                         << (cases[i].equalsBreaksWords ? "" : " (\"=\" breaking no words)");
    }
}

// The manual page as groff sets it for the system that W names (unset: the
// Linux manual, as man shows it); warnings gets what groff warned about.
void Render(const std::string& page, const std::string& registers, std::string& text, std::string& warnings) {
    std::string out;
    const int status = Shell(
        "groff -t -man -ww " + registers + " -Tutf8 -P-c " + Quoted(page) + " 2>groff-warnings.txt | col -bx", out);
    text = status == 0 ? out : "";
    warnings = ReadFile("groff-warnings.txt");
}

// Whether the set text holds the words, whatever the lines and the
// justification between them.
bool Has(const std::string& text, const std::string& words) {
    std::string flat;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r';
        if (!blank)
            flat += c;
        else if (!flat.empty() && flat.back() != ' ')
            flat += ' ';
    }
    return flat.find(words) != std::string::npos;
}

// The manual's text for one system: its own blocks kept, the other's cut.
// Blocks open with ".if \nW \{\" (Windows) or ".if !\nW \{\" (Linux) and
// close with ".\}", never nested; problem names a block that is not so.
void OneSystemSource(const std::string& source, bool windows, std::string& kept, std::string& problem) {
    kept.clear();
    problem.clear();
    enum { Both, LinuxOnly, WindowsOnly } in = Both;
    int n = 0;
    for (const std::string& line : Lines(source)) {
        ++n;
        const bool opensWindows = line == ".if \\nW \\{\\";
        const bool opensLinux = line == ".if !\\nW \\{\\";
        if (opensWindows || opensLinux) {
            if (in != Both) problem = "line " + std::to_string(n) + ": a block opened inside another";
            in = opensWindows ? WindowsOnly : LinuxOnly;
            continue;
        }
        if (line == ".\\}" && in != Both) {
            in = Both;
            continue;
        }
        if (in == Both || (in == WindowsOnly) == windows) kept += line + "\n";
    }
    if (in != Both) problem = "a block is not closed at the end";
}

TEST_F(InTempDir, ManualForEachSystemIsItsOwnBlocksAlone) {
    const std::string page = kSource + "/man/tavo-config.1";
    const std::string source = ReadFile(page);
    for (const bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows" : "Linux");
        std::string kept;
        std::string problem;
        OneSystemSource(source, windows, kept, problem);
        ASSERT_EQ(problem, "");
        WriteFile("alone.1", kept);
        std::string whole;
        std::string alone;
        std::string warnings;
        Render(page, windows ? "-rW1" : "", whole, warnings);
        EXPECT_EQ(warnings, "");
        ASSERT_NE(whole, "");
        Render("alone.1", windows ? "-rW1" : "", alone, warnings);
        EXPECT_EQ(whole, alone);
    }
    std::string unset;
    std::string zero;
    std::string warnings;
    Render(page, "", unset, warnings);
    Render(page, "-rW0", zero, warnings);
    EXPECT_EQ(unset, zero);
}

// Words of the terminal device and of the Windows console device: each in
// its own system's manual alone.
TEST_F(InTempDir, ManualEachSystemHasItsOwnWords) {
    struct Word {
        std::string text;
        bool linuxOnly;  // else Windows only
    };
    const std::vector<Word> words = {
        {"TERM", true},
        {"terminfo", true},
        {"lp(1)", true},
        {"kill -TSTP", true},
        {"fg brings", true},
        {"tmux", true},
        {"GNOME Terminal", true},
        {"./TAVO.EXE", true},
        {"in its place", true},
        {"symbolic link", true},
        {"screen buffer of its own", false},
        {"with Beep", false},
        {"print spooler", false},
        {"default printer", false},
        {"waits for it", false},
        {"read-only attribute", false},
        {"without regard to case", false},
        {"Wine", false},
        {"Command Prompt", false},
    };
    std::string linuxText;
    std::string warnings;
    Render(kSource + "/man/tavo-config.1", "-rHY=0", linuxText, warnings);
    ASSERT_NE(linuxText, "");
    std::string out;
    ASSERT_EQ(Shell("bash " + Quoted(kSource + "/tools/windows-release") + " --manual tavo-config.txt 2>&1", out), 0)
        << out;
    const std::string windows = ReadFile("tavo-config.txt");
    for (const Word& w : words) {
        EXPECT_EQ(Has(linuxText, w.text), w.linuxOnly) << "\"" << w.text << "\" in the Linux manual";
        EXPECT_EQ(Has(windows, w.text), !w.linuxOnly) << "\"" << w.text << "\" in the Windows manual";
    }
    EXPECT_TRUE(Has(windows, "Windows"));

    // Notepad's text: every line ended by CR LF, no highlighting left, ASCII.
    ASSERT_GT(windows.size(), 1000u);
    int lines = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i] == '\n') {
            ++lines;
            ASSERT_TRUE(i > 0 && windows[i - 1] == '\r') << "line " << lines << " ends without CR";
        } else if (windows[i] == '\r') {
            ASSERT_TRUE(i + 1 < windows.size() && windows[i + 1] == '\n') << "a CR alone after line " << lines;
        }
        ASSERT_NE(windows[i], '\b') << "overstrike left in line " << lines + 1;
        ASSERT_NE(windows[i], '\x1b') << "escape sequence left in line " << lines + 1;
        // Plain ASCII reads the same in every code page Notepad may guess.
        ASSERT_LT(static_cast<unsigned char>(windows[i]), 0x80u) << "a byte beyond ASCII in line " << lines + 1;
    }
    EXPECT_EQ(windows.back(), '\n');
}

// The settings' names, in slot order, as the table has them.
std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    for (int n = 1; n <= kSlots; ++n) names.push_back(SettingName(n));
    return names;
}

// "SalesCategory10" as "SalesCategory" and 10.
std::pair<std::string, int> Numbered(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0) --digits;
    return {name.substr(0, digits), digits == name.size() ? -1 : std::stoi(name.substr(digits))};
}

// The manual's list of settings, "A to B" spelled out: every name of the
// table, in its order, and no other.
TEST(SettingLists, TheManualNamesEverySettingInSlotOrder) {
    const std::vector<std::string> lines = Lines(ReadFile(kSource + "/man/tavo-config.1"));
    const auto start = std::find(lines.begin(), lines.end(), "Settings are named as in the list below, in slot order:");
    ASSERT_NE(start, lines.end());
    std::vector<std::string> listed;
    for (auto line = start + 1; line != lines.end() && line->find("Names match") == std::string::npos; ++line) {
        std::vector<std::string> words;
        std::istringstream in(*line);
        for (std::string word; in >> word;) {
            word.erase(std::remove_if(word.begin(), word.end(),
                                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }),
                       word.end());
            if (!word.empty() && word != "BR" && word != "and" && word != "to") words.push_back(word);
        }
        if (line->find("\" to \"") != std::string::npos && words.size() == 2) {
            const auto [first, from] = Numbered(words[0]);
            const auto [last, to] = Numbered(words[1]);
            ASSERT_EQ(first, last) << *line;
            ASSERT_LE(from, to) << *line;
            for (int k = from; k <= to; ++k) listed.push_back(first + std::to_string(k));
        } else {
            listed.insert(listed.end(), words.begin(), words.end());
        }
    }
    EXPECT_EQ(listed, TableNames());
}

// The quoted names of one of the Ansible module's lists, "NAME = (...)".
std::vector<std::string> AnsibleList(const std::string& module, const std::string& list) {
    std::vector<std::string> names;
    for (const std::string& line : Lines(module)) {
        if (line.rfind(list + " = (", 0) != 0) continue;
        for (std::size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at)) {
            const std::size_t end = line.find('"', at + 1);
            if (end == std::string::npos) break;
            names.push_back(line.substr(at + 1, end - at - 1));
            at = end + 1;
        }
    }
    return names;
}

// The Ansible module takes YAML's truth values for the truth settings and
// whole numbers for the settings whose field takes digits alone: the same
// sets as the table's, in lower case.
TEST(SettingLists, TheAnsibleModuleKnowsTheTruthAndNumberSettings) {
    const std::string module = ReadFile(kSource + "/contrib/ansible/plugins/modules/tavo_config.py");
    std::vector<std::string> truths;
    std::vector<std::string> numbers;
    for (int n = 1; n <= kSlots; ++n) {
        const SlotRow& row = SlotRowOf(n);
        std::string name = row.Name;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (row.Kind == TruthSlot) truths.push_back(name);
        if (row.Kind == TypedSlot && row.Entry.Allowed == ClassDigits) numbers.push_back(name);
    }
    EXPECT_EQ(AnsibleList(module, "TRUTH_SETTINGS"), truths);
    EXPECT_EQ(AnsibleList(module, "NUMBER_SETTINGS"), numbers);
}

// The rows of the manual page's key table, each key beside its action, as
// its source gives them (groff's "\-" as the dash it sets).
std::vector<std::pair<std::string, std::string>> KeyTableRows(const std::string& source) {
    std::vector<std::pair<std::string, std::string>> rows;
    bool inTable = false;
    bool inRows = false;
    for (std::string line : Lines(source)) {
        if (line == ".TS") inTable = true;
        if (line == ".TE") break;
        if (!inTable) continue;
        if (!inRows) {
            inRows = !line.empty() && line.back() == '.';  // the last line of the format
            continue;
        }
        for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        const std::size_t bar = line.find('|');
        if (bar != std::string::npos) rows.emplace_back(line.substr(0, bar), line.substr(bar + 1));
    }
    return rows;
}

// Both manuals as their users get them: the Linux one by the README's own
// groff command and by man, the Windows one by the release script. The key
// table is set as a table, never shown as its source.
TEST_F(InTempDir, ManualsSetTheKeyTable) {
    const std::string source = ReadFile(kSource + "/man/tavo-config.1");
    const auto rows = KeyTableRows(source);
    ASSERT_GT(rows.size(), 10u);
    const std::string readme = ReadFile(kSource + "/README.md");
    const std::size_t start = readme.find("`groff ");
    ASSERT_NE(start, std::string::npos);
    const std::string readmeCommand = readme.substr(start + 1, readme.find('`', start + 1) - start - 1);
    std::string out;
    ASSERT_EQ(Shell("bash " + Quoted(kSource + "/tools/windows-release") + " --manual windows.txt 2>&1", out), 0)
        << out;
    const struct {
        const char* name;
        std::string command;
    } manuals[] = {
        {"the README's groff command", "cd " + Quoted(kSource) + " && " + readmeCommand + " 2>&1 | col -bx"},
        {"man",
         "MANWIDTH=80 MAN_KEEP_FORMATTING= man -l " + Quoted(kSource + "/man/tavo-config.1") + " 2>&1 | col -bx"},
        {"the Windows release's manual", "cat windows.txt"},
    };
    for (const auto& manual : manuals) {
        SCOPED_TRACE(manual.name);
        std::string text;
        ASSERT_EQ(Shell(manual.command, text), 0) << text;
        EXPECT_EQ(text.find(".TS"), std::string::npos);
        EXPECT_EQ(text.find(".TE"), std::string::npos);
        EXPECT_EQ(text.find("tab("), std::string::npos);
        EXPECT_EQ(text.find("Key|Action"), std::string::npos);
        for (const auto& [key, action] : rows) {
            // The key, blanks, and its action on one line of the text.
            bool found = false;
            for (const std::string& line : Lines(text)) {
                const std::size_t k = line.find(key + "  ");
                if (k == std::string::npos) continue;
                const std::size_t a = line.find_first_not_of(' ', k + key.size());
                found = found || (a != std::string::npos && line.compare(a, action.size(), action) == 0);
            }
            EXPECT_TRUE(found) << key << " | " << action;
        }
    }
}

// tools/check-format names the files that differ from the tree's
// .clang-format, whatever directory they are in, and --fix formats them.
TEST_F(InTempDir, CheckFormatNamesTheFilesThatDiffer) {
    std::string out;
    if (Shell("command -v clang-format", out) != 0) GTEST_SKIP() << "clang-format is not installed";
    WriteFile("good.cpp", "int Twice(int n) { return 2 * n; }\n");
    WriteFile("bad.cpp", "int  Twice( int n ){return 2*n;}\n");
    const std::string check = "bash " + Quoted(kSource + "/tools/check-format") + " ";
    EXPECT_EQ(Shell(check + Quoted(dir_ + "/good.cpp") + " 2>&1", out), 0) << out;
    EXPECT_EQ(Lines(out).back(), "1 passed, 0 failed");
    EXPECT_EQ(Shell(check + Quoted(dir_ + "/good.cpp") + " " + Quoted(dir_ + "/bad.cpp") + " 2>&1", out), 1) << out;
    EXPECT_NE(out.find("not formatted: " + dir_ + "/bad.cpp\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("good.cpp"), std::string::npos) << out;
    EXPECT_EQ(Lines(out).back(), "1 passed, 1 failed");
    EXPECT_EQ(Shell(check + "--fix " + Quoted(dir_ + "/bad.cpp") + " 2>&1", out), 0) << out;
    EXPECT_EQ(ReadFile("bad.cpp"), ReadFile("good.cpp"));
}

// The README's indented block that comes first after the line that begins
// with marker, its lines without their indent.
std::vector<std::string> ReadmeBlockAfter(const std::string& marker) {
    std::vector<std::string> block;
    bool found = false;
    for (const std::string& line : Lines(ReadFile(kSource + "/README.md"))) {
        if (!found) {
            found = line.rfind(marker, 0) == 0;
            continue;
        }
        if (line.rfind("    ", 0) == 0) {
            block.push_back(line.substr(4));
        } else if (!block.empty() && !line.empty()) {
            break;
        } else if (!block.empty()) {
            block.push_back("");
        }
    }
    while (!block.empty() && block.back().empty()) block.pop_back();
    return block;
}

std::string ProgramPath() {
    const std::string program = TAVO_BINARY;
    return "PATH=" + Quoted(program.substr(0, program.rfind('/'))) + ":\"$PATH\" ";
}

// The README's examples from scripts, as written: the restore of one shop's
// backup into another comes first.
TEST_F(InTempDir, ReadmeScriptExamplesRunAsWritten) {
    const std::vector<std::string> lines = ReadmeBlockAfter("## From scripts");
    ASSERT_GE(lines.size(), 2u);
    ASSERT_NE(lines[1].find("--load"), std::string::npos) << lines[1];
    ASSERT_EQ(::mkdir("shops", 0755), 0);
    ASSERT_EQ(::mkdir("shops/main-street", 0755), 0);
    ASSERT_EQ(::mkdir("shops/new-shop", 0755), 0);
    const std::string shop = FileWith({{TaxRate, ".0725"}, {FooterLine1, "CLOSED SUNDAYS"}});
    WriteFile("shops/main-street/TAVO.CNF", shop);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        WriteFile("example.sh", line + "\n");
        std::string out;
        EXPECT_EQ(Shell(ProgramPath() + "bash example.sh 2>&1", out), 0) << out;
    }
    EXPECT_EQ(ReadFile("shops/new-shop/TAVO.CNF"), shop);
    EXPECT_EQ(ReadFile("TAVO.CNF"), FileWith({{TaxRate, ".065"}, {HeaderLine1, "SMITH & SONS HARDWARE"}}));
}

// The stand-in TAVO.EXE of the README's first try prints and waits.
TEST_F(InTempDir, ReadmeStandInTavoExe) {
    const std::vector<std::string> lines = ReadmeBlockAfter("### A first try without the invoicing program");
    std::string script;
    for (const std::string& line : lines)
        if (line.find("tools/run") == std::string::npos) script += line + "\n";  // the clone's path is the reader's
    ASSERT_NE(script.find("TAVO.EXE"), std::string::npos) << script;
    std::string out;
    WriteFile("first-try.sh", script);
    ASSERT_EQ(Shell("bash -e first-try.sh 2>&1", out), 0) << out;
    ASSERT_TRUE(FileThere("tavo-try/TAVO.EXE"));
    EXPECT_EQ(Shell("echo | tavo-try/TAVO.EXE", out), 0);
    EXPECT_NE(out.find("TAVO.EXE would start here"), std::string::npos) << out;
    // It waits: without an answer it is still there. The writer that never
    // answers keeps none of the output the test reads, so the look ends at once.
    EXPECT_EQ(Shell("(sleep 5 | tavo-try/TAVO.EXE) >/dev/null 2>&1 & p=$!; sleep 0.3; kill -0 $p && echo waiting; "
                    "kill $p",
                    out),
              0);
    EXPECT_EQ(out, "waiting\n");
}

// The README's trial inventory and playbook run as they stand on this
// machine, with only the shop's directory moved into the test's own.
TEST_F(InTempDir, ReadmeAnsibleTrialRuns) {
    std::string out;
    if (Shell("command -v ansible-playbook ansible-galaxy", out) != 0)
        GTEST_SKIP() << "ansible-core is not installed (tools/install-deps --test installs it)";
    std::string inventory;
    for (const std::string& line : ReadmeBlockAfter("To try it first on this machine alone")) {
        if (line.rfind("mkdir", 0) == 0) break;
        inventory += line + "\n";
    }
    ASSERT_NE(inventory.find("ansible_connection=local"), std::string::npos) << inventory;
    const std::string shopDir = dir_ + "/tavo-trial";
    const std::size_t at = inventory.find("/tmp/tavo-trial");
    ASSERT_NE(at, std::string::npos) << inventory;
    inventory.replace(at, std::string("/tmp/tavo-trial").size(), shopDir);
    WriteFile("trial.ini", inventory);
    std::string playbook;
    for (const std::string& line : ReadmeBlockAfter("this playbook (`shops.yml`)")) {
        if (line.rfind("ansible-playbook", 0) == 0) break;
        playbook += line + "\n";
    }
    WriteFile("shops.yml", playbook);
    ASSERT_EQ(::mkdir("tavo-trial", 0755), 0);
    const std::string environment = "ANSIBLE_CONFIG=" + Quoted(dir_ + "/none.cfg") +
                                    " ANSIBLE_HOME=" + Quoted(dir_ + "/home") +
                                    " ANSIBLE_LOCAL_TEMP=" + Quoted(dir_ + "/home/tmp") +
                                    " ANSIBLE_COLLECTIONS_PATH=" + Quoted(dir_ + "/collections") +
                                    " ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ";
    ASSERT_EQ(Shell(environment + "ansible-galaxy collection install --offline " +
                        Quoted(kSource + "/contrib/ansible") + " -p collections 2>&1",
                    out),
              0)
        << out;
    ASSERT_EQ(Shell(ProgramPath() + environment + "ansible-playbook -i trial.ini shops.yml --diff 2>&1", out), 0)
        << out;
    EXPECT_EQ(ReadFile("tavo-trial/TAVO.CNF"), FileWith({{TaxRate, ".065"},
                                                         {HeaderLine1, "TRIAL SHOP"},
                                                         {HeaderLine1 + 1, "12 Main Street"},
                                                         {HeaderLine1 + 2, "Springfield"},
                                                         {HeaderLine1 + 3, "Tel. 555-0100"},
                                                         {HeaderLine1 + 4, ""},
                                                         {HeaderLine6, ""}}));
}

}  // namespace
}  // namespace tavo::test
