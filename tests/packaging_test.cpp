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
    const int status =
        Shell("groff -man -ww " + registers + " -Tutf8 -P-c " + Quoted(page) + " 2>groff-warnings.txt | col -bx", out);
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

}  // namespace
}  // namespace tavo::test
