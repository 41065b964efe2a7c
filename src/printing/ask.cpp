/*
 * Repeats drawing, editing and checking until rule.Store accepts; each round redraws the prompt
 * and starts from an empty entry, so a refused answer is never offered again.
 */
#include "printing/ask.h"

namespace tavo {

void AskUntilAccepted(Console& con, std::span<const ScreenLine> prompt, int promptColour, int row, int column,
                      const EntryRule& rule, std::string& entry) {
    for (;;) {
        con.SetColor(promptColour, ColourBlack);
        CenterLines(con, prompt);
        entry.clear();
        EditEntry(con, entry, rule, {row, column, ColourWhite});
        bool accepted = false;
        rule.Store(entry, accepted);
        if (accepted) return;
        Beep(con);
    }
}

}  // namespace tavo
