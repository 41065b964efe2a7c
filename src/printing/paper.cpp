/*
 * Records the choice between blank paper and pre-printed stationery in two slots that belong
 * together, UseLetterhead and StartLine. Blank paper sets both at once and closes the set-up menu;
 * stationery sets the first, asks for the second through AskUntilAccepted, and goes back to the
 * menu. The values are stored as text, not as a bool and a number.
 */
#include "console/toolkit.h"
#include "printing/ask.h"
#include "printing/printing.h"
#include "settings/slots.h"

namespace tavo {

namespace {
const ScreenLine kPaperLines[] = {
    {6, "TAVO.EXE offers the ability to print  Invoices and Statements on"},
    {7, "ordinary  8.5 x 11  continous form computer paper, upon which it"},
    {8, "creates a kind of Letterhead containing your return address.    "},
    {10, "But it also has the ability to skip printing the Letterhead and "},
    {11, "allow the use of Pre-Printed User's Stationery for the printing "},
    {12, "of Invoices and Statements (providing the Pre-Printed Letterhead"},
    {13, "is completely contained within the top 15 lines of a page).     "},
};

// The second line's 31 characters, centred, fill columns 25 to 55, which leaves column 56 blank
// before the field at column 57 of row 21.
const ScreenLine kStartLinePrompt[] = {
    {20, "BEGIN PRINTING HOW MANY LINES DOWN FROM TOP OF PAGE?"},
    {21, "Make Your Selection (0 to 15): "},
};
}  // namespace

ScreenOutcome PaperScreen(App& app) {
    Console& con = app.Con;
    OpenScreen(con, {.Border = -1,
                     .TitleBox = {2, 5, 23, 75},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {},
                     .TitleColour = ColourWhite,
                     .TitleRow = 4,
                     .Title = "USE PLAIN PAPER OR PRINTED STATIONERY"});
    con.SetColor(ColourYellow, ColourBlack);
    CentreLines(con, kPaperLines);
    con.SetColor(ColourWhite, ColourBlack);
    CenterText(con, 15, "A - Use Blank Unprinted Paper for Invoices & Statements ");
    CenterText(con, 16, "B - Use Pre-Printed Stationery for Invoices & Statements");
    con.SetColor(ColourYellow, ColourBlack);
    CenterText(con, 18, "MAKE YOUR SELECTION - (A/B): ");
    con.SetColor(ColourWhite, ColourBlack);
    ReadChoiceKey(con, "AB");
    if (con.ChoiceKey == "A") {
        app.Settings[UseLetterhead] = "TRUE";
        // Reset along with the letterhead, so that a start line of 12, say, from an earlier choice
        // of stationery does not stay behind.
        app.Settings[StartLine] = "0";
        return LeaveMenu;
    }
    if (con.ChoiceKey == "B") {
        // Stationery is settled before the line is asked; only an accepted
        // line ends the screen.
        app.Settings[UseLetterhead] = "FALSE";
        // The accepted text is stored as typed.
        app.Settings[StartLine] = AskUntilAccepted(con, kStartLinePrompt, ColourYellow, 21, 57, EntryOf(StartLine));
    }
    // Stationery ends here too, after its line is stored. Esc, F1 and F10 match neither letter and
    // arrive with both slots unchanged.
    return BackToMenu;
}

}  // namespace tavo
