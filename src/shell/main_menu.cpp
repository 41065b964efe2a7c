#include "console/toolkit.h"
#include "maintenance/erase.h"
#include "printing/printing.h"
#include "screens/screens.h"
#include "shell/shell.h"

namespace tavo {

namespace {
const ScreenLine kMenuLines[] = {
    {9, "CATEGORIES----- Rename Sales Categories On Screens & Forms       "},
    {10, "DEFAULTS ------ Print A List Of Current Configured Settings      "},
    {11, "ERASE FILES --- Completely Delete Customer Or Invoice Data File  "},
    {12, "LABOR TAX ----- Sales Tax Charges (Yes/No) On LABOR Charges      "},
    {13, "NUMBERS ------- Sales Tax Rate, Customer #, Num Printed Invoices "},
    {14, "PRINTING ------ Select Methods Of Printing Invoices & Statements "},
    {15, "RESET --------- ReSet ALL Settings To Original Default Settings  "},
    {16, "QUIT PROGRAM--- Save Any Selections & Exit Back To System        "},
};

void DrawMainMenu(Console& con) {
    OpenScreen(con, {.Border = ColourLightBlue,
                     .TitleBox = {1, 24, 3, 58},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {7, 5, 20, 76},
                     .TitleColour = ColourWhite,
                     .TitleRow = 2,
                     .Title = "C O N F I G U R E    T A V O"});
    CenterText(con, 5, " ALL SETTINGS ARE SAVED TO 'TAVO.CNF' UPON EXITING WITH F-10 KEY ");
    con.SetColor(ColourYellow, ColourBlack);
    CentreLines(con, kMenuLines);
}

// Loads the table for this pass and tells the user of a file that could
// not be read or written.
void LoadForPass(App& app) {
    if (!app.KeepTable) {
        // The file probes' last code is not a key's.
        const LoadOutcome outcome = LoadSettings(app.Settings, app.VersionTag).Outcome;
        if (outcome == LoadedUnreadable && !app.ReadFailureShown) {
            app.ReadFailureShown = true;
            ShowCentredMessage(app.Con, kMsgUnreadable);
        }
        if (app.Settings.RestoredFromCopy) ShowCentredMessage(app.Con, kMsgRestored);
    }
    if (app.SaveFailed) {
        app.SaveFailed = false;
        ShowCentredMessage(app.Con, kMsgNotSaved);
    }
}
}  // namespace

// Nothing on the screen needs to be seen before a save: on a slow link a
// wait for it would only hold up the next screen.
void SaveAndRemember(App& app) {
    const bool saved =
        SaveSettings(app.Settings, app.VersionTag, SaveWait{app.SaveWaitLimit, [&app] { ShowSaveWaiting(app.Con); }})
            .Saved;
    app.KeepTable = !saved;
    app.SaveFailed = !saved;
}

void MainMenu(App& app) {
    Console& con = app.Con;
    // Start-up: the 80x25 colour screen, an empty table, the version tag.
    con.IsMonochrome = false;
    app.Settings = SettingsTable{};
    app.VersionTag = kVersionTag;
    for (;;) {
        DrawMainMenu(con);
        LoadForPass(app);
        con.SetColor(ColourWhite, ColourBlack);
        CenterText(con, 18, "Enter '1st LETTER' Of Your Selection: ");
        ReadChoiceKey(con, "CDELNPQR");

        const std::string key = con.ChoiceKey;
        if (key == KeyF1) {
            Beep(con);
            continue;
        }
        if (key == KeyF10 || key == "Q") {
            if (ExitToMainProgram(app) == BackToMainMenu) continue;
            return;  // only reached where the device could not start the program
        }
        if (key == "R") {
            ResetSettings(app);
            continue;
        }
        if (key == "C")
            EditCategoryNames(app);
        else if (key == "D")
            PrintSettingsReport(app);
        else if (key == "E")
            EraseDataFiles(app);
        else if (key == "L")
            EditLaborTax(app);
        else if (key == "N")
            EditNumbers(app);
        else if (key == "P")
            PrintingSetupMenu(app);
        // Esc, and every action however it ended: save, then the next pass.
        SaveAndRemember(app);
    }
}

}  // namespace tavo
