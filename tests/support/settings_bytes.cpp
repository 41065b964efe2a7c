/*
 * Turns a settings table into text in memory, and feeds such text to the line reader in one piece,
 * with no file involved.
 */
#include "settings_bytes.h"

namespace tavo {

void FormatSettings(const SettingsTable& table, const std::string& versionTag, std::string& bytes) {
    bytes = versionTag + "\r\n";
    for (const std::string& slot : table.Slots) bytes += slot + "\r\n";
}

bool ParseSettings(const std::string& bytes, SettingsTable& table, const std::string& versionTag) {
    SettingsLineReader reader{table, versionTag, {}};
    reader.Feed(bytes.data(), bytes.size(), 0);
    return reader.Finish();
}

}  // namespace tavo
