/*
 * Loops until Store accepts the entry. A refused text is dropped and the next field starts empty;
 * Store may change the accepted text before it is returned.
 */
#include "printing/ask.h"

namespace tavo {

std::string AskUntilAccepted(Console& con, std::span<const ScreenLine> prompt, int promptColour, int row, int column,
                             const EntryRule& rule) {
    for (;;) {
        con.SetColor(promptColour, ColourBlack);
        CentreLines(con, prompt);
        std::string entry = EditEntry(con, std::string(), rule, {row, column, ColourWhite});
        if (rule.Store(entry)) return entry;
        Beep(con);
    }
}

}  // namespace tavo
