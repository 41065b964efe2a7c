#include "console/field.h"
#include "console/toolkit.h"
#include "screens/screens.h"
#include "settings/slots.h"
#include "settings/text.h"

namespace tavo {

namespace {

constexpr int kFieldColumn = 60;
constexpr int kHintRow = 18;

enum Field { CustomerField, CopiesField, RateField, Leave };

// One field of the screen: its slot and row, its hint, how its value is
// offered, and where Up and the other keys go.
struct NumberField {
    int slot;
    int row;
    const char* hint;
    bool trimsLeading;             // the leading blanks go as well as the trailing ones
    const char* offeredWhenEmpty;  // an empty value is offered as this
    bool showsEmptyAsStored;       // an entry left empty shows what it became
    Field above;                   // after Up
    Field below;                   // after Enter, Esc and Down
};

// In the order of Field.
const NumberField kFields[] = {
    {StartingCustomerId, 8, "(To Start With '1000', Enter '999')", false, nullptr, false, CustomerField, CopiesField},
    {InvoiceCopies, 10, "(Enter The Number Of Copies Needed For Printed Invoices)", true, nullptr, false, CustomerField,
     RateField},
    // An empty rate is offered as 5 percent.
    {TaxRate, 12, "(eg: 5% =.05   6.5% =.065   6.25% = .0625   10% =.10   12.5% =.125)", true, ".050", true,
     CopiesField, Leave},
};

void Trim(const NumberField& field, std::string& text) {
    if (field.trimsLeading)
        TrimBlanks(text);
    else
        TrimTrailingBlanks(text);
}

void DrawScreen(App& app) {
    Console& con = app.Con;
    OpenScreen(con, {.Border = -1,
                     .TitleBox = {2, 20, 4, 61},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {6, 7, 14, 75},
                     .TitleColour = ColourYellow,
                     .TitleRow = 3,
                     .Title = "SET STARTING NUMBERS & COPIES"});
    // Each prompt's dash mark starts in column 60, where its field lies.
    CenterText(con, 8, "Enter 'STARTING' Customer ID Number.....:   ------");
    CenterText(con, 10, "Print How Many Copies Of Each Invoice?..:   -     ");
    CenterText(con, 12, "Enter Your Sales Tax Percentage Rate....:   .---- ");

    con.SetColor(ColourWhite, ColourBlack);
    for (const NumberField& field : kFields) {
        std::string shown = app.Settings[field.slot];
        Trim(field, shown);
        con.MoveCursor(field.row, kFieldColumn, 0);
        con.WriteText(shown);
    }
}

void ShowHint(Console& con, const char* hint) {
    con.SetColor(ColourWhite, ColourBlue);
    CenterText(con, kHintRow, std::string(76, ' '));
    CenterText(con, kHintRow, hint);
    con.SetColor(ColourYellow, ColourBlack);
}

// Edits the current field and moves to the next one; a refused entry stays.
Field EditNumber(App& app, Field current) {
    Console& con = app.Con;
    const NumberField& field = kFields[current];
    std::string& slot = app.Settings[field.slot];
    if (slot.empty() && field.offeredWhenEmpty != nullptr) slot = field.offeredWhenEmpty;
    Trim(field, slot);
    const EntryRule& rule = EntryOf(field.slot);
    std::string working = EditEntry(con, slot, rule, {field.row, kFieldColumn, ColourYellow});
    const bool wasEmpty = working.empty();
    const bool accepted = rule.Store(working);
    slot = working;
    if (wasEmpty && field.showsEmptyAsStored) {
        con.MoveCursor(field.row, kFieldColumn);
        con.WriteLine(slot);
    }
    if (!accepted) {
        Beep(con);  // whatever key ended the edit; the text is offered again
        return current;
    }
    if (con.KeyStatus == StatusUp) return field.above;  // the first field has none above, and no beep
    if (con.KeyStatus == StatusF1 || con.KeyStatus == StatusF10) return Leave;
    return field.below;
}

}  // namespace

void EditNumbers(App& app) {
    Field field = CustomerField;
    DrawScreen(app);
    while (field != Leave) {
        ShowHint(app.Con, kFields[field].hint);
        field = EditNumber(app, field);
    }
}

}  // namespace tavo
