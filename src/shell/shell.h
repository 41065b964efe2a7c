// Start-up, the main menu, the settings report, reset and the exit path.
#pragma once

#include <string>

#include "app/app.h"

namespace tavo {

inline const std::string kMsgNotSaved = " SETTINGS NOT SAVED - 'TAVO.CNF' CANNOT BE WRITTEN ";
// The same on the way out, with the way back that keeps the edits.
inline const std::string kMsgNotSavedOnExit =
    " SETTINGS NOT SAVED - 'TAVO.CNF' CANNOT BE WRITTEN - ESC RETURNS TO MENU ";
inline const std::string kMsgNotReset = " SETTINGS NOT RESET - 'TAVO.CNF' CANNOT BE DELETED ";
inline const std::string kMsgUnreadable = " 'TAVO.CNF' CANNOT BE READ - DEFAULT SETTINGS IN USE ";
// A save cut while it wrote the file in place was undone from its copy.
inline const std::string kMsgRestored = " 'TAVO.CNF' RESTORED - ITS LAST SAVE DID NOT FINISH ";
inline const std::string kMsgPrinterFile = " PRINTER NOT READY - REPORT SAVED IN 'TAVO.PRN' ";
inline const std::string kMsgPrinterLost = " REPORT NOT PRINTED - 'TAVO.PRN' CANNOT BE WRITTEN ";

// Runs the menu until the exit path hands over to TAVO.EXE.
void MainMenu(App& app);
void PrintSettingsReport(App& app);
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
// The saving notice in view with the line that says a save waits for
// another save of the file to finish.
inline const std::string kSaveWaiting = "WAITING FOR ANOTHER SAVE TO FINISH";
void ShowSaveWaiting(Console& con);

}  // namespace tavo
