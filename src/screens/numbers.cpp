#include "console/field.h"
#include "console/toolkit.h"
#include "screens/screens.h"
#include "settings/numeric.h"
#include "settings/text.h"

namespace tavo {

namespace {

constexpr int kFieldColumn = 60;
constexpr int kHintRow = 18;
constexpr double kHighestRate = 0.999;

const char* const kHintCustomer = "(To Start With '1000', Enter '999')";
const char* const kHintCopies = "(Enter The Number Of Copies Needed For Printed Invoices)";
const char* const kHintRate = "(eg: 5% =.05   6.5% =.065   6.25% = .0625   10% =.10   12.5% =.125)";

void StoreCustomerId(std::string& entry, bool& accepted) {
    if (entry.empty()) entry = "0";
    entry += std::string(6, ' ');
    entry.resize(6);
    accepted = true;
}

void StoreCopies(std::string& entry, bool& accepted) {
    double copies = 0;
    NumericValue(entry, copies);
    if (copies == 0) entry = "1";
    accepted = true;
}

// An empty rate is no tax; a rate is refused above .999 and kept as typed.
void StoreTaxRate(std::string& entry, bool& accepted) {
    if (entry.empty()) entry = ".000";
    double rate = 0;
    NumericValue(entry, rate);
    accepted = rate <= kHighestRate;
}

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
    EditField(con, working, kCustomerIdEntry.Width, 8, kFieldColumn, kCustomerIdEntry.Allowed, 0, 14, con.KeyStatus);
    bool accepted = true;
    kCustomerIdEntry.Store(working, accepted);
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
    EditField(con, working, kCopiesEntry.Width, 10, kFieldColumn, kCopiesEntry.Allowed, 0, 14, con.KeyStatus);
    bool accepted = true;
    kCopiesEntry.Store(working, accepted);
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
    EditField(con, working, kTaxRateEntry.Width, 12, kFieldColumn, kTaxRateEntry.Allowed, 0, 14, con.KeyStatus);
    const bool wasEmpty = working.empty();
    bool accepted = true;
    kTaxRateEntry.Store(working, accepted);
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

const EntryRule kCustomerIdEntry{6, ClassDigits, StoreCustomerId};
const EntryRule kCopiesEntry{1, ClassDigits, StoreCopies};
const EntryRule kTaxRateEntry{6, ClassDigits | ClassOther, StoreTaxRate};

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
