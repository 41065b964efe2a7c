#include "screens/screens.h"
#include "screens/text_lines.h"

namespace tavo {

// The footer lines' screen: the six-line screen with its own title and slots.
void EditFooterLines(App& app) { EditTextLines(app, "  YOUR END OF PAGE 'FOOTER' DATA  ", FooterLine1); }

}  // namespace tavo
