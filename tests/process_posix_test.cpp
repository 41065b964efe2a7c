// The streams --load reads through the file seam: a read fills its piece
// however the bytes arrive, a file opened for the stream closes with it and
// only once, standard input stays open, and a plain file tells its size.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "files/process.h"
#include "harness.h"

namespace tavo::test {
namespace {

// The lowest descriptor free now, which the next open takes.
int NextDescriptor() {
    const int fd = ::dup(0);
    ::close(fd);
    return fd;
}

// A socket of packets gives one packet a read, so every read but the last
// is short, as a pipe's are when its writer is slower than the reader.
TEST(InputStreams, AReadFillsItsPieceAcrossShortReads) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    for (const char* packet : {"Tax", "Rate=", ".06\n"}) ASSERT_GT(::write(ends[1], packet, std::strlen(packet)), 0);
    ::close(ends[1]);
    const int savedInput = ::dup(0);
    ASSERT_EQ(::dup2(ends[0], 0), 0);
    ::close(ends[0]);
    InputStream in = StandardInput();
    EXPECT_FALSE(in.PlainFileSize());
    std::string piece(8, '\0');
    const InputPiece first = in.Read(piece.data(), piece.size());
    EXPECT_EQ(first.Got, 8u);
    EXPECT_EQ(piece, "TaxRate=");
    const InputPiece rest = in.Read(piece.data(), piece.size());
    EXPECT_EQ(rest.Got, 4u);
    EXPECT_EQ(piece.substr(0, 4), ".06\n");
    EXPECT_FALSE(rest.Failure);
    const InputPiece end = in.Read(piece.data(), piece.size());
    EXPECT_EQ(end.Got, 0u);
    EXPECT_FALSE(end.Failure);
    ::dup2(savedInput, 0);
    ::close(savedInput);
}

TEST_F(InTempDir, AFileClosesWithItsLastOwnerAndStandardInputStaysOpen) {
    WriteFile("backup", "TaxRate=.06\n");
    const int free = NextDescriptor();
    {
        InputOpening opened = OpenInputFile("backup");
        ASSERT_TRUE(opened.Stream) << opened.Why;
        // Moved twice: the moved-from streams close nothing.
        InputStream moved = std::move(*opened.Stream);
        opened.Stream.reset();
        InputStream last = StandardInput();
        last = std::move(moved);
        EXPECT_EQ(last.PlainFileSize(), std::optional<std::uint64_t>(12));
        std::string piece(64, '\0');
        const InputPiece got = last.Read(piece.data(), piece.size());
        EXPECT_EQ(got.Got, 12u);
        EXPECT_FALSE(got.Failure);
    }
    EXPECT_EQ(NextDescriptor(), free);
    { const InputStream in = StandardInput(); }
    EXPECT_NE(::fcntl(0, F_GETFD), -1);
}

TEST_F(InTempDir, FailuresComeWithTheSystemsWords) {
    const InputOpening missing = OpenInputFile("none");
    EXPECT_FALSE(missing.Stream);
    EXPECT_EQ(missing.Why, "No such file or directory");
    ASSERT_EQ(::mkdir("dir", 0700), 0);
    InputOpening dir = OpenInputFile("dir");
    ASSERT_TRUE(dir.Stream);
    char byte = 0;
    const InputPiece read = dir.Stream->Read(&byte, 1);
    EXPECT_EQ(read.Got, 0u);
    EXPECT_EQ(read.Failure, std::optional<std::string>("Is a directory"));
    const DirectoryChange entered = ChangeDirectory("nowhere");
    EXPECT_FALSE(entered.Entered);
    EXPECT_EQ(entered.Why, "No such file or directory");
}

}  // namespace
}  // namespace tavo::test
