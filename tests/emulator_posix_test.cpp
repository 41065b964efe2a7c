// The DOS emulator looked for on the PATH, with the execute bits and links
// of a POSIX system.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "devices/emulator.h"
#include "harness.h"

namespace tavo::test {
namespace {

// The emulator is looked for as a shell looks for a command: the first
// regular file of the name with an execute bit, in the PATH's order, an
// empty part standing for the current directory.
TEST_F(InTempDir, TheEmulatorIsFoundOnThePath) {
    for (const char* d : {"a", "b", "c", "d"}) ASSERT_TRUE(std::filesystem::create_directory(d));
    ASSERT_TRUE(std::filesystem::create_directory("a/dosbox"));  // a directory is no program
    WriteFile("b/dosbox", "#!/bin/sh\n");                        // no execute bit
    WriteFile("c/dosbox", "#!/bin/sh\n");
    ASSERT_EQ(::chmod("c/dosbox", 0755), 0);
    WriteFile("d/dosbox", "#!/bin/sh\n");
    ASSERT_EQ(::chmod("d/dosbox", 0755), 0);
    std::filesystem::create_symlink("../c/dosbox", "d/linked");
    WriteFile("dosbox", "#!/bin/sh\n");
    ASSERT_EQ(::chmod("dosbox", 0755), 0);
    EXPECT_EQ(FindOnPath("dosbox", "a:b:c:d", ':', true), "c/dosbox");
    EXPECT_EQ(FindOnPath("dosbox", "a:b/:d", ':', true), "d/dosbox");
    EXPECT_EQ(FindOnPath("dosbox", "a:b:c", ':', false), "b/dosbox");
    EXPECT_EQ(FindOnPath("dosbox", "a::c", ':', true), "./dosbox");
    EXPECT_EQ(FindOnPath("dosbox", "a:b:", ':', true), "./dosbox");
    EXPECT_EQ(FindOnPath("linked", "a:d", ':', true), "d/linked");
    EXPECT_EQ(FindOnPath("dosbox", "a;c", ';', false), "c/dosbox");
    EXPECT_EQ(FindOnPath("dosbox", "a:b", ':', true), std::nullopt);
    EXPECT_EQ(FindOnPath("dosbox-x", "a:b:c:d", ':', true), std::nullopt);
}

}  // namespace
}  // namespace tavo::test
