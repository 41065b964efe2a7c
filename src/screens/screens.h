// The setting entry screens: category names, numbers, labour tax, header and
// footer lines.
#pragma once

#include "app/app.h"
#include "console/field.h"

namespace tavo {

// How each field's typed text becomes its slot's value, as the screen stores
// it once completed; the command line sets values through the same rules.
// A category name: trailing blanks off, then padded to 11 characters.
extern const EntryRule kCategoryNameEntry;
// The starting customer number: "0" for an empty entry, padded to 6.
extern const EntryRule kCustomerIdEntry;
// The copies: one digit, "1" for an empty or zero entry.
extern const EntryRule kCopiesEntry;
// The tax rate: ".000" for an empty entry; refused above .999.
extern const EntryRule kTaxRateEntry;
// A header or footer line: trailing blanks off.
extern const EntryRule kTextLineEntry;

void EditCategoryNames(App& app);
void EditNumbers(App& app);
void EditLaborTax(App& app);
void EditHeaderLines(App& app);
void EditFooterLines(App& app);

}  // namespace tavo
