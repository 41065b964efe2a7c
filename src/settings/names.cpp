/*
 * Maps slot numbers to names through the slot rows, and names back to slots by a scan from slot 1.
 */
#include "settings/names.h"

#include "console/cp437.h"
#include "settings/settings.h"
#include "settings/slots.h"

namespace tavo {

std::string SettingName(int n) { return SlotRowOf(n).Name; }

std::optional<Slot> FindSetting(const std::string& name) {
    for (int n = 1; n <= kSlots; ++n)
        if (SameIgnoringAsciiCase(SettingName(n), name)) return static_cast<Slot>(n);
    return std::nullopt;
}

}  // namespace tavo
