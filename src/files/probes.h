// File probes that report through a result word instead of failing.
#pragma once

#include <cstdint>
#include <string>

#include "files/files.h"

namespace tavo {

// What FileExists reports.
constexpr std::int16_t FileOpenable = -1;
constexpr std::int16_t FileNotOpenable = 0;
// What DeleteFile reports: done, or the system's error code (files.h).
constexpr std::int16_t FileDeleted = 0;

// FileOpenable when name is a regular file that can be opened for reading,
// else FileNotOpenable.
[[nodiscard]] std::int16_t FileExists(const std::string& name);
// FileDeleted, else ErrFileNotFound, ErrPathNotFound or ErrAccessDenied.
// A file without any write bit counts as read-only and is refused.
[[nodiscard]] std::int16_t DeleteFile(const std::string& name);
// False only when nothing at all stands under the name (as opposed to a
// file that is there but cannot be opened).
[[nodiscard]] bool NamePresent(const std::string& name);

}  // namespace tavo
