// The settings report's page: its heading and a line for each setting,
// grouped by topic. The printed report and --report both write it.
#pragma once

#include <string>
#include <vector>

#include "settings/settings.h"

namespace tavo {

// One line of the report: its label, and the slot whose text follows it (0:
// the label alone).
struct ReportLine {
    std::string Label;
    int Slot = 0;
};

// The report's lines, for a writer that takes the texts from the table itself.
[[nodiscard]] std::vector<ReportLine> SettingsReportLayout();
// The report's lines as printed, without their line ends and without the
// form feed that ends the page.
[[nodiscard]] std::vector<std::string> SettingsReportLines(const SettingsTable& table);

}  // namespace tavo
