// The bytes of a settings file that holds a table, as the tests and the
// fuzzers write and expect them: the version line and the kSlots slots, each
// ended by CR LF.
#pragma once

#include <string>

#include "settings/settings.h"

namespace tavo {

void FormatSettings(const SettingsTable& table, const std::string& versionTag, std::string& bytes);

}  // namespace tavo
