#include "screens/screens.h"

namespace tavo {

// Not built yet: returns at once so the menu saves and redraws.
void EditHeaderLines(App&) {}

}  // namespace tavo
