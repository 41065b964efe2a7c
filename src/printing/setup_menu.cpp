/*
 * Runs the printing set-up menu: each pass draws it, reads one key and calls the screen for that
 * key. The header and footer editors end the menu when they return, while the other three screens
 * decide through their ScreenOutcome whether it is drawn again. The screens use the same Console,
 * so each pass has to draw the whole menu anew.
 */
#include "console/toolkit.h"
#include "printing/printing.h"
#include "screens/screens.h"

namespace tavo {

namespace {
const ScreenLine kMenuLines[] = {
    {10, "FOOTER    - Your Closing Remarks For BOTTOM Of INVOICES      "},
    {11, "GRAPHICS  - Print Headings With Graphic Or Text Characters   "},
    {12, "HEADER    - Your Address Data For The TOP Of Assorted Forms  "},
    {13, "PAPER     - Use Plain 'Blank' Paper Or Pre-Printed Stationery"},
    {14, "ENVELOPE  - Use Window Envelopes For Invoices & Statements   "},
};

void DrawSetupMenu(Console& con) {
    OpenScreen(con, {.Border = ColourLightBlue,
                     .TitleBox = {6, 7, 18, 74},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {},
                     .TitleColour = ColourWhite,
                     .TitleRow = 8,
                     .Title = "SET UP FOR VARIED TYPES OF PRINTING"});
    con.SetColor(ColourYellow, ColourBlack);
    CentreLines(con, kMenuLines);
    con.SetColor(ColourWhite, ColourBlack);
    CenterText(con, 16, "Enter 1st Letter Of Your Selection - (F/G/H/P/E): ");
}
}  // namespace

void PrintingSetupMenu(App& app) {
    Console& con = app.Con;
    for (;;) {
        DrawSetupMenu(con);
        ReadChoiceKey(con, "FGHPE");
        // The screens below read keys of their own into ChoiceKey; this copy stays the menu's key.
        const std::string key = con.ChoiceKey;
        // F1 and F10 leave ChoiceKey as they set it for the caller.
        if (key == KeyF1 || key == KeyF10) return;
        // The editor returns no outcome, so the menu ends however the editing was left.
        if (key == "F") {
            EditFooterLines(app);
            return;
        }
        if (key == "H") {
            EditHeaderLines(app);
            return;
        }
        ScreenOutcome outcome = BackToMenu;
        if (key == "P")
            outcome = PaperScreen(app);
        else if (key == "E")
            outcome = EnvelopeScreen(app);
        else  // "G", and Esc, which opens the same screen
            outcome = GraphicsScreen(app);
        // Blank paper or an accepted address column gives LeaveMenu; GraphicsScreen never does.
        if (outcome == LeaveMenu) return;
    }
}

}  // namespace tavo
