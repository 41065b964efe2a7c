#include "maintenance/erase.h"

#include "console/toolkit.h"
#include "files/probes.h"

namespace tavo {

namespace {
// Trailing blanks bring the lines to one width, so that centring gives them a common left edge.
const ScreenLine kWarningLines[] = {
    {8, "This Routine should be used with EXTREME CAUTION, as careless use"},
    {9, "can result in a complete loss of either (or both) of your Invoice"},
    {10, "or Customer Data files.                                          "},
    {12, "Only use this routine if you have current 'BACKUP COPIES' of the "},
    {13, "Data file you are going to erase with this routine.              "},
    {15, "This routine is used to 'Clear Out' all of the old file records, "},
    {16, "and begin entering new records into a brand new and empty file.  "},
    {17, "Once Erased, the old file will be gone forever.                  "},
};

// Row 14 and those below stay free for the prompts that EraseDataFiles adds to this same screen.
const ScreenLine kChoiceLines[] = {
    {8, "CUSTOMER FILE - Erase, Delete & Over-Write CUSTOMER.RAN File"},
    {10, "INVOICE FILE -- Erase, Delete & Over-Write INVOICE.RAN File "},
    {12, "QUIT ROUTINE -- Don't Erase Anything - Just Leave Quietly   "},
};

// Both screens share the red title and the black box; the lines that follow
// are yellow on black.
void DrawFrame(Console& con) {
    OpenScreen(con, {.Border = -1,
                     .TitleBox = {2, 27, 4, 55},
                     .TitleBoxBack = ColourRed,
                     .BodyBox = {6, 5, 21, 76},
                     .TitleColour = ColourWhite,
                     .TitleRow = 3,
                     .Title = " DELETION OF DATA FILES "});
    con.SetColor(ColourYellow, ColourBlack);
}

// Frequency 0 makes a rest: the Windows device sounds nothing below 37 and sleeps instead. The
// lengths add up to 18 ticks, about one second at 182 ticks to ten seconds.
void PlayWarningSound(Console& con) {
    con.PlayTone(200, 3);
    con.PlayTone(0, 1);
    con.PlayTone(200, 3);
    con.PlayTone(0, 1);
    con.PlayTone(200, 3);
    con.PlayTone(0, 1);
    con.PlayTone(150, 6);
}

// Shows the notice and waits for any key, which is thrown away.
void NoticeAndWait(Console& con, const std::string& text) {
    ShowNotice(con, text);
    WaitAnyKey(con);
}

void DeleteChosenFile(Console& con, const std::string& name) {
    // The probes' codes are their own: KeyStatus belongs to the keys.
    if (FileExists(name) == FileNotOpenable) {
        const bool present = NamePresent(name);
        Beep(con);
        // Something that cannot be opened is still there and is left alone.
        NoticeAndWait(con, present ? " NOT DELETED - ACCESS DENIED " : " NOT DELETED - NO SUCH FILE ");
        return;
    }
    if (DeleteFile(name) == FileDeleted) {
        NoticeAndWait(con, " FILE DELETED - GONE FOREVER ");
        return;
    }
    // A refused delete must not look like a deleted file.
    Beep(con);
    NoticeAndWait(con, " NOT DELETED - ACCESS DENIED ");
}
}  // namespace

void EraseDataFiles(App& app) {
    Console& con = app.Con;

    DrawFrame(con);
    CentreLines(con, kWarningLines);
    Beep(con);
    con.SetColor(ColourWhite, ColourBlack);
    CenterText(con, 19, "Continue or Quit? (C/Q): ");
    ReadChoiceKey(con, "CQ");
    if (con.ChoiceKey != "C") return;

    DrawFrame(con);
    CentreLines(con, kChoiceLines);
    con.SetColor(ColourWhite, ColourBlack);
    Beep(con);
    CenterText(con, 14, "Enter 1st LETTER Of Your Selection (C/I/Q): ");
    ReadChoiceKey(con, "CIQ");
    std::string name;
    if (con.ChoiceKey == "C")
        name = "CUSTOMER.RAN";
    else if (con.ChoiceKey == "I")
        name = "INVOICE.RAN";
    else
        return;

    con.SetColor(ColourWhite, ColourBlack);
    PlayWarningSound(con);
    CenterText(con, 16, "(Last Chance To Change Your Mind)");
    CenterText(con, 18, "DELETE '" + name + "' FILE --- ARE YOU SURE? (Y/N): ");
    ReadChoiceKey(con, "YN");
    if (con.ChoiceKey != "Y") return;

    DeleteChosenFile(con, name);
}

}  // namespace tavo
