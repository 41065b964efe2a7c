#include "settings/report.h"

#include "console/toolkit.h"
#include "shell/shell.h"

namespace tavo {

void PrintSettingsReport(App& app) {
    Console& con = app.Con;
    Beep(con);
    // Whatever answers the pop-up, the report is printed.
    ShowMessage(con, 10, 17, " HIT 'ENTER' WHEN YOUR PRINTER IS READY TO GO... ");
    for (const std::string& line : SettingsReportLines(app.Settings)) con.PrinterWriteLine(line);
    con.PrinterWriteLine("\f");  // ejects the page
    const PrintOutcome outcome = con.PrinterFinish();
    if (outcome == PrintSavedToFile)
        ShowCentredMessage(con, kMsgPrinterFile);
    else if (outcome == PrintLost)
        ShowCentredMessage(con, kMsgPrinterLost);
}

}  // namespace tavo
