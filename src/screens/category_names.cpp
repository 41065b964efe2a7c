#include "console/field.h"
#include "console/toolkit.h"
#include "screens/field_list.h"
#include "screens/screens.h"
#include "settings/slots.h"
#include "settings/text.h"

namespace tavo {

namespace {

// Ten sales categories and the labour name. It serves as both slot count and row count, so
// kPrompts must stay in slot order.
constexpr int kNames = 11;
constexpr int kFieldColumn = 54;

// Each prompt's eleven dashes fall on columns 54 to 64, under the entry field.
const char* const kPrompts[kNames] = {
    "Enter New Name For Sales Category #1: -----------", "Enter New Name For Sales Category #2: -----------",
    "Enter New Name For Sales Category #3: -----------", "Enter New Name For Sales Category #4: -----------",
    "Enter New Name For Sales Category #5: -----------", "Enter New Name For Sales Category #6: -----------",
    "Enter New Name For Sales Category #7: -----------", "Enter New Name For Sales Category #8: -----------",
    "Enter New Name For Sales Category #9: -----------", "Enter New Name For Sales Category 10: -----------",
    "Enter New Name For 'LABOR CHRGS'....: -----------",
};

void DrawScreen(App& app) {
    Console& con = app.Con;
    OpenScreen(con, {.Border = -1,
                     .TitleBox = {2, 24, 4, 56},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {7, 12, 19, 68},
                     .TitleColour = ColourWhite,
                     .TitleRow = 3,
                     .Title = " RENAME ALL SALES CATEGORIES "});
    con.SetColor(ColourLightGray, ColourBlack);
    // Name k stands on row 7 + k, so the names fill rows 8 to 18. The same sum is used for the
    // values, and the first row 8 is passed to EditFieldList.
    for (int k = 1; k <= kNames; ++k) CenterText(con, 7 + k, kPrompts[k - 1]);
}

}  // namespace

void EditCategoryNames(App& app) {
    Console& con = app.Con;
    SettingsTable& slots = app.Settings;
    const EntryRule& rule = EntryOf(SalesCategory1);
    const auto width = static_cast<std::size_t>(rule.Width);
    DrawScreen(app);
    // A longer name from a hand-edited file is cut for good, not only on screen.
    for (int k = 1; k <= kNames; ++k)
        if (slots[k].size() > width) slots[k].resize(width);
    con.SetColor(ColourWhite, ColourBlack);
    for (int k = 1; k <= kNames; ++k) {
        std::string shown = slots[k];
        TrimTrailingBlanks(shown);
        con.MoveCursor(7 + k, kFieldColumn);
        con.WriteText(shown);
    }

    if (EditFieldList(app, 1, kNames, 8, kFieldColumn, rule) != ListCompleted) return;
    // Completed: every name, visited or not, is exactly eleven characters.
    for (int n = 1; n <= kNames; ++n) rule.Store(slots[n]);  // a name is never refused
}

}  // namespace tavo
