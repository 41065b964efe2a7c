// The printing set-up menu and its screens for heading characters, paper and
// envelopes.
#pragma once

#include "app/app.h"

namespace tavo {

enum ScreenOutcome : int {
    BackToMenu = 0,  // the printing set-up menu is shown again
    LeaveMenu = 1,   // the printing set-up menu returns to the main menu
};

// Stores the heading characters of style letter "A" to "F" into slots 14 to
// 16; found is false for any other letter, and nothing is stored.
void ApplyDrawingStyle(SettingsTable& table, char letter, bool& found);
// The style whose three characters slots 14 to 16 hold; found is false when
// they are none of the six.
void FindDrawingStyle(const SettingsTable& table, char& letter, bool& found);

void PrintingSetupMenu(App& app);
void GraphicsScreen(App& app, ScreenOutcome& outcome);
void PaperScreen(App& app, ScreenOutcome& outcome);
void EnvelopeScreen(App& app, ScreenOutcome& outcome);

}  // namespace tavo
