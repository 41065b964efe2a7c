// A program file's header judged after a start refused its format: a DOS
// program is told from a Windows one, a script and a cut file, read through
// the file seam as the device reads it; and the DOS emulator's command that
// starts such a program, from what the system says.
#include "devices/dos_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/emulator.h"
#include "harness.h"

namespace tavo::test {
namespace {

// A DOS header of size bytes whose word at 0x3C is newHeader.
std::string DosHeader(std::uint32_t newHeader, std::size_t size = 0x40) {
    std::string bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    if (size >= 0x40)
        for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>(newHeader >> (8 * i) & 0xFF);
    return bytes;
}

// The same with "PE\0\0" at newHeader, the file padded up to it.
std::string WindowsProgram(std::uint32_t newHeader) {
    std::string bytes = DosHeader(newHeader);
    bytes.resize(newHeader, '\x90');
    return bytes + std::string("PE\0\0", 4) + std::string(64, '\0');
}

TEST_F(InTempDir, DosProgramsToldFromOthers) {
    const std::string dosCode(0x200, '\xcd');
    const struct {
        const char* name;
        std::string bytes;
        bool dos;
    } cases[] = {
        {"MZ only", DosHeader(0x80) + dosCode, true},
        {"MZ with PE", WindowsProgram(0x80), false},
        // The offset lies beyond the first bytes read and its low byte is
        // zero, so a word read in the wrong order misses the signature.
        {"MZ with PE far in", WindowsProgram(0x12000), false},
        {"PE cut short at the end", WindowsProgram(0x80).substr(0, 0x82), true},
        {"new header past the end", DosHeader(0x10000) + dosCode, true},
        {"new header offset the largest word", DosHeader(0xFFFFFFFF) + dosCode, true},
        {"new header at 0: the MZ itself", DosHeader(0) + dosCode, true},
        {"only the fixed header, no word at 0x3C", DosHeader(0, 0x20), true},
        {"a short file", "MZ\x90", false},
        {"empty", "", false},
        {"a shell script", "#!/bin/sh\nexec dosbox TAVODOS.EXE\n", false},
        {"text without a first line for a shell", "echo MZ\n", false},
        {"ELF", std::string(1, '\x7f') + "ELF\x02\x01\x01" + std::string(57, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("TAVO.EXE", c.bytes);
        bool dos = !c.dos;
        dos = ProbeDosProgram("TAVO.EXE");
        EXPECT_EQ(dos, c.dos);
    }
}

TEST_F(InTempDir, NoDosProgramWhereNoFileCanBeRead) {
    bool dos = true;
    dos = ProbeDosProgram("TAVO.EXE");
    EXPECT_FALSE(dos);
    ASSERT_TRUE(std::filesystem::create_directory("TAVO.EXE"));
    dos = true;
    dos = ProbeDosProgram("TAVO.EXE");
    EXPECT_FALSE(dos);
}

using Words = std::vector<std::string>;

TEST(EmulatorCommand, TheShopsCommandIsPartedIntoWordsWithoutAShell) {
    const struct {
        const char* text;
        std::optional<Words> words;
    } cases[] = {
        {"dosbox", Words{"dosbox"}},
        {"  dosbox-x \t -conf  /etc/tavo.conf ", Words{"dosbox-x", "-conf", "/etc/tavo.conf"}},
        {"dosbox -conf \"/srv/main street/dosbox.conf\"", Words{"dosbox", "-conf", "/srv/main street/dosbox.conf"}},
        {"dosbox -conf '/srv/it\"s/d.conf'", Words{"dosbox", "-conf", "/srv/it\"s/d.conf"}},
        {"dosbox \"it's\"", Words{"dosbox", "it's"}},
        // Quotes join with what stands beside them; an empty pair is a word.
        {"a\"b c\"d ''", Words{"ab cd", ""}},
        // Nothing a shell would do: no variables, no globbing, no escapes.
        {"$HOME/bin/dosbox *.conf ~ a\\ b; rm", Words{"$HOME/bin/dosbox", "*.conf", "~", "a\\", "b;", "rm"}},
        {"", Words{}},
        {" \t ", Words{}},
        {"dosbox \"-conf", std::nullopt},
        {"dosbox 'a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitCommandWords(c.text), c.words);
    }
}

// Only what the emulator's mount command cannot carry is refused; quoted,
// blanks, quotes, shell and redirection signs and non-ASCII names mount as
// they are (each was run through the emulator), a per cent sign doubled for
// its start-up batch.
TEST(EmulatorCommand, TheDirectoryIsMountedWhole) {
    const struct {
        std::string dir;
        const char* mounted;  // nullptr: refused
    } cases[] = {
        {"/srv/shop", "mount c \"/srv/shop\""},
        {"/srv/main street", "mount c \"/srv/main street\""},
        {"/srv/it's <a|b> & c; d", "mount c \"/srv/it's <a|b> & c; d\""},
        {"/srv/caf\xc3\xa9/\xe6\x97\xa5", "mount c \"/srv/caf\xc3\xa9/\xe6\x97\xa5\""},
        {"/srv/100%/%PATH%", "mount c \"/srv/100%%/%%PATH%%\""},
        {"/srv/a\tb", "mount c \"/srv/a\tb\""},
        {"/srv/say\"hi\"", nullptr},
        {"/srv/two\nlines", nullptr},
        {"/srv/a\rb", nullptr},
        {"/srv/\x7f", nullptr},
        {"/" + std::string(199, 'x'), "fits"},
        {"/" + std::string(200, 'x'), nullptr},
        // Doubled, the sign counts twice.
        {"/" + std::string(189, 'x') + std::string(5, '%'), "fits"},
        {"/" + std::string(190, 'x') + std::string(5, '%'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir.substr(0, 40));
        const auto why = UnmountableReason(c.dir);
        EXPECT_EQ(why.has_value(), c.mounted == nullptr) << why.value_or("");
        if (c.mounted == nullptr || std::string(c.mounted) == "fits") continue;
        EXPECT_EQ(EmulatorArguments(c.dir, "TAVO.EXE"),
                  (Words{"-c", c.mounted, "-c", "c:", "-c", "TAVO.EXE", "-c", "exit"}));
    }
}

TEST(EmulatorCommand, TheCommandOrWhyNone) {
    const Words tail = EmulatorArguments("/srv/shop", "TAVO.EXE");
    const auto with = [&](Words head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const struct {
        const char* what;
        std::optional<std::string> variable;
        std::optional<std::string> found;
        bool display;
        std::string dir;
        Words argv;
        std::optional<std::string> program;
        const char* reason;  // a part of the line where nothing starts
    } cases[] = {
        {"the default", std::nullopt, "/usr/bin/dosbox", true, "/srv/shop", with({"dosbox"}), "/usr/bin/dosbox", ""},
        {"no emulator", std::nullopt, std::nullopt, true, "/srv/shop", Words{}, std::nullopt,
         "TAVO.EXE is a DOS program and no DOS emulator is at hand: install DOSBox (dosbox on the PATH) or name one "
         "in TAVO_DOS_EMULATOR (see the manual)"},
        {"no display", std::nullopt, "/usr/bin/dosbox", false, "/srv/shop", Words{}, std::nullopt,
         "dosbox has no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        // The shop's command is started as it stands, display or not.
        {"the shop's", "dosbox-x -conf 'my dosbox.conf'", std::nullopt, false, "/srv/shop",
         with({"dosbox-x", "-conf", "my dosbox.conf"}), std::nullopt, ""},
        {"turned off", "", "/usr/bin/dosbox", true, "/srv/shop", Words{}, std::nullopt,
         "TAVO_DOS_EMULATOR is empty, which turns the DOS emulator off"},
        {"turned off with blanks", "  ", "/usr/bin/dosbox", true, "/srv/shop", Words{}, std::nullopt, "is empty"},
        {"an open quote", "dosbox '-conf", std::nullopt, true, "/srv/shop", Words{}, std::nullopt,
         "TAVO_DOS_EMULATOR cannot be used: a quote in it is not closed"},
        {"no mount", std::nullopt, "/usr/bin/dosbox", true, "/srv/say\"hi", Words{}, std::nullopt,
         "the DOS emulator cannot mount its directory \"/srv/say\"hi\" as drive C: its name holds a double quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmulatorSystem system;
        system.Variable = c.variable;
        system.DefaultFound = c.found;
        system.Display = c.display;
        system.DefaultName = "dosbox";
        system.Directory = c.dir;
        const EmulatorStart start = PlanEmulatorStart(system, "TAVO.EXE");
        EXPECT_EQ(start.Argv, c.argv);
        EXPECT_EQ(start.Program, c.program);
        if (c.argv.empty()) {
            EXPECT_NE(start.Reason.find(c.reason), std::string::npos) << start.Reason;
            EXPECT_EQ(start.Reason.rfind("TAVO.EXE is a DOS program and ", 0), 0u) << start.Reason;
        }
    }
}

}  // namespace
}  // namespace tavo::test
