#include "settings/report.h"

#include "settings/slots.h"

namespace tavo {

namespace {
// The report's first lines, then the settings, each a slot's label and text.
const char* const kReportTop[] = {"", "", "        CURRENT SETTINGS FOR TAVO OPERATION",
                                  "----------------------------------------------------------"};
// An empty line between groups.
constexpr int kGap = 0;
// The report groups the settings by topic, not in slot order: a row here
// for each group.
// clang-format off
constexpr int kReportSlots[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, SalesCategory10, LaborCategory, kGap,
    TaxRate, TaxOnLabor, kGap,
    StartingCustomerId, AddressTab, kGap,
    LineChar, LeftFiller, RightFiller, kGap,
    UseLetterhead, StartLine, InvoiceCopies, kGap,
    HeaderLine1, HeaderLine1 + 1, HeaderLine1 + 2, HeaderLine1 + 3, HeaderLine1 + 4, HeaderLine6, kGap,
    FooterLine1, FooterLine1 + 1, FooterLine1 + 2, FooterLine1 + 3, FooterLine1 + 4, FooterLine6,
};
// clang-format on

// Every setting is in the report, once: a slot added to the table and not
// placed here does not build.
constexpr bool EachSlotOnce() {
    for (const int slot : kReportSlots)
        if (slot < kGap || slot > kSlots) return false;
    for (int n = 1; n <= kSlots; ++n) {
        int times = 0;
        for (const int slot : kReportSlots) times += slot == n ? 1 : 0;
        if (times != 1) return false;
    }
    return true;
}
static_assert(EachSlotOnce(), "each setting has one line in the report");
}  // namespace

std::vector<ReportLine> SettingsReportLayout() {
    std::vector<ReportLine> layout;
    for (const char* line : kReportTop) layout.push_back({line, 0});
    for (const int slot : kReportSlots)
        layout.push_back({slot == kGap ? std::string() : SlotRowOf(slot).Label, slot == kGap ? 0 : slot});
    return layout;
}

std::vector<std::string> SettingsReportLines(const SettingsTable& table) {
    std::vector<std::string> lines;
    for (const ReportLine& line : SettingsReportLayout())
        lines.push_back(line.Slot == 0 ? line.Label : line.Label + table[line.Slot]);
    return lines;
}

}  // namespace tavo
