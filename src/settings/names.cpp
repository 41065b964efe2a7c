#include "settings/names.h"

#include "settings/settings.h"
#include "settings/slots.h"

namespace tavo {

namespace {
// ASCII case only: the names are plain letters and digits, and no locale may
// change how a name matches.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string SettingName(int n) { return SlotRowOf(n).Name; }

void FindSetting(const std::string& name, int& slot, bool& found) {
    found = false;
    for (int n = 1; n <= kSlots; ++n) {
        const std::string candidate = SettingName(n);
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = Lower(candidate[i]) == Lower(name[i]);
        if (same) {
            slot = n;
            found = true;
            return;
        }
    }
}

}  // namespace tavo
