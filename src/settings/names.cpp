#include "settings/names.h"

#include <array>

#include "settings/settings.h"

namespace tavo {

namespace {
const std::array<std::string, kSlots> kNames = {
    "SalesCategory1", "SalesCategory2", "SalesCategory3", "SalesCategory4",  "SalesCategory5", "SalesCategory6",
    "SalesCategory7", "SalesCategory8", "SalesCategory9", "SalesCategory10", "LaborCategory",  "StartingCustomerId",
    "TaxOnLabor",     "LineChar",       "LeftFiller",     "RightFiller",     "InvoiceCopies",  "TaxRate",
    "UseLetterhead",  "StartLine",      "AddressTab",     "HeaderLine1",     "HeaderLine2",    "HeaderLine3",
    "HeaderLine4",    "HeaderLine5",    "HeaderLine6",    "FooterLine1",     "FooterLine2",    "FooterLine3",
    "FooterLine4",    "FooterLine5",    "FooterLine6",
};

// ASCII case only: the names are plain letters and digits, and no locale may
// change how a name matches.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

const std::string& SettingName(int n) { return kNames[static_cast<std::size_t>(n - 1)]; }

void FindSetting(const std::string& name, int& slot, bool& found) {
    found = false;
    for (int n = 1; n <= kSlots; ++n) {
        const std::string& candidate = SettingName(n);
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
