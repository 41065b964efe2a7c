#include "shell/shell.h"

namespace tavo {

// Not built yet: returns at once so the menu saves and redraws.
void PrintSettingsReport(App&) {}

}  // namespace tavo
