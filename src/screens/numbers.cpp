#include "console/field.h"
#include "console/toolkit.h"
#include "screens/screens.h"
#include "settings/slots.h"
#include "settings/text.h"

namespace tavo {

namespace {

constexpr int kFieldColumn = 60;
constexpr int kHintRow = 18;

const char* const kHintCustomer = "(To Start With '1000', Enter '999')";
const char* const kHintCopies = "(Enter The Number Of Copies Needed For Printed Invoices)";
const char* const kHintRate = "(eg: 5% =.05   6.5% =.065   6.25% = .0625   10% =.10   12.5% =.125)";

void DrawScreen(App& app) {
    Console& con = app.Con;
    con.SetColor(15, 1);
    con.ClearScreen();
    ShowKeyLegend(con);
    DrawBox(con, 2, 20, 4, 61);
    DrawBox(con, 6, 7, 14, 75);
    con.SetColor(14, 0);
    CenterText(con, 3, "SET STARTING NUMBERS & COPIES");
    // Each prompt's dash mark starts in column 60, where its field lies.
    CenterText(con, 8, "Enter 'STARTING' Customer ID Number.....:   ------");
    CenterText(con, 10, "Print How Many Copies Of Each Invoice?..:   -     ");
    CenterText(con, 12, "Enter Your Sales Tax Percentage Rate....:   .---- ");

    con.SetColor(15, 0);
    std::string shown = app.Settings[StartingCustomerId];
    TrimTrailingBlanks(shown);
    con.MoveCursor(8, kFieldColumn, 0);
    con.WriteText(shown);
    shown = app.Settings[InvoiceCopies];
    TrimBlanks(shown);
    con.MoveCursor(10, kFieldColumn);
    con.WriteText(shown);
    shown = app.Settings[TaxRate];
    TrimBlanks(shown);
    con.MoveCursor(12, kFieldColumn);
    con.WriteText(shown);
}

void ShowHint(Console& con, const char* hint) {
    con.SetColor(15, 1);
    CenterText(con, kHintRow, std::string(76, ' '));
    CenterText(con, kHintRow, hint);
    con.SetColor(14, 0);
}

enum Field { CustomerField, CopiesField, RateField, Leave };

void EditCustomer(App& app, Field& next) {
    Console& con = app.Con;
    std::string& slot = app.Settings[StartingCustomerId];
    TrimTrailingBlanks(slot);
    std::string working = slot;
    const EntryRule& rule = EntryOf(StartingCustomerId);
    EditField(con, working, rule.Width, 8, kFieldColumn, rule.Allowed, 0, 14, con.KeyStatus);
    bool accepted = true;
    rule.Store(working, accepted);
    slot = working;
    if (con.KeyStatus == StatusUp)
        next = CustomerField;  // no field above, and no beep
    else if (con.KeyStatus == StatusF1 || con.KeyStatus == StatusF10)
        next = Leave;
    else
        next = CopiesField;
}

void EditCopies(App& app, Field& next) {
    Console& con = app.Con;
    std::string& slot = app.Settings[InvoiceCopies];
    TrimBlanks(slot);
    std::string working = slot;
    const EntryRule& rule = EntryOf(InvoiceCopies);
    EditField(con, working, rule.Width, 10, kFieldColumn, rule.Allowed, 0, 14, con.KeyStatus);
    bool accepted = true;
    rule.Store(working, accepted);
    slot = working;
    if (con.KeyStatus == StatusUp)
        next = CustomerField;
    else if (con.KeyStatus == StatusF1 || con.KeyStatus == StatusF10)
        next = Leave;
    else
        next = RateField;
}

void EditRate(App& app, Field& next) {
    Console& con = app.Con;
    std::string& slot = app.Settings[TaxRate];
    if (slot.empty()) slot = ".050";  // an empty rate is offered as 5 percent
    TrimBlanks(slot);
    std::string working = slot;
    const EntryRule& rule = EntryOf(TaxRate);
    EditField(con, working, rule.Width, 12, kFieldColumn, rule.Allowed, 0, 14, con.KeyStatus);
    const bool wasEmpty = working.empty();
    bool accepted = true;
    rule.Store(working, accepted);
    slot = working;
    if (wasEmpty) {
        con.MoveCursor(12, kFieldColumn);
        con.WriteLine(slot);
    }
    if (!accepted) {
        // Refused whatever key ended the edit; the text is offered again.
        Beep(con);
        next = RateField;
    } else {
        next = con.KeyStatus == StatusUp ? CopiesField : Leave;
    }
}

}  // namespace

void EditNumbers(App& app) {
    DrawScreen(app);
    Field field = CustomerField;
    while (field != Leave) {
        switch (field) {
            case CustomerField:
                ShowHint(app.Con, kHintCustomer);
                EditCustomer(app, field);
                break;
            case CopiesField:
                ShowHint(app.Con, kHintCopies);
                EditCopies(app, field);
                break;
            case RateField:
                ShowHint(app.Con, kHintRate);
                EditRate(app, field);
                break;
            case Leave: break;
        }
    }
}

}  // namespace tavo
