// The printer on Windows: a page the spooler does not take is appended to
// TAVO.PRN whole, or not at all, and never to a read-only file.
#include <windows.h>

#include <filesystem>
#include <string>

#include "console/console.h"
#include "harness.h"
#include "platform-windows/codepage.h"
#include "platform-windows/printer.h"

namespace tavo::test {
namespace {

class WindowsPrinter : public InTempDir {
  protected:
    void SetUp() override {
        // This override replaces the base's SetUp, so the base must be called for the test to get
        // its directory; TAVO.PRN is named relative to it.
        InTempDir::SetUp();
        cp = LoadCodePage();
    }
    CodePage cp;
};

TEST_F(WindowsPrinter, ThePageAsUtf8KeepsLineEndsAndFormFeed) {
    // The box characters and 0x82 are translated through the code page, but CR, LF and form feed
    // stay control bytes, though on the screen 0x0D has a glyph of its own.
    EXPECT_EQ(PageToUtf8("\xC9\xCD\xBB A\x82\r\n\x0C"), "\u2554\u2550\u2557 A\u00e9\r\n\x0C");
}

TEST_F(WindowsPrinter, APrinterThatIsNotThereTakesNothing) {
    EXPECT_FALSE(SpoolPage(cp, L"No Such Printer Anywhere", "PAGE\r\n\x0C"));
}

TEST_F(WindowsPrinter, TheFileIsMadeThenAppendedTo) {
    PrintOutcome outcome = PrintQueued;
    outcome = AppendToPrinterFile("first\r\n");
    EXPECT_EQ(outcome, PrintSavedToFile);
    outcome = AppendToPrinterFile("second\r\n");
    EXPECT_EQ(outcome, PrintSavedToFile);
    // Both pages in order show that the second call neither emptied the file nor wrote over its
    // start.
    EXPECT_EQ(ReadFile("TAVO.PRN"), "first\r\nsecond\r\n");
}

TEST_F(WindowsPrinter, AReadOnlyFileOrADirectoryIsNotAppendedTo) {
    WriteFile("TAVO.PRN", "kept");
    ASSERT_TRUE(SetFileAttributesW(L"TAVO.PRN", FILE_ATTRIBUTE_READONLY));
    PrintOutcome outcome = PrintQueued;
    outcome = AppendToPrinterFile("page");
    EXPECT_EQ(outcome, PrintLost);
    EXPECT_EQ(ReadFile("TAVO.PRN"), "kept");
    // Windows will not delete a read-only file, so the attribute comes off first; the file must go
    // before a directory can take its name.
    SetFileAttributesW(L"TAVO.PRN", FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(L"TAVO.PRN"));

    ASSERT_TRUE(CreateDirectoryW(L"TAVO.PRN", nullptr));
    outcome = AppendToPrinterFile("page");
    EXPECT_EQ(outcome, PrintLost);
    // The failed append must leave the directory as it was, not put a file in its place.
    EXPECT_TRUE(std::filesystem::is_directory("TAVO.PRN"));
}

}  // namespace
}  // namespace tavo::test
