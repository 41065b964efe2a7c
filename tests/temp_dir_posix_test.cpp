// Each test's own directory: whatever a test leaves in it goes with it, and
// the clean-up never reaches past it, even through a link a test made.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace tavo::test {
namespace {

// A test directory opened and closed by hand, inside the one of this test.
class InnerDir : public InTempDir {
  public:
    void Open() { SetUp(); }
    void Close() { TearDown(); }
    const std::string& Dir() const { return dir_; }
    void TestBody() override {}
};

mode_t ModeOf(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(InTempDir, CleanUpLeavesWhatLinksPointAtAlone) {
    WriteFile("kept.txt", "kept");
    ASSERT_EQ(::chmod("kept.txt", 0400), 0);
    ASSERT_EQ(::mkdir("kept", 0500), 0);
    const std::string outside = dir_;

    InnerDir inner;
    inner.Open();
    ASSERT_FALSE(inner.Dir().empty());
    ASSERT_EQ(::symlink((outside + "/kept.txt").c_str(), "file-link"), 0);
    ASSERT_EQ(::symlink((outside + "/kept").c_str(), "dir-link"), 0);
    // Read-only leftovers of its own still go.
    ASSERT_EQ(::mkdir("locked", 0500), 0);
    const std::string innerDir = inner.Dir();
    inner.Close();

    EXPECT_FALSE(FileThere(innerDir));
    EXPECT_EQ(ModeOf(outside + "/kept.txt"), 0400u);
    EXPECT_EQ(ModeOf(outside + "/kept"), 0500u);
    EXPECT_EQ(ReadFile(outside + "/kept.txt"), "kept");
    ASSERT_EQ(::chmod((outside + "/kept").c_str(), 0700), 0);
}

}  // namespace
}  // namespace tavo::test
