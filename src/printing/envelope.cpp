/*
 * Lets the user choose between window envelopes and mailing labels, a choice that is kept only as
 * the text of the AddressTab slot. Window envelopes ask for a column until one is accepted, then
 * close the set-up menu through LeaveMenu. Labels store the first column and go back to that menu;
 * so does a key that is neither A nor B, with the slot untouched.
 */
#include "console/toolkit.h"
#include "printing/ask.h"
#include "printing/printing.h"
#include "settings/slots.h"

namespace tavo {

namespace {
// Each line is padded to 65 characters, so centring them one by one still gives a straight left
// edge.
const ScreenLine kEnvelopeLines[] = {
    {6, "TAVO offers the ability to use Mailing Labels or Window Envelopes"},
    {7, "for mailing out your Invoices, Customer Statements, and Reports. "},
    {9, "With Window Envelopes, the Customer's Address  must be positioned"},
    {10, "on the TAVO form  in such a manner that  (when the form is folded"},
    {11, "properly) the address will show through the envelope's window.   "},
    {13, "This routine allows you to set the Left/Right, or TAB position of"},
    {14, "where the Address will be printed on the various forms. This will"},
    {15, "allow TAVO to be used with many different styles of Envelopes.   "},
};
// Labels, and an empty TAB entry, print the address in the first column.
const std::string kFirstColumn = "1";

// These 44 characters, centred on 80 columns, fill columns 19 to 62, so the entry field at column
// 63 follows directly. A change of length here needs a new column in EnvelopeScreen.
const ScreenLine kAddressTabPrompt[] = {
    {21, "Enter TAB Position For Address - (1 to 45): "},
};
}  // namespace

ScreenOutcome EnvelopeScreen(App& app) {
    Console& con = app.Con;
    OpenScreen(con, {.Border = -1,
                     .TitleBox = {2, 5, 23, 76},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {},
                     .TitleColour = ColourWhite,
                     .TitleRow = 4,
                     .Title = "USE WINDOW ENVELOPES OR MAILING LABELS"});
    con.SetColor(ColourYellow, ColourBlack);
    CentreLines(con, kEnvelopeLines);
    con.SetColor(ColourWhite, ColourBlack);
    CenterText(con, 17, "A - Use Window Envelopes For Mailing Forms");
    CenterText(con, 18, "B - Use Mailing Labels For Mailing Forms  ");
    CenterText(con, 20, "MAKE YOUR SELECTION - (A/B): ");
    ReadChoiceKey(con, "AB");
    if (con.ChoiceKey == "A") {
        // An empty entry means the first column.
        app.Settings[AddressTab] = AskUntilAccepted(con, kAddressTabPrompt, ColourWhite, 21, 63, EntryOf(AddressTab));
        return LeaveMenu;
    }
    if (con.ChoiceKey == "B") app.Settings[AddressTab] = kFirstColumn;
    return BackToMenu;
}

}  // namespace tavo
