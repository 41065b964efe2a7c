#include "console/toolkit.h"
#include "files/probes.h"
#include "shell/shell.h"

namespace tavo {

void ResetSettings(App& app) {
    const std::int16_t status = DeleteFile(kSettingsFile);  // the delete's code, not a key's
    if (status != FileDeleted && status != ErrFileNotFound) {
        // The old file is still there: say so rather than claim a reset.
        ShowCentredMessage(app.Con, kMsgNotReset);
        return;
    }
    // The file is gone, so the next pass loads the defaults, even after a
    // failed save that kept the table.
    app.KeepTable = false;
    app.SaveFailed = false;
    ShowMessage(app.Con, 8, 7, " ALL SETTINGS HAVE BEEN RESET TO THE ORIGINAL DEFAULT SETTING ");
}

namespace {
// The saving notice's box, drawn and not yet in view.
void DrawSavingNotice(Console& con) {
    con.SetColor(ColourWhite, ColourRed);
    DrawBox(con, 10, 13, 14, 70);
    con.SetColor(ColourWhite, ColourBlack);
    for (int row = 11; row <= 13; ++row) {
        con.MoveCursor(row, 15);
        con.WriteLine(std::string(53, ' '));
    }
    CenterText(con, 12, "SAVING ALL SETTINGS TO 'TAVO.CNF'  (              )");
    con.SetColor(ColourWhite + ColourBlink);
    con.MoveCursor(12, 52, 0);
    con.WriteLine("PLEASE STANDBY");
    con.SetColor(ColourLightGray, ColourBlack);
}
}  // namespace

void ShowSaveWaiting(Console& con) {
    DrawSavingNotice(con);
    con.SetColor(ColourYellow, ColourBlack);
    CenterText(con, 13, kSaveWaiting);
    con.SetColor(ColourLightGray, ColourBlack);
    con.Present();
}

ExitOutcome ExitToMainProgram(App& app) {
    Console& con = app.Con;
    DrawSavingNotice(con);
    con.Present();  // the saving box is in view while it is true
    SaveAndRemember(app);
    if (app.SaveFailed) {
        app.SaveFailed = false;
        // The edits exist only in memory now: Esc, or F1 (every screen's way
        // back), keeps them for another try.
        ShowCentredDecision(con, kMsgNotSavedOnExit);
        if (con.KeyStatus == StatusEsc || con.KeyStatus == StatusF1) return BackToMainMenu;
    }
    app.Settings = SettingsTable{};
    con.RunProgram("TAVO.EXE");
    return HandedOver;
}

}  // namespace tavo
