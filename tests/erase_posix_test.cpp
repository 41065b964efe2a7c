// Erasing a data file where a FIFO may stand under its name.
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace tavo::test {
namespace {

using ErasePosix = InTempDir;

TEST_F(ErasePosix, AFifoUnderTheNameGetsTheAccessDeniedNoticeAndStays) {
    WriteFile("INVOICE.RAN", "invoice records");
    WriteFile("TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::mkfifo("CUSTOMER.RAN", 0644), 0);
    ProgramRun run;
    // The final x only gives the run one more key to wait for, so that the screen with the notice
    // is captured as the fifth frame.
    RunMainMenu(run, Keys("ECCYx"));
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    ASSERT_EQ(run.script.frames.size(), 5u);
    EXPECT_EQ(TextAt(run.script.frames[4], 20, 26, 29), " NOT DELETED - ACCESS DENIED ") << Dump(run.script.frames[4]);
    struct stat st {};
    // lstat examines the name without opening it; opening a FIFO for reading could block until a
    // writer appears.
    ASSERT_EQ(::lstat("CUSTOMER.RAN", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(ReadFile("INVOICE.RAN"), "invoice records");
}

}  // namespace
}  // namespace tavo::test
