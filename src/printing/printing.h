// The printing set-up menu and its screens for heading characters, paper and
// envelopes.
#pragma once

#include <optional>

#include "app/app.h"

namespace tavo {

enum ScreenOutcome : int {
    BackToMenu = 0,  // the printing set-up menu is shown again
    LeaveMenu = 1,   // the printing set-up menu returns to the main menu
};

// Stores the heading characters of style letter "A" to "F" into the line
// character and the two fillers; false for any other letter, and nothing is
// stored.
[[nodiscard]] bool ApplyDrawingStyle(SettingsTable& table, char letter);
// The style whose three characters the line character and the fillers hold;
// none when they are none of the six.
[[nodiscard]] std::optional<char> FindDrawingStyle(const SettingsTable& table);

void PrintingSetupMenu(App& app);
[[nodiscard]] ScreenOutcome GraphicsScreen(App& app);
[[nodiscard]] ScreenOutcome PaperScreen(App& app);
[[nodiscard]] ScreenOutcome EnvelopeScreen(App& app);

}  // namespace tavo
