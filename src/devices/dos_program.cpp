#include "devices/dos_program.h"

#include "files/files.h"

namespace tavo {

namespace {

// Reads up to size bytes at offset, going on after short reads.
void ReadUpTo(FileHandle file, std::uint64_t offset, std::size_t size, std::string& bytes, bool& ok) {
    bytes.assign(size, '\0');
    std::size_t have = 0;
    ok = true;
    while (have < size) {
        std::size_t got = 0;
        ReadAt(file, offset + have, &bytes[have], size - have, got, ok);
        if (!ok || got == 0) break;
        have += got;
    }
    bytes.resize(have);
}

}  // namespace

std::uint64_t NewHeaderOffset(const std::string& head) {
    if (head.size() < kDosHeaderSize) return 0;
    std::uint64_t offset = 0;
    for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<std::uint8_t>(head[0x3C + i]);
    return offset;
}

bool IsDosProgram(const std::string& head, std::uint64_t size, const std::string& signature) {
    if (head.size() < kDosHeaderFixed || head.compare(0, 2, "MZ") != 0) return false;
    if (head.size() < kDosHeaderSize) return true;
    if (NewHeaderOffset(head) + 4 > size) return true;
    return signature != std::string("PE\0\0", 4);
}

void ProbeDosProgram(const std::string& path, bool& dos) {
    dos = false;
    FileHandle file = kNoFile;
    std::int16_t error = 0;
    OpenRead(path, file, error);
    if (file == kNoFile) return;
    FileFacts facts;
    bool ok = false;
    HandleFacts(file, facts, ok);
    std::string head;
    if (ok && facts.Regular) ReadUpTo(file, 0, kDosHeaderSize, head, ok);
    std::string signature;
    const std::uint64_t at = NewHeaderOffset(head);
    // The newer header is read only where the file holds it.
    if (ok && facts.Regular && at != 0 && at + 4 <= facts.Size) ReadUpTo(file, at, 4, signature, ok);
    bool closed = true;
    CloseFile(file, closed);
    dos = ok && facts.Regular && IsDosProgram(head, facts.Size, signature);
}

}  // namespace tavo
