// The printing set-up menu and its screens for heading characters, paper and
// envelopes.
#pragma once

#include "app/app.h"

namespace tavo {

enum ScreenOutcome : int {
    BackToMenu = 0,  // the printing set-up menu is shown again
    LeaveMenu = 1,   // the printing set-up menu returns to the main menu
};

void PrintingSetupMenu(App& app);
void GraphicsScreen(App& app, int& outcome);
void PaperScreen(App& app, int& outcome);
void EnvelopeScreen(App& app, int& outcome);

}  // namespace tavo
