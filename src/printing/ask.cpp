#include "printing/ask.h"

namespace tavo {

void AskUntilAccepted(Console& con, std::span<const ScreenLine> prompt, int promptColour, int row, int column,
                      const EntryRule& rule, std::string& entry) {
    for (;;) {
        con.SetColor(promptColour, 0);
        CenterLines(con, prompt);
        entry.clear();
        EditField(con, entry, rule.Width, row, column, rule.Allowed, 0, 15, con.KeyStatus);
        bool accepted = false;
        rule.Store(entry, accepted);
        if (accepted) return;
        Beep(con);
    }
}

}  // namespace tavo
