/*
 * Tells a DOS program from a newer one by its header. ProbeDosProgram does the reading, and
 * IsDosProgram judges the bytes without touching a file. A failed read gives false, while a short
 * file is still judged by what it holds.
 */
#include "devices/dos_program.h"

#include "files/files.h"

namespace tavo {

namespace {

// Reads up to size bytes at offset, going on after short reads; none when
// a read fails.
std::optional<std::string> ReadUpTo(FileHandle file, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t have = 0;
    while (have < size) {
        const ReadPiece read = ReadAt(file, offset + have, &bytes[have], size - have);
        if (!read.Ok) return std::nullopt;
        if (read.Got == 0) break;
        have += read.Got;
    }
    // Cuts the buffer to what the file held, so callers can tell a short file by the size.
    bytes.resize(have);
    return bytes;
}

}  // namespace

std::uint64_t NewHeaderOffset(const std::string& head) {
    if (head.size() < kDosHeaderSize) return 0;
    std::uint64_t offset = 0;
    // The word is stored low byte first, so the loop starts at its highest byte: 80 00 00 00 in
    // hex gives 0x80.
    for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<std::uint8_t>(head[0x3C + i]);
    return offset;
}

bool IsDosProgram(const std::string& head, std::uint64_t size, const std::string& signature) {
    if (head.size() < kDosHeaderFixed || head.compare(0, 2, "MZ") != 0) return false;
    if (head.size() < kDosHeaderSize) return true;
    if (NewHeaderOffset(head) + 4 > size) return true;
    // The length is given because the signature itself holds NULs.
    return signature != std::string("PE\0\0", 4);
}

bool ProbeDosProgram(const std::string& path) {
    const FileOpening opening = OpenRead(path);
    if (!opening.File.IsOpen()) return false;
    const FileHandle file = opening.File.Get();
    const std::optional<FileFacts> facts = HandleFacts(file);
    if (!facts || !facts->Regular) return false;
    const std::optional<std::string> head = ReadUpTo(file, 0, kDosHeaderSize);
    if (!head) return false;
    // Stays empty when there is no newer header to read; that differs from the PE signature, so an
    // \"MZ\" file still counts as DOS.
    std::string signature;
    const std::uint64_t at = NewHeaderOffset(*head);
    // The newer header is read only where the file holds it.
    if (at != 0 && at + 4 <= facts->Size) {
        const std::optional<std::string> read = ReadUpTo(file, at, 4);
        if (!read) return false;
        signature = *read;
    }
    return IsDosProgram(*head, facts->Size, signature);
}

}  // namespace tavo
