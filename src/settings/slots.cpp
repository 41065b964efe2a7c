/*
 * Holds one fixed row for each setting and hands rows out by slot number. A typed row carries a
 * Store function, which receives the typed text by reference, rewrites it into the form to be kept
 * and returns whether it is acceptable; truth and heading rows carry none. The table is a
 * compile-time constant, and the checks after it run during the build. The two lookups at the end
 * can therefore index straight into it, because row order and slot numbers are already known to
 * agree.
 */
#include "settings/slots.h"

#include <iterator>

#include "settings/numeric.h"
#include "settings/settings.h"
#include "settings/text.h"

namespace tavo {

namespace {

// Sets both the field width and the padded length of a category name. The figure is written out
// again in kNameWords, which no build check compares with it.
constexpr int kNameWidth = 11;
constexpr int kLineWidth = 50;
// The bounds from here on are repeated as plain text in the Words of their rows, so a changed
// bound needs its refusal text changed too.
constexpr double kHighestRate = 0.999;
constexpr double kHighestStartLine = 15;
constexpr double kHighestTab = 45;

// A category name: trailing blanks off, then padded to 11 characters.
bool StoreCategoryName(std::string& entry) {
    TrimTrailingBlanks(entry);
    // Adding a full width of blanks and then cutting gives exactly 11 characters for any length:
    // "Parts" grows from 5 to 16 and is cut to 11, leaving six blanks behind it. An empty entry
    // becomes 11 blanks.
    entry += std::string(kNameWidth, ' ');
    entry.resize(kNameWidth);
    return true;
}

// The starting customer number: "0" for an empty entry, padded to 6.
bool StoreCustomerId(std::string& entry) {
    // Must come before the padding: afterwards the entry is no longer empty, and six blanks would
    // be kept instead of "0" and five blanks.
    if (entry.empty()) entry = "0";
    entry += std::string(6, ' ');
    entry.resize(6);
    return true;
}

// The copies: one digit, "1" for an empty or zero entry.
bool StoreCopies(std::string& entry) {
    const double copies = NumericValue(entry);
    // An empty entry has to count as 0 in NumericValue for this single test to cover both cases.
    // Other digits stay as typed.
    if (copies == 0) entry = "1";
    return true;
}

// The tax rate, kept as typed: ".000" for an empty entry, and a text
// without a number is worth 0; refused above .999, and below 0, which the
// invoicing program would take off every invoice.
bool StoreTaxRate(std::string& entry) {
    if (entry.empty()) entry = ".000";
    const double rate = NumericValue(entry);
    // The rate is a fraction, not a percentage: 8.25 percent is typed as ".0825", while "8.25" is
    // above the limit and refused.
    return rate >= 0 && rate <= kHighestRate;
}

// The starting line: empty, or a value of 0 to 15, stored as typed.
bool StoreStartLine(std::string& entry) {
    const double value = NumericValue(entry);
    // Only the upper bound is tested here; the row's mask admits ClassDigits alone. An empty entry
    // passes as 0 and stays empty, since nothing is rewritten.
    return value <= kHighestStartLine;
}

// The address TAB: 1 to 45 stored as typed, "1" for an empty entry.
bool StoreAddressTab(std::string& entry) {
    const double value = NumericValue(entry);
    // Decided before the entry is rewritten, because empty and zero differ here: an empty entry is
    // accepted and becomes "1", while "0" or "00" is refused. "45" passes and "46" does not.
    const bool accepted = entry.empty() || (value != 0 && value <= kHighestTab);
    if (entry.empty()) entry = "1";
    return accepted;
}

// A header or footer line: trailing blanks off.
bool StoreTextLine(std::string& entry) {
    // Leading blanks stay, so a line can be indented. An entry of blanks alone becomes empty and
    // is still accepted.
    TrimTrailingBlanks(entry);
    return true;
}

// Shared by slots 1 to 11. Their defaults are already 11 characters long, the same length that
// StoreCategoryName produces.
constexpr EntryRule kNameEntry{kNameWidth, ClassAll, StoreCategoryName};
constexpr EntryRule kLineEntry{kLineWidth, ClassAll, StoreTextLine};
constexpr const char* kNameWords = "at most 11 characters";
constexpr const char* kLineWords = "at most 50 characters";
constexpr const char* kTruthWords = "TRUE or FALSE";
constexpr const char* kHeadingWords = "the three heading characters are set together, with HeadingStyle=A to F";
// The header and footer lines start alike: the invoicing program's own hint.
constexpr const char* kHint2 = "To Insert Your Own Data In";
// These texts serve the header and the footer alike, slots 23 to 27 and 29 to 33, so an edit here
// changes both blocks.
constexpr const char* kHint3 = "These Six Lines Of Text,";
constexpr const char* kHint4 = "Hit RECONFIGURE From The Main Menu.";
constexpr const char* kHint5 = "Then Hit 'P' (for PRINTED OUTPUT) On";
constexpr const char* kHint6 = "The Configure Program's Main Menu.";

// clang-format off
constexpr SlotRow kSlotRows[] = {
    {.Slot = 1, .Name = "SalesCategory1", .Default = "Sale Cat #1", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #1 ..........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = 2, .Name = "SalesCategory2", .Default = "Sale Cat #2", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #2 ..........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = 3, .Name = "SalesCategory3", .Default = "Sale Cat #3", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #3 ..........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = 4, .Name = "SalesCategory4", .Default = "Sale Cat #4", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #4 ..........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = 5, .Name = "SalesCategory5", .Default = "Sale Cat #5", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #5 ..........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = 6, .Name = "SalesCategory6", .Default = "Sale Cat #6", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #6 ..........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = 7, .Name = "SalesCategory7", .Default = "Sale Cat #7", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #7 ..........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = 8, .Name = "SalesCategory8", .Default = "Sale Cat #8", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #8 ..........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = 9, .Name = "SalesCategory9", .Default = "Sale Cat #9", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #9 ..........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = SalesCategory10, .Name = "SalesCategory10", .Default = "Sale Cat 10", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #10 .........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = LaborCategory, .Name = "LaborCategory", .Default = "LABOR CHRGS", .Kind = TypedSlot,
     .Label = "SALES CATEGORY #11 .........................: ", .Entry = kNameEntry, .Words = kNameWords},
    {.Slot = StartingCustomerId, .Name = "StartingCustomerId", .Default = "0", .Kind = TypedSlot,
     .Label = "STARTING CUSTOMER ID# ......................: ",
     .Entry = {6, ClassDigits, StoreCustomerId}, .Words = "up to 6 digits (nothing gives 0)"},
    {.Slot = TaxOnLabor, .Name = "TaxOnLabor", .Default = "TRUE", .Kind = TruthSlot,
     .Label = "SALES TAX ON LABOR .........................: ", .Entry = {}, .Words = kTruthWords},
    {.Slot = LineChar, .Name = "LineChar", .Default = "-", .Kind = HeadingSlot,
     .Label = "HORIZINTAL LINE CHARACTER ..................: ", .Entry = {}, .Words = kHeadingWords},
    {.Slot = LeftFiller, .Name = "LeftFiller", .Default = "|", .Kind = HeadingSlot,
     .Label = "LEFT FILLER CHARACTER ......................: ", .Entry = {}, .Words = kHeadingWords},
    {.Slot = RightFiller, .Name = "RightFiller", .Default = "|", .Kind = HeadingSlot,
     .Label = "RIGHT FILLER CHARACTER .....................: ", .Entry = {}, .Words = kHeadingWords},
    {.Slot = InvoiceCopies, .Name = "InvoiceCopies", .Default = "1", .Kind = TypedSlot,
     .Label = "NUMBER OF INVOICES PRINTED .................: ",
     .Entry = {1, ClassDigits, StoreCopies}, .Words = "one digit (0 or nothing gives 1)"},
    {.Slot = TaxRate, .Name = "TaxRate", .Default = ".05", .Kind = TypedSlot,
     .Label = "SALES TAX PERCENTAGE RATE ..................: ",
     .Entry = {6, ClassDigits | ClassOther, StoreTaxRate},
     .Words = "a number not above .999 nor below 0, up to 6 digits and signs, no letters or blanks "
              "(nothing gives .000)"},
    {.Slot = UseLetterhead, .Name = "UseLetterhead", .Default = "TRUE", .Kind = TruthSlot,
     .Label = "USE TAVO LETTERHEADS .......................: ", .Entry = {}, .Words = kTruthWords},
    {.Slot = StartLine, .Name = "StartLine", .Default = "0", .Kind = TypedSlot,
     .Label = "START PRINTING INVOICE ON LINE NUMBER.......: ",
     .Entry = {2, ClassDigits, StoreStartLine}, .Words = "nothing, or up to 2 digits from 0 to 15"},
    {.Slot = AddressTab, .Name = "AddressTab", .Default = "1", .Kind = TypedSlot,
     .Label = "'TAB' POSITION FOR WINDOW ENVELOPES ........: ",
     .Entry = {2, ClassDigits, StoreAddressTab}, .Words = "up to 2 digits from 1 to 45 (nothing gives 1)"},
    {.Slot = HeaderLine1, .Name = "HeaderLine1", .Default = "YOUR COMPANY'S NAME & ADDRESS GOES HERE",
     .Kind = TypedSlot, .Label = "HEADER Line #1: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = 23, .Name = "HeaderLine2", .Default = kHint2, .Kind = TypedSlot,
     .Label = "HEADER Line #2: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = 24, .Name = "HeaderLine3", .Default = kHint3, .Kind = TypedSlot,
     .Label = "HEADER Line #3: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = 25, .Name = "HeaderLine4", .Default = kHint4, .Kind = TypedSlot,
     .Label = "HEADER Line #4: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = 26, .Name = "HeaderLine5", .Default = kHint5, .Kind = TypedSlot,
     .Label = "HEADER Line #5: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = HeaderLine6, .Name = "HeaderLine6", .Default = kHint6, .Kind = TypedSlot,
     .Label = "HEADER Line #6: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = FooterLine1, .Name = "FooterLine1", .Default = "TERMS: NET CASH - 30 DAYS", .Kind = TypedSlot,
     .Label = "FOOTER Line #1: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = 29, .Name = "FooterLine2", .Default = kHint2, .Kind = TypedSlot,
     .Label = "FOOTER Line #2: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = 30, .Name = "FooterLine3", .Default = kHint3, .Kind = TypedSlot,
     .Label = "FOOTER Line #3: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = 31, .Name = "FooterLine4", .Default = kHint4, .Kind = TypedSlot,
     .Label = "FOOTER Line #4: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = 32, .Name = "FooterLine5", .Default = kHint5, .Kind = TypedSlot,
     .Label = "FOOTER Line #5: ", .Entry = kLineEntry, .Words = kLineWords},
    {.Slot = FooterLine6, .Name = "FooterLine6", .Default = kHint6, .Kind = TypedSlot,
     .Label = "FOOTER Line #6: ", .Entry = kLineEntry, .Words = kLineWords},
};
// clang-format on

// A row left out or a field forgotten is a build error, not an empty name,
// default or rule at run time.
constexpr bool Filled(const char* text) { return text != nullptr && text[0] != '\0'; }

constexpr bool RowComplete(const SlotRow& row, int slot) {
    // Fields left out of a row are null or zero, which these tests catch. Default is tested only
    // for null, so a setting may have an empty default.
    if (row.Slot != slot || !Filled(row.Name) || row.Default == nullptr || !Filled(row.Label) || !Filled(row.Words))
        return false;
    switch (row.Kind) {
        // A forgotten Kind is 0, which is TypedSlot, so a truth or heading row without its Kind
        // fails here for want of a rule.
        case TypedSlot: return row.Entry.Width > 0 && row.Entry.Allowed != 0 && row.Entry.Store != nullptr;
        case TruthSlot:
        // A Store function on such a row suggests a wrong Kind, so it fails the build.
        case HeadingSlot: return row.Entry.Store == nullptr;
    }
    return false;
}

constexpr bool RowsComplete() {
    // Slots count from 1 and the array from 0: AddressTab, slot 21, is checked at index 20.
    for (int n = 1; n <= kSlots; ++n)
        if (!RowComplete(kSlotRows[n - 1], n)) return false;
    return true;
}

// Needed beside the next check, which looks at the first kSlots rows only and would not notice an
// extra one.
static_assert(std::size(kSlotRows) == kSlots, "one row for each slot");
// Also ties named slots such as TaxRate to their rows: swapping two rows or renumbering a constant
// stops the build.
static_assert(RowsComplete(), "every row in slot order, with its name, default, label, rule and words");

}  // namespace

// There is no range check, so n must be 1 to kSlots; 0 would index before the table. The reference
// stays valid for the whole run.
const SlotRow& SlotRowOf(int n) { return kSlotRows[n - 1]; }

// For a truth or heading slot the rule returned has a null Store, so the slot's Kind must be known
// before Store is called.
const EntryRule& EntryOf(int n) { return kSlotRows[n - 1].Entry; }

}  // namespace tavo
