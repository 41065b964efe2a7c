/*
 * Draws a page of six setting lines, then hands the same six consecutive slots to the field list
 * for editing. Drawing comes first because it also cuts the stored texts to the width in the first
 * slot's entry rule, which all six rows share.
 */
#include "screens/text_lines.h"

#include "console/toolkit.h"
#include "screens/field_list.h"
#include "settings/slots.h"
#include "settings/text.h"

namespace tavo {

namespace {
void DrawTextLines(App& app, const std::string& title, int firstSlot) {
    Console& con = app.Con;
    const auto width = static_cast<std::size_t>(EntryOf(firstSlot).Width);
    OpenScreen(con, {.Border = -1,
                     .TitleBox = {2, 22, 4, 60},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {7, 8, 16, 73},
                     .TitleColour = ColourWhite,
                     .TitleRow = 3,
                     .Title = title.c_str()});
    con.SetColor(ColourLightGray, ColourBlack);
    for (int k = 1; k <= 6; ++k) {
        con.MoveCursor(8 + k, 11);
        con.WriteLine("Line #" + std::to_string(k) + ": " + std::string(width, '-'));
    }
    // A longer line from a hand-edited file is cut here, for good.
    for (int k = 0; k < 6; ++k) {
        std::string& slot = app.Settings[firstSlot + k];
        if (slot.size() > width) slot.resize(width);
    }
    con.SetColor(ColourWhite, ColourBlack);
    // Column 20 is 11 plus the nine characters of "Line #1: ", so each text covers the start of
    // its dashes.
    for (int k = 1; k <= 6; ++k) {
        // Only this copy loses its trailing blanks; the slot keeps them.
        std::string shown = app.Settings[firstSlot + k - 1];
        TrimTrailingBlanks(shown);
        con.MoveCursor(8 + k, 20);
        con.WriteText(shown);
    }
}
}  // namespace

void EditTextLines(App& app, const std::string& title, int firstSlot) {
    DrawTextLines(app, title, firstSlot);
    // Row 9 and column 20 match where the first text was drawn.
    EditFieldList(app, firstSlot, 6, 9, 20, EntryOf(firstSlot));
}

}  // namespace tavo
