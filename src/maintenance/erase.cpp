#include "maintenance/erase.h"

namespace tavo {

// Not built yet: returns at once so the menu saves and redraws.
void EraseDataFiles(App&) {}

}  // namespace tavo
