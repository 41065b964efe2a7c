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

// Checks the write bit from both sides: NameFacts has to report it gone once the attribute is set,
// and DeleteFile has to refuse the file with ErrAccessDenied and leave it in place.
TEST_F(WindowsFiles, TheReadOnlyAttributeIsTheMissingWriteBit) {
    WriteFile("A.TXT", "abc");
    FileFacts facts;
    // Starts at -1 so that a call which never sets it cannot pass for success, which is 0.
    std::int16_t error = -1;
    NameFacts("A.TXT", facts, error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(facts.Exists && facts.Regular && facts.WriteBit);
    EXPECT_EQ(facts.Size, 3u);
    ASSERT_TRUE(SetFileAttributesW(L"A.TXT", FILE_ATTRIBUTE_READONLY));
    NameFacts("A.TXT", facts, error);
    EXPECT_FALSE(facts.WriteBit);
    std::int16_t result = 0;
    DeleteFile("A.TXT", result);
    EXPECT_EQ(result, ErrAccessDenied);
    EXPECT_TRUE(FileThere("A.TXT"));
    // Windows refuses to delete a file with the read-only attribute, so the attribute is taken off
    // again before the test ends.
    SetFileAttributesW(L"A.TXT", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFiles, ErrorsKeepTheirNumbers) {
    ASSERT_TRUE(CreateDirectoryW(L"SUB", nullptr));
    struct Case {
        const char* path;
        std::int16_t error;
    };
    // A missing file in a directory that exists is ErrFileNotFound; a missing directory on the way
    // is ErrPathNotFound, with either slash as separator. SUB exists but is a directory, which
    // RemoveName must refuse.
    const Case cases[] = {{"NONE.TXT", ErrFileNotFound},
                          {"NODIR\\NONE.TXT", ErrPathNotFound},
                          {"NODIR/NONE.TXT", ErrPathNotFound},
                          {"SUB", ErrAccessDenied}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::int16_t error = -1;
        RemoveName(c.path, error);
        EXPECT_EQ(error, c.error);
    }
    FileFacts facts;
    std::int16_t error = -1;
    NameFacts("NODIR\\NONE.TXT", facts, error);
    EXPECT_EQ(error, ErrPathNotFound);
    // A directory is a name with facts, not an error: the same SUB that RemoveName refuses gives
    // error 0 here.
    NameFacts("SUB", facts, error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(facts.Directory);
    EXPECT_FALSE(facts.Regular);
}

TEST_F(WindowsFiles, ExclusiveCreateNeverOpensWhatIsThere) {
    WriteFile("TAKEN.TXT", "old");
    FileHandle file = kNoFile;
    std::int16_t error = -1;
    CreateExclusive("TAKEN.TXT", 0600, file, error);
    EXPECT_EQ(file, kNoFile);
    EXPECT_EQ(error, ErrFileExists);
    // The refusal alone is not enough: a create that emptied the file before failing would show
    // here.
    EXPECT_EQ(ReadFile("TAKEN.TXT"), "old");

    CreateExclusive("NEW.TXT", 0644, file, error);
    ASSERT_NE(file, kNoFile);
    bool ok = false;
    // The bytes are written, flushed and the handle closed, each step checked, before the rename;
    // an open handle can make Windows refuse to move a file.
    WriteWhole(file, std::string("new bytes"), ok);
    EXPECT_TRUE(ok);
    FlushFile(file, ok);
    EXPECT_TRUE(ok);
    CloseFile(file, ok);
    EXPECT_TRUE(ok);
    // The replace takes the place of a file that is there, in one step.
    RenameOver("NEW.TXT", "TAKEN.TXT", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFile("TAKEN.TXT"), "new bytes");
    EXPECT_FALSE(FileThere("NEW.TXT"));
}

TEST_F(WindowsFiles, ReadBackWhatWasWrittenAndItsFacts) {
    // 70000 does not fit in 16 bits, where it would wrap to 4464, and it is no multiple of the
    // 4096-byte buffer: 17 full reads make 69632 and leave 368.
    WriteFile("DATA.TXT", std::string(70000, 'q'));
    FileHandle file = kNoFile;
    std::int16_t error = -1;
    OpenRead("DATA.TXT", file, error);
    ASSERT_NE(file, kNoFile);
    FileFacts facts;
    bool ok = false;
    HandleFacts(file, facts, ok);
    EXPECT_TRUE(ok && facts.Regular);
    EXPECT_EQ(facts.Size, 70000u);
    std::string all;
    char buf[4096];
    std::size_t got = 0;
    // The end of the file is a read that succeeds with got at 0, so a short read does not end the
    // loop. A failed read stops the test at once.
    do {
        ReadSome(file, buf, sizeof buf, got, ok);
        ASSERT_TRUE(ok);
        all.append(buf, got);
    } while (got > 0);
    EXPECT_EQ(all.size(), 70000u);
    CloseFile(file, ok);
    OpenRead("MISSING.TXT", file, error);
    EXPECT_EQ(file, kNoFile);
    EXPECT_EQ(error, ErrFileNotFound);
}

TEST_F(WindowsFiles, NamesAreComparedWithoutCase) {
    WriteFile("TAVO.CNF", "x");
    std::int16_t result = 0;
    FileExists("tavo.cnf", result);
    EXPECT_EQ(result, FileOpenable);
    bool present = false;
    NamePresent("Tavo.Cnf", present);
    EXPECT_TRUE(present);
}

TEST_F(WindowsFiles, TheFinalTargetIsAFullPathAndItsDirectoryHoldsIt) {
    WriteFile("TAVO.CNF", "x");
    std::string target;
    bool ok = false;
    FinalTarget("TAVO.CNF", target, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(target.rfind("\\\\?\\", 0), std::string::npos) << target;
    // The tail compared next is 9 characters long; on a shorter target size() - 9 would wrap round
    // to a huge offset.
    ASSERT_GE(target.size(), 9u);
    EXPECT_EQ(target.substr(target.size() - 9), "\\TAVO.CNF");
    std::string dir;
    DirectoryOf(target, dir);
    EXPECT_EQ(dir + "\\TAVO.CNF", target);
    FinalTarget("MISSING.CNF", target, ok);
    EXPECT_FALSE(ok);
}

TEST(WindowsFileNames, DirectoryOf) {
    // A bare name lies in ".". A root keeps its backslash, since C: without one means the current
    // directory of that drive, which is what C:TAVO.CNF asks for.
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
        std::string got;
        DirectoryOf(path, got);
        EXPECT_EQ(got, dir) << path;
    }
}

}  // namespace
}  // namespace tavo::test
