// Every screen of the program, cell by cell: the text and colours that each
// must show while it waits for its first key, with the default settings
// (the pictures are in screen_pictures.h).
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "screen_pictures.h"

namespace tavo::test {
namespace {

struct ScreenCase {
    const char* name;
    KeyList keys;
    // Where the cursor stood while the screen waited; row 0: the last frame
    // shown before the hand-over.
    int row;
    int col;
    const char* showing;  // on the cursor's row then
    const Picture* picture;
    // CUSTOMER.RAN there (INVOICE.RAN never is), and without a write bit.
    bool customerFile = false;
    bool readOnly = false;
};

class ScreenLayouts : public InTempDir {};

TEST_F(ScreenLayouts, EachScreenShowsItsWholeLayout) {
    const ScreenCase cases[] = {
        {"main menu", {kF1}, 18, 1, "Enter '1st LETTER'", &kMainMenu},
        {"reset message", Keys("R") + kEnter, 8, 69, "HAVE BEEN RESET", &kResetMessage},
        {"saving notice", Keys("Q"), 0, 0, "", &kSavingNotice},
        {"report pop-up", Keys("D") + kEnter, 10, 66, "PRINTER IS READY", &kReportPopUp},
        {"category names, field 1", Keys("C"), 8, 65, "Category #1", &kCategoryNames},
        {"numbers, field 1", Keys("N"), 8, 61, "Customer ID", &kNumbers},
        {"labour tax", Keys("L") + kEsc, 17, 1, "ENTER YOUR SELECTION", &kLaborTax},
        {"header lines, field 1", Keys("PH"), 9, 59, "Line #1", &kHeaderLines},
        {"footer lines, field 1", Keys("PF"), 9, 45, "Line #1", &kFooterLines},
        {"printing set-up menu", Keys("P") + kF1, 16, 1, "(F/G/H/P/E)", &kSetupMenu},
        {"graphics, continue or quit", Keys("PG"), 20, 1, "CONTINUE OR QUIT", &kGraphicsNotice},
        {"graphics, the styles", Keys("PGC"), 6, 1, "(A/B/C/D/E/F)", &kGraphicsChoice},
        {"paper", Keys("PP"), 18, 1, "SELECTION - (A/B)", &kPaper},
        {"paper, the starting line", Keys("PPB"), 21, 57, "(0 to 15)", &kPaperStartLine},
        {"envelopes", Keys("PE"), 20, 1, "SELECTION - (A/B)", &kEnvelope},
        {"envelopes, the TAB position", Keys("PEA"), 21, 63, "(1 to 45)", &kEnvelopeTab},
        {"erase, the warning", Keys("E"), 19, 1, "Continue or Quit?", &kEraseWarning},
        {"erase, which file", Keys("EC"), 14, 1, "(C/I/Q)", &kEraseChoice},
        {"erase, are you sure", Keys("ECC"), 18, 1, "ARE YOU SURE?", &kEraseQuestion, true},
        {"erase, no such file", Keys("ECIY"), 20, 1, "NO SUCH FILE", &kEraseNoSuchFile, true},
        {"erase, deleted", Keys("ECCY"), 20, 1, "GONE FOREVER", &kEraseDeleted, true},
        {"erase, access denied", Keys("ECCY"), 20, 1, "ACCESS DENIED", &kEraseAccessDenied, true, true},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink("TAVO.CNF");
        ::unlink("CUSTOMER.RAN");
        if (c.customerFile) WriteFile("CUSTOMER.RAN", "customers");
        if (c.readOnly) {
            ASSERT_EQ(::chmod("CUSTOMER.RAN", 0444), 0);
        }
        ProgramRun run;
        // One key more, so that the screen is seen waiting for it.
        RunMainMenu(run, c.keys + kF1);
        if (c.row == 0) {
            EXPECT_EQ(run.end, RunEnd::HandedOver);
        }
        const Frame& f = c.row == 0 ? run.script.lastPresented : WaitedWith(run.script, c.row, c.col, c.showing);
        ExpectScreen(f, *c.picture);
        EXPECT_EQ(f.border, 9);  // set by the main menu, kept by every screen
    }
}

}  // namespace
}  // namespace tavo::test
