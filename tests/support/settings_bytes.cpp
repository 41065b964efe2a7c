/*
 * Builds bytes afresh, dropping what they held, with the slots in table order.
 */
#include "settings_bytes.h"

namespace tavo {

void FormatSettings(const SettingsTable& table, const std::string& versionTag, std::string& bytes) {
    bytes = versionTag + "\r\n";
    for (const std::string& slot : table.Slots) bytes += slot + "\r\n";
}

}  // namespace tavo
