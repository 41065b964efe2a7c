// A program file's header judged after a start refused its format: a DOS
// program is told from a Windows one, a script and a cut file, read through
// the file seam as the device reads it.
#include "devices/dos_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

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
        ProbeDosProgram("TAVO.EXE", dos);
        EXPECT_EQ(dos, c.dos);
    }
}

TEST_F(InTempDir, NoDosProgramWhereNoFileCanBeRead) {
    bool dos = true;
    ProbeDosProgram("TAVO.EXE", dos);
    EXPECT_FALSE(dos);
    ASSERT_TRUE(std::filesystem::create_directory("TAVO.EXE"));
    dos = true;
    ProbeDosProgram("TAVO.EXE", dos);
    EXPECT_FALSE(dos);
}

}  // namespace
}  // namespace tavo::test
