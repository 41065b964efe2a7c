// Start-up, the main menu, the settings report, reset and the exit path.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/app.h"

namespace tavo {

inline const std::string kMsgNotSaved = " SETTINGS NOT SAVED - 'TAVO.CNF' CANNOT BE WRITTEN ";
// The same on the way out, with the way back that keeps the edits.
inline const std::string kMsgNotSavedOnExit = " SETTINGS NOT SAVED - 'TAVO.CNF' CANNOT BE WRITTEN - ESC RETURNS TO MENU ";
inline const std::string kMsgNotReset = " SETTINGS NOT RESET - 'TAVO.CNF' CANNOT BE DELETED ";
inline const std::string kMsgUnreadable = " 'TAVO.CNF' CANNOT BE READ - DEFAULT SETTINGS IN USE ";
inline const std::string kMsgPrinterFile = " PRINTER NOT READY - REPORT SAVED IN 'TAVO.PRN' ";
inline const std::string kMsgPrinterLost = " REPORT NOT PRINTED - 'TAVO.PRN' CANNOT BE WRITTEN ";

// Runs the menu until the exit path hands over to TAVO.EXE.
void MainMenu(App& app);
void PrintSettingsReport(App& app);
// The report's lines as printed, without their line ends and without the
// form feed that ends the page.
[[nodiscard]] std::vector<std::string> SettingsReportLines(const SettingsTable& table);
// The same lines as their labels and the slot whose text follows each (0:
// the label alone), for a writer that takes the texts from the table itself.
[[nodiscard]] std::vector<std::pair<std::string, int>> SettingsReportLayout();
// The same layout left in layout, as the command line still takes it.
void SettingsReportLayout(std::vector<std::pair<std::string, int>>& layout);
void ResetSettings(App& app);
// How the exit path ended where it did not hand over: the user went back
// from a failed save to the menu, the edits kept.
enum ExitOutcome : int {
    HandedOver,
    BackToMainMenu,
};
[[nodiscard]] ExitOutcome ExitToMainProgram(App& app);
// Saves the table and remembers a failure for the next pass.
void SaveAndRemember(App& app);

}  // namespace tavo
