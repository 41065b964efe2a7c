/*
 * Translates between slot numbers and setting names, searching the slot table in order and
 * ignoring ASCII case.
 */
#include "settings/names.h"

#include "console/cp437.h"
#include "settings/settings.h"
#include "settings/slots.h"

namespace tavo {

std::string SettingName(int n) { return SlotRowOf(n).Name; }

// When nothing matches, slot keeps the caller's value, so found must be checked first.
void FindSetting(const std::string& name, int& slot, bool& found) {
    found = false;
    for (int n = 1; n <= kSlots; ++n) {
        if (SameIgnoringAsciiCase(SettingName(n), name)) {
            slot = n;
            found = true;
            return;
        }
    }
}

}  // namespace tavo
