// The bytes of a settings file that holds a table, as the tests and the
// fuzzers write and expect them: the version line and the kSlots slots, each
// ended by CR LF; and such bytes read back as the loader reads the file.
#pragma once

#include <string>

#include "settings/settings.h"

namespace tavo {

void FormatSettings(const SettingsTable& table, const std::string& versionTag, std::string& bytes);

// Reads a settings file's whole content, already in memory, into the table
// as the loader reads the file; whether its version line is versionTag.
[[nodiscard]] bool ParseSettings(const std::string& bytes, SettingsTable& table, const std::string& versionTag);

}  // namespace tavo
