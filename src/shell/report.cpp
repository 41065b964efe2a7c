#include "console/toolkit.h"
#include "settings/slots.h"
#include "shell/shell.h"

namespace tavo {

namespace {
// The report's first lines, then the settings, each a slot's label and text.
const char* const kReportTop[] = {"", "", "        CURRENT SETTINGS FOR TAVO OPERATION",
                                  "----------------------------------------------------------"};
// An empty line between groups.
constexpr int kGap = 0;
// The report groups the settings by topic, not in slot order.
constexpr int kReportSlots[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, SalesCategory10, LaborCategory, kGap,
    TaxRate, TaxOnLabor, kGap,
    StartingCustomerId, AddressTab, kGap,
    LineChar, LeftFiller, RightFiller, kGap,
    UseLetterhead, StartLine, InvoiceCopies, kGap,
    HeaderLine1, HeaderLine1 + 1, HeaderLine1 + 2, HeaderLine1 + 3, HeaderLine1 + 4, HeaderLine6, kGap,
    FooterLine1, FooterLine1 + 1, FooterLine1 + 2, FooterLine1 + 3, FooterLine1 + 4, FooterLine6,
};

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

std::vector<std::pair<std::string, int>> SettingsReportLayout() {
    std::vector<std::pair<std::string, int>> layout;
    for (const char* line : kReportTop) layout.emplace_back(line, 0);
    for (const int slot : kReportSlots)
        layout.emplace_back(slot == kGap ? std::string() : SlotRowOf(slot).Label, slot == kGap ? 0 : slot);
    return layout;
}

void SettingsReportLayout(std::vector<std::pair<std::string, int>>& layout) { layout = SettingsReportLayout(); }

std::vector<std::string> SettingsReportLines(const SettingsTable& table) {
    std::vector<std::string> lines;
    for (const auto& [label, slot] : SettingsReportLayout()) lines.push_back(slot == 0 ? label : label + table[slot]);
    return lines;
}

void PrintSettingsReport(App& app) {
    Console& con = app.Con;
    Beep(con);
    // Whatever answers the pop-up, the report is printed.
    ShowMessage(con, 10, 17, " HIT 'ENTER' WHEN YOUR PRINTER IS READY TO GO... ");
    for (const std::string& line : SettingsReportLines(app.Settings)) con.PrinterWriteLine(line);
    con.PrinterWriteLine("\f");  // ejects the page
    const PrintOutcome outcome = con.PrinterFinish();
    if (outcome == PrintSavedToFile)
        ShowCentredMessage(con, kMsgPrinterFile);
    else if (outcome == PrintLost)
        ShowCentredMessage(con, kMsgPrinterLost);
}

}  // namespace tavo
