// The command line the Windows console builds for a DOS emulator: the C
// runtime's parser (CommandLineToArgvW) gives every argument back whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devices/emulator.h"
#include "harness.h"
#include "platform-windows/run.h"

namespace tavo::test {
namespace {

std::vector<std::wstring> Parsed(const std::wstring& line) {
    int count = 0;
    // The first word is parsed by other rules: a program's name.
    const std::wstring whole = L"dosbox.exe " + line;
    wchar_t** args = CommandLineToArgvW(whole.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 1; args != nullptr && i < count; ++i) out.push_back(args[i]);
    if (args != nullptr) LocalFree(args);
    return out;
}

TEST(WindowsRun, EveryArgumentComesBackWhole) {
    const std::vector<std::vector<std::wstring>> cases = {
        {L"-c", L"mount c \"C:\\Shops\\Main Street\"", L"-c", L"c:", L"-c", L"TAVO.EXE", L"-c", L"exit"},
        {L"plain", L"two words", L"\ttab"},
        {L""},             // an empty argument stays one
        {L"a\\b\\\\c"},    // backslashes alone are plain
        {L"C:\\Shops\\"},  // before the closing quote, a backslash is doubled
        {L"mount c \"C:\\\""},
        {L"say \"hi\"", L"\"", L"\\\"", L"\\\\\"x"},
        {L"caf\u00e9 \u65e5\u672c"},
    };
    for (const auto& argv : cases) {
        const std::wstring line = CommandLineOf(argv);
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        EXPECT_EQ(Parsed(line), argv);
    }
    // Words that need no quotes are left bare.
    EXPECT_EQ(CommandLineOf({L"-c", L"c:", L"exit"}), L"-c c: exit");
}

TEST(WindowsRun, TheCodePageDecidesWhatTheEmulatorCanBeGiven) {
    EXPECT_TRUE(InAnsiCodePage(L"C:\\Shops\\Main Street"));
    EXPECT_TRUE(InAnsiCodePage(L""));
    // No ANSI code page holds both Greek and CJK.
    EXPECT_FALSE(InAnsiCodePage(L"C:\\\u03a9\u65e5\u672c"));
}

// On Windows the PATH's parts are parted by semicolons, and any regular
// file of the name will do.
TEST_F(InTempDir, DosboxExeIsFoundOnThePath) {
    std::filesystem::create_directories("a/dosbox.exe");  // a directory is no program
    std::filesystem::create_directory("b");
    WriteFile("b/dosbox.exe", "MZ");
    EXPECT_EQ(FindOnPath("dosbox.exe", "a;b", ';', false), "b/dosbox.exe");
    EXPECT_EQ(FindOnPath("dosbox.exe", "a", ';', false), std::nullopt);
}

}  // namespace
}  // namespace tavo::test
