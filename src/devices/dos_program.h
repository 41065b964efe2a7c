// A DOS program in TAVO.EXE's place: neither system starts one itself, so a
// start refused for its format (or for want of an execute bit) looks at the
// header, and a DOS program goes to a DOS emulator (devices/emulator.h).
#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// The DOS header's fixed part, and the whole of it that names where a newer
// program's own header stands (the 32-bit word at 0x3C).
constexpr std::size_t kDosHeaderFixed = 0x1C;
constexpr std::size_t kDosHeaderSize = 0x40;

// Where the header whose first bytes are head says the newer header
// stands; 0 when head is too short to say.
std::uint64_t NewHeaderOffset(const std::string& head);

// Whether a file of size bytes is a DOS program: head its first bytes (at
// most kDosHeaderSize), signature the four bytes at NewHeaderOffset (fewer
// where the file ends before). "MZ" without a "PE\0\0" header behind it; a
// file cut inside the fixed header is no program at all.
bool IsDosProgram(const std::string& head, std::uint64_t size, const std::string& signature);

// Reads path's header through the file seam, no more of it than the
// judgement needs; false where the file cannot be read.
[[nodiscard]] bool ProbeDosProgram(const std::string& path);

}  // namespace tavo
