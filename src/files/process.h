// What the command line asks of the system for the process itself: the
// working directory it moves to, and the streams it reads a backup from
// (standard input, or a file named where the command was typed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

// Whether the working directory became the one asked for; the system's
// words where it did not.
struct DirectoryChange {
    bool Entered = false;
    std::string Why;
};
[[nodiscard]] DirectoryChange ChangeDirectory(const std::string& dir);

// What one read of a stream gave: fewer bytes than asked for only at the
// stream's end or where the read failed, with the system's words.
struct InputPiece {
    std::size_t Got = 0;
    std::optional<std::string> Failure;
};

struct InputOpening;

// A stream read from its start to its end. A file opened for it closes
// with it; standard input stays open.
class InputStream {
  public:
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    InputStream(InputStream&& other) noexcept;
    InputStream& operator=(InputStream&& other) noexcept;
    ~InputStream();

    // The size of the stream where it is a plain file; none for a pipe, a
    // terminal or a device.
    [[nodiscard]] std::optional<std::uint64_t> PlainFileSize() const;
    // Fills data with size bytes, going on after short reads.
    [[nodiscard]] InputPiece Read(char* data, std::size_t size);

  private:
    friend InputStream StandardInput();
    friend InputOpening OpenInputFile(const std::string& path);
    InputStream(std::intptr_t handle, bool owned) : Handle(handle), Owned(owned) {}
    void Close();

    std::intptr_t Handle;  // a descriptor, or the C library's stream as a number
    bool Owned;            // closed with the stream
};

// Standard input, its bytes as they come (no line ends translated).
[[nodiscard]] InputStream StandardInput();

// A file opened for reading, or the system's words for why it was not.
struct InputOpening {
    std::optional<InputStream> Stream;
    std::string Why;
};
[[nodiscard]] InputOpening OpenInputFile(const std::string& path);

}  // namespace tavo
