// The state that lives from start-up to the hand-over: the console with its
// shared result words, the settings table and the file-failure memory.
#pragma once

#include <chrono>
#include <string>

#include "console/console.h"
#include "settings/settings.h"

namespace tavo {

struct App {
    Console Con;
    SettingsTable Settings;
    std::string VersionTag;
    // The last save failed: the next pass keeps the table instead of
    // reloading the old file over the edits.
    bool KeepTable = false;
    // A failed save waits to be reported on the next drawing of the menu.
    bool SaveFailed = false;
    // The unreadable-file message is shown once per run.
    bool ReadFailureShown = false;
    // How long a save waits for another save of the file to finish.
    std::chrono::milliseconds SaveWaitLimit{10000};
};

}  // namespace tavo
