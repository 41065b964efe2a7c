// The file seam on Windows: the read-only attribute as the write bit, the
// system's errors as codes 2, 3, 5 and 80, the replace in one step, and
// names compared without case.
#include <windows.h>
// The probes' DeleteFile, not the system's macro of that name.
#undef DeleteFile

#include <string>

#include "files/files.h"
#include "files/probes.h"
#include "harness.h"

namespace tavo::test {
namespace {

using WindowsFiles = InTempDir;

TEST_F(WindowsFiles, TheReadOnlyAttributeIsTheMissingWriteBit) {
    WriteFile("A.TXT", "abc");
    const NameLook look = NameFacts("A.TXT");
    ASSERT_EQ(look.Error, 0);
    EXPECT_TRUE(look.Facts.Exists && look.Facts.Regular && look.Facts.WriteBit);
    EXPECT_EQ(look.Facts.Size, 3u);
    // The same file is looked at before and after this call, so only the attribute can account for
    // the lost write bit.
    ASSERT_TRUE(SetFileAttributesW(L"A.TXT", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(NameFacts("A.TXT").Facts.WriteBit);
    // Windows refuses to delete a read-only file, and the probe reports that as access denied with
    // the name still in place.
    EXPECT_EQ(DeleteFile("A.TXT"), ErrAccessDenied);
    EXPECT_TRUE(FileThere("A.TXT"));
    SetFileAttributesW(L"A.TXT", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFiles, ErrorsKeepTheirNumbers) {
    ASSERT_TRUE(CreateDirectoryW(L"SUB", nullptr));
    struct Case {
        const char* path;
        std::int16_t error;
    };
    // When only the last part is missing the answer is file not found; a missing directory before
    // it gives path not found, whichever slash parts the names. Removing a directory as if it were
    // a file is denied, so SUB is still there for the look further down.
    const Case cases[] = {{"NONE.TXT", ErrFileNotFound},
                          {"NODIR\\NONE.TXT", ErrPathNotFound},
                          {"NODIR/NONE.TXT", ErrPathNotFound},
                          {"SUB", ErrAccessDenied}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RemoveName(c.path), c.error);
    }
    EXPECT_EQ(NameFacts("NODIR\\NONE.TXT").Error, ErrPathNotFound);
    const NameLook sub = NameFacts("SUB");
    EXPECT_EQ(sub.Error, 0);
    EXPECT_TRUE(sub.Facts.Directory);
    EXPECT_FALSE(sub.Facts.Regular);
}

TEST_F(WindowsFiles, ExclusiveCreateNeverOpensWhatIsThere) {
    WriteFile("TAKEN.TXT", "old");
    const FileOpening taken = CreateExclusive("TAKEN.TXT", 0600);
    EXPECT_FALSE(taken.File.IsOpen());
    EXPECT_EQ(taken.Error, ErrFileExists);
    // The old bytes show that the refused create did not empty the file.
    EXPECT_EQ(ReadFile("TAKEN.TXT"), "old");

    FileOpening made = CreateExclusive("NEW.TXT", 0644);
    ASSERT_TRUE(made.File.IsOpen());
    // The order matters: the bytes are written and flushed before they take the old name, and the
    // handle is closed because Windows does not rename a file held open without delete sharing.
    EXPECT_TRUE(WriteWhole(made.File.Get(), std::string("new bytes")));
    EXPECT_TRUE(FlushFile(made.File.Get()));
    EXPECT_TRUE(made.File.Close());
    // The replace takes the place of a file that is there, in one step.
    EXPECT_TRUE(RenameOver("NEW.TXT", "TAKEN.TXT"));
    EXPECT_EQ(ReadFile("TAKEN.TXT"), "new bytes");
    EXPECT_FALSE(FileThere("NEW.TXT"));
}

TEST_F(WindowsFiles, ReadBackWhatWasWrittenAndItsFacts) {
    // Larger than the buffer, so one read cannot do: 17 full reads of 4096 bytes make 69632, and
    // 368 are left for an eighteenth.
    WriteFile("DATA.TXT", std::string(70000, 'q'));
    const FileOpening opening = OpenRead("DATA.TXT");
    ASSERT_TRUE(opening.File.IsOpen());
    const FileHandle file = opening.File.Get();
    const std::optional<FileFacts> facts = HandleFacts(file);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->Regular);
    EXPECT_EQ(facts->Size, 70000u);
    std::string all;
    char buf[4096];
    ReadPiece read;
    do {
        read = ReadSome(file, buf, sizeof buf);
        // A failed read ends the test here, so the loop itself ends only on a good read of zero
        // bytes, the end of the file.
        ASSERT_TRUE(read.Ok);
        all.append(buf, read.Got);
    } while (read.Got > 0);
    EXPECT_EQ(all.size(), 70000u);
    const FileOpening missing = OpenRead("MISSING.TXT");
    EXPECT_FALSE(missing.File.IsOpen());
    EXPECT_EQ(missing.Error, ErrFileNotFound);
}

TEST_F(WindowsFiles, NamesAreComparedWithoutCase) {
    WriteFile("TAVO.CNF", "x");
    EXPECT_EQ(FileExists("tavo.cnf"), FileOpenable);
    EXPECT_TRUE(NamePresent("Tavo.Cnf"));
}

TEST_F(WindowsFiles, TheFinalTargetIsAFullPathAndItsDirectoryHoldsIt) {
    WriteFile("TAVO.CNF", "x");
    const std::optional<std::string> found = FinalTarget("TAVO.CNF");
    ASSERT_TRUE(found);
    const std::string& target = *found;
    EXPECT_EQ(target.rfind("\\\\?\\", 0), std::string::npos) << target;
    // The nine characters are the backslash and TAVO.CNF; on a shorter path the subtraction below
    // would wrap round and substr would throw.
    ASSERT_GE(target.size(), 9u);
    EXPECT_EQ(target.substr(target.size() - 9), "\\TAVO.CNF");
    // Joining with a backslash works because the file is not in a root, whose name keeps its own
    // backslash.
    EXPECT_EQ(DirectoryOf(target) + "\\TAVO.CNF", target);
    EXPECT_FALSE(FinalTarget("MISSING.CNF"));
}

TEST(WindowsFileNames, DirectoryOf) {
    // A bare name lies in the current directory, a root keeps its slash, and C: without a slash
    // stays C:, the current directory of that drive.
    const std::pair<const char*, const char*> cases[] = {
        {"TAVO.CNF", "."},
        {"C:\\TAVO\\TAVO.CNF", "C:\\TAVO"},
        {"C:\\TAVO.CNF", "C:\\"},
        {"sub/TAVO.CNF", "sub"},
        {"C:TAVO.CNF", "C:"},
        {"\\TAVO.CNF", "\\"},
        {"\\\\srv\\share\\T.CNF", "\\\\srv\\share"},
    };
    for (const auto& [path, dir] : cases) {
        EXPECT_EQ(DirectoryOf(path), dir) << path;
    }
}

}  // namespace
}  // namespace tavo::test
