// File probes that report through a result word instead of failing.
#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// Error codes DeleteFile reports.
constexpr std::int16_t ErrFileNotFound = 2;
constexpr std::int16_t ErrPathNotFound = 3;
constexpr std::int16_t ErrAccessDenied = 5;

// result = -1 when name is a regular file that can be opened for reading, else 0.
void FileExists(const std::string& name, std::int16_t& result);
// result = 0 when deleted, else 2 not found, 3 path not found, 5 refused.
// A file without any write bit counts as read-only and is refused.
void DeleteFile(const std::string& name, std::int16_t& result);

}  // namespace tavo

namespace tavo {
// present = false only when nothing at all stands under the name (as opposed
// to a file that is there but cannot be opened).
void NamePresent(const std::string& name, bool& present);
// Writes all of bytes to fd, going on after short writes and interruptions;
// ok is false when the file refused the rest.
void WriteWhole(int fd, const std::string& bytes, bool& ok);
}  // namespace tavo
