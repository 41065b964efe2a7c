#include "screens/screens.h"
#include "screens/text_lines.h"

namespace tavo {

// The header lines' screen: the six-line screen with its own title and slots.
void EditHeaderLines(App& app) { EditTextLines(app, " YOUR ADDRESS & PAGE HEADING DATA ", HeaderLine1); }

}  // namespace tavo
