/*
 * Asks whether labour charges are taxed and stores the answer as the text "TRUE" or "FALSE" in the
 * TaxOnLabor slot. One key decides it: there is no confirmation and no second try, and the
 * function returns nothing to its caller.
 */
#include "console/toolkit.h"
#include "screens/screens.h"

namespace tavo {

namespace {
const ScreenLine kExplanation[] = {
    {8, "In some States, LABOR CHARGES are never included in Sales Tax "},
    {9, "calculations. In other States, Labor Charges ARE taxable SOME "},
    {10, "of the time and in still other States Labor Charges are always"},
    {11, "subject to Sales Tax. This routine lets you set up 'TV.EXE' to"},
    {12, "work according to your own State's regulations in this matter."},
};
}  // namespace

// The current setting is not shown: the user picks one of the two choices.
void EditLaborTax(App& app) {
    Console& con = app.Con;
    OpenScreen(con, {.Border = ColourLightBlue,
                     .TitleBox = {2, 25, 4, 55},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {6, 7, 20, 75},
                     .TitleColour = ColourYellow,
                     .TitleRow = 3,
                     .Title = "SALES TAX & LABOR CHARGES"});
    CentreLines(con, kExplanation);
    con.SetColor(ColourWhite, ColourBlack);
    // The trailing blanks bring this line to the 62 characters of the next one, so both choices
    // start in column 10 when centred.
    CenterText(con, 14, "A - NO LABOR TAX - Never Charge Sales Tax On Labor Charges    ");
    CenterText(con, 15, "B - TAX ON LABOR - Charge Tax On Labor When Account Is Taxable");
    con.SetColor(ColourYellow, ColourBlack);
    CenterText(con, 17, "ENTER YOUR SELECTION (A/B): ");
    ReadChoiceKey(con, "AB");
    if (con.ChoiceKey == KeyF1 || con.ChoiceKey == KeyF10) return;
    // A means no tax on labour.
    if (con.ChoiceKey == "A") app.Settings[TaxOnLabor] = "FALSE";
    // A key that matches neither letter, such as Esc, falls through both tests and leaves the
    // setting as it was.
    if (con.ChoiceKey == "B") app.Settings[TaxOnLabor] = "TRUE";
}

}  // namespace tavo
