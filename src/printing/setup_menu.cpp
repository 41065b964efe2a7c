#include "printing/printing.h"

namespace tavo {

// Not built yet: returns at once so the menu saves and redraws.
void PrintingSetupMenu(App&) {}
void GraphicsScreen(App&, int& outcome) { outcome = BackToMenu; }
void PaperScreen(App&, int& outcome) { outcome = BackToMenu; }
void EnvelopeScreen(App&, int& outcome) { outcome = BackToMenu; }

}  // namespace tavo
