/*
 * Turns the settings table into the printed settings report. One constant list of labels and slot
 * numbers fixes the wording and the order, and two functions walk it: one joins each label with
 * its slot's text, the other gives out the bare pairs. The print action builds the joined lines
 * from the table in memory, sends them to the console's printer, ends the page and then tells the
 * user if the report could not be queued.
 */
#include "console/toolkit.h"
#include "shell/shell.h"

namespace tavo {

namespace {
// One report line: a label followed by a slot's text, or (slot 0) the label
// alone; an empty label with slot 0 is an empty line.
struct ReportLine {
    const char* label;
    int slot;
};

// The report groups the settings by topic, not in slot order.
const ReportLine kReportLines[] = {
    {"", 0},
    {"", 0},
    {"        CURRENT SETTINGS FOR TAVO OPERATION", 0},
    {"----------------------------------------------------------", 0},
    {"SALES CATEGORY #1 ..........................: ", 1},
    {"SALES CATEGORY #2 ..........................: ", 2},
    {"SALES CATEGORY #3 ..........................: ", 3},
    {"SALES CATEGORY #4 ..........................: ", 4},
    {"SALES CATEGORY #5 ..........................: ", 5},
    {"SALES CATEGORY #6 ..........................: ", 6},
    {"SALES CATEGORY #7 ..........................: ", 7},
    {"SALES CATEGORY #8 ..........................: ", 8},
    {"SALES CATEGORY #9 ..........................: ", 9},
    {"SALES CATEGORY #10 .........................: ", SalesCategory10},
    {"SALES CATEGORY #11 .........................: ", LaborCategory},
    {"", 0},
    {"SALES TAX PERCENTAGE RATE ..................: ", TaxRate},
    {"SALES TAX ON LABOR .........................: ", TaxOnLabor},
    {"", 0},
    {"STARTING CUSTOMER ID# ......................: ", StartingCustomerId},
    {"'TAB' POSITION FOR WINDOW ENVELOPES ........: ", AddressTab},
    {"", 0},
    {"HORIZINTAL LINE CHARACTER ..................: ", LineChar},
    {"LEFT FILLER CHARACTER ......................: ", LeftFiller},
    {"RIGHT FILLER CHARACTER .....................: ", RightFiller},
    {"", 0},
    {"USE TAVO LETTERHEADS .......................: ", UseLetterhead},
    {"START PRINTING INVOICE ON LINE NUMBER.......: ", StartLine},
    {"NUMBER OF INVOICES PRINTED .................: ", InvoiceCopies},
    {"", 0},
    {"HEADER Line #1: ", HeaderLine1},
    {"HEADER Line #2: ", HeaderLine1 + 1},
    {"HEADER Line #3: ", HeaderLine1 + 2},
    {"HEADER Line #4: ", HeaderLine1 + 3},
    {"HEADER Line #5: ", HeaderLine1 + 4},
    {"HEADER Line #6: ", HeaderLine6},
    {"", 0},
    {"FOOTER Line #1: ", FooterLine1},
    {"FOOTER Line #2: ", FooterLine1 + 1},
    {"FOOTER Line #3: ", FooterLine1 + 2},
    {"FOOTER Line #4: ", FooterLine1 + 3},
    {"FOOTER Line #5: ", FooterLine1 + 4},
    {"FOOTER Line #6: ", FooterLine6},
};
}  // namespace

// Replaces whatever lines held with one entry per row of kReportLines, empty rows included. With
// .065 in the TaxRate slot, that row becomes its label, which ends in a colon and a blank,
// followed by .065.
void SettingsReportLines(const SettingsTable& table, std::vector<std::string>& lines) {
    lines.clear();
    for (const ReportLine& line : kReportLines)
        lines.push_back(line.slot == 0 ? std::string(line.label) : line.label + table[line.slot]);
}

// Walks the same rows in the same order as SettingsReportLines, so entry i here describes line i
// there, and a change to kReportLines reaches both.
void SettingsReportLayout(std::vector<std::pair<std::string, int>>& layout) {
    layout.clear();
    for (const ReportLine& line : kReportLines) layout.emplace_back(line.label, line.slot);
}

void PrintSettingsReport(App& app) {
    Console& con = app.Con;
    Beep(con);
    // Whatever answers the pop-up, the report is printed.
    ShowMessage(con, 10, 17, " HIT 'ENTER' WHEN YOUR PRINTER IS READY TO GO... ");
    std::vector<std::string> lines;
    SettingsReportLines(app.Settings, lines);
    for (const std::string& line : lines) con.PrinterWriteLine(line);
    con.PrinterWriteLine("\f");  // ejects the page
    PrintOutcome outcome = PrintQueued;
    // Comes after the form feed, so the page's end belongs to the same job. The outcome is first
    // known here: PrintQueued passes without a message, the other two tell the user what became of
    // the report.
    con.PrinterFinish(outcome);
    if (outcome == PrintSavedToFile)
        ShowCentredMessage(con, kMsgPrinterFile);
    else if (outcome == PrintLost)
        ShowCentredMessage(con, kMsgPrinterLost);
}

}  // namespace tavo
