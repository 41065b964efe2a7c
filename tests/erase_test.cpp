/*
 * Plays scripted keys into the main menu and follows the file deletion behind its E key: a warning
 * screen, a choice between two data files, a last question, and a notice once Y is pressed. Each
 * test judges a run by how it ended, the text and colours on the console, the tones sounded and
 * what is left in the working directory. The fixture refills that directory before each test, and
 * tests that change files for several cases refill it themselves. Tests that expect no change
 * compare a listing taken before the run with one taken after it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "harness.h"

namespace tavo::test {
namespace {

using Tones = std::vector<std::pair<int, int>>;
// Two beeps (warning and choice screens), then the seven-tone warning sound.
const Tones kToQuestion = {kBeep, kBeep, {200, 3}, {0, 1}, {200, 3}, {0, 1}, {200, 3}, {0, 1}, {150, 6}};

// The working directory as name -> contents ("<dir>" for a directory).
using Listing = std::map<std::string, std::string>;

class Erase : public InTempDir {
  protected:
    // The base set-up has to come first, because FreshFiles deletes everything in whatever
    // directory is current at that moment.
    void SetUp() override {
        InTempDir::SetUp();
        FreshFiles();
    }
    // Empties the working directory and puts the two data files and a
    // settings file back.
    static void FreshFiles() {
        // Taking an error code keeps a failed permission change or removal from throwing; the code
        // itself is not looked at.
        std::error_code ec;
        // A read-only file cannot be removed on every system: give it its write bit first.
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(e.path(), ec);
        }
        WriteFile("CUSTOMER.RAN", "customer records");
        WriteFile("INVOICE.RAN", "invoice records");
        WriteFile("TAVO.CNF", DefaultFileBytes());
    }
    // Maps each name to its full contents, so comparing two listings finds changed bytes as well
    // as missing or added files. Whatever is not a regular file is entered as "<other>" and its
    // inside is not compared.
    static Listing List() {
        Listing files;
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            files[name] = e.is_regular_file() ? ReadFile(name) : "<other>";
        }
        return files;
    }
};

// The screens and notices themselves are checked whole in screen_layouts_test.cpp.

TEST_F(Erase, WarningScreenBeepsOnceAndWaits) {
    ProgramRun run;
    RunMainMenu(run, Keys("E"));
    ASSERT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_EQ(TextAt(run.app.Con, 19, 28, 25), "Continue or Quit? (C/Q): ");
    EXPECT_EQ(run.script.tones, Tones{kBeep});
}

TEST_F(Erase, ChoiceScreenAndLastQuestion) {
    ProgramRun run;
    RunMainMenu(run, Keys("Ec"));
    ASSERT_EQ(run.end, RunEnd::OutOfKeys);
    const Console& con = run.app.Con;
    EXPECT_EQ(TextAt(con, 14, 19, 44), "Enter 1st LETTER Of Your Selection (C/I/Q): ");
    // The prompt of the warning screen was 25 characters long at this place, so 25 blanks show
    // that it was wiped.
    EXPECT_EQ(TextAt(con, 19, 28, 25), std::string(25, ' '));  // the warning screen is gone
    EXPECT_EQ(run.script.tones, (Tones{kBeep, kBeep}));

    struct Case {
        const char* keys;
        const char* question;
        // The customer question is 52 characters long and starts in column 15; the invoice one is
        // a character shorter and starts in column 16, so both end in column 66.
        int column;
    };
    const Case cases[] = {
        {"ECC", "DELETE 'CUSTOMER.RAN' FILE --- ARE YOU SURE? (Y/N): ", 15},
        {"ECi", "DELETE 'INVOICE.RAN' FILE --- ARE YOU SURE? (Y/N): ", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ProgramRun q;
        RunMainMenu(q, Keys(c.keys));
        ASSERT_EQ(q.end, RunEnd::OutOfKeys);
        const Console& qc = q.app.Con;
        EXPECT_EQ(TextAt(qc, 8, 11, 13), "CUSTOMER FILE");                   // still on the choice screen
        // Clearing bit 0x20 turns a lower-case ASCII letter into its capital and leaves a capital
        // alone: 'i' (0x69) becomes 'I' (0x49). The echo is thus expected in upper case whichever
        // case was typed.
        EXPECT_EQ(TextAt(qc, 14, 1, 1), std::string(1, c.keys[2] & ~0x20));  // the echo
        EXPECT_EQ(TextAt(qc, 16, 24, 33), "(Last Chance To Change Your Mind)");
        EXPECT_EQ(ColourAt(qc, 16, 24), 'w');
        EXPECT_EQ(TextAt(qc, 18, c.column, static_cast<int>(std::string(c.question).size())), c.question) << Dump(qc);
        EXPECT_EQ(ColourAt(qc, 18, c.column), 'w');
        EXPECT_EQ(q.script.tones, kToQuestion);
    }
}

TEST_F(Erase, EveryWayOutLeavesTheFilesAlone) {
    struct Case {
        const char* name;
        KeyList keys;
        // Shows how far the run got: 1 tone at the warning, 2 at the choice, 9 at the question
        // (two beeps and the seven-tone sound). A way out that made a sound of its own would raise
        // the count.
        std::size_t tones;
    };
    const Case cases[] = {
        {"Q at warning", Keys("Eq"), 1},          {"Esc at warning", Keys("E") + kEsc, 1},
        {"F1 at warning", Keys("E") + kF1, 1},    {"F10 at warning", Keys("E") + kF10, 1},
        {"Q at choice", Keys("ECQ"), 2},          {"Esc at choice", Keys("EC") + kEsc, 2},
        {"F1 at choice", Keys("EC") + kF1, 2},    {"F10 at choice", Keys("EC") + kF10, 2},
        {"N at question", Keys("ECCn"), 9},       {"Esc at question", Keys("ECI") + kEsc, 9},
        {"F1 at question", Keys("ECC") + kF1, 9}, {"F10 at question", Keys("ECI") + kF10, 9},
    };
    // One listing serves all the cases, since none of them may change a file.
    const Listing before = List();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        RunMainMenu(run, c.keys);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());  // F10 inside the screen does not end the program
        EXPECT_TRUE(ShowsMainMenu(run.app.Con)) << Dump(run.app.Con);
        EXPECT_EQ(run.script.tones.size(), c.tones);
        EXPECT_EQ(List(), before);
    }
}

TEST_F(Erase, WrongKeysAreRefusedWithABeep) {
    const Listing before = List();
    ProgramRun run;
    // X at the warning, X at the choice, Enter and X at the question.
    RunMainMenu(run, Keys("EXCXC") + kEnter + Keys("X"));
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    // In order: the warning opens, X is refused, the choice opens, X is refused.
    Tones expected = {kBeep, kBeep, kBeep, kBeep};
    // Skips the two opening beeps of kToQuestion, already counted among the four above, and adds
    // only the seven warning tones. The two beeps after them answer Enter and X, which makes 13
    // tones in all.
    expected.insert(expected.end(), kToQuestion.begin() + 2, kToQuestion.end());
    expected.push_back(kBeep);
    expected.push_back(kBeep);
    EXPECT_EQ(run.script.tones, expected);
    // Enter did not count as an answer: the question is still up after both refused keys.
    EXPECT_EQ(TextAt(run.app.Con, 16, 24, 33), "(Last Chance To Change Your Mind)");
    EXPECT_EQ(List(), before);
}

TEST_F(Erase, YesDeletesOnlyTheChosenFile) {
    struct Case {
        const char* keys;
        const char* gone;
    };
    // The second case types everything in lower case, so the letters have to work in either case
    // at each step.
    const Case cases[] = {{"ECCY", "CUSTOMER.RAN"}, {"eciy", "INVOICE.RAN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The case before has deleted a file, so each one starts from a full directory.
        FreshFiles();
        Listing expected = List();
        // Only the chosen name is taken out, so the comparison below also fails if the other data
        // file or TAVO.CNF was touched.
        expected.erase(c.gone);
        ProgramRun run;
        RunMainMenu(run, Keys(c.keys) + kF10);  // any key, even F10, ends the wait
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_TRUE(run.script.started.empty());
        EXPECT_EQ(List(), expected);
        EXPECT_EQ(run.script.tones, kToQuestion);  // no beep for a deleted file
        // One frame for each of the five keys: E, C, the file's letter, Y and the key that ends
        // the wait.
        ASSERT_EQ(run.script.frames.size(), 5u);
        const Frame& notice = WaitedShowing(run.script, 20, "GONE FOREVER");
        EXPECT_EQ(TextAt(notice, 20, 26, 29), " FILE DELETED - GONE FOREVER ") << Dump(notice);
        EXPECT_EQ(ColourAt(notice, 20, 26), 'w');
        EXPECT_EQ(ColourAt(notice, 20, 19), 'g');  // the grey bar beside the text
        EXPECT_EQ(TextAt(notice, 19, 17, 1), "\xC9");
        EXPECT_EQ(ColourAt(notice, 19, 17), 'r');
        EXPECT_TRUE(ShowsMainMenu(run.app.Con));
    }
}

TEST_F(Erase, MissingFileGetsTheNoSuchFileNotice) {
    // Removed before the listing is taken, so the final comparison also shows that the run did not
    // create the file.
    ASSERT_EQ(::unlink("CUSTOMER.RAN"), 0);
    const Listing before = List();
    ProgramRun run;
    RunMainMenu(run, Keys("ECCYx"));
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    // Unlike a successful deletion, the failure notice adds a beep after the warning sound.
    Tones expected = kToQuestion;
    expected.push_back(kBeep);
    EXPECT_EQ(run.script.tones, expected);
    ASSERT_EQ(run.script.frames.size(), 5u);
    const Frame& notice = WaitedShowing(run.script, 20, "NO SUCH FILE");
    EXPECT_EQ(TextAt(notice, 20, 27, 28), " NOT DELETED - NO SUCH FILE ") << Dump(notice);
    EXPECT_TRUE(ShowsMainMenu(run.app.Con));
    EXPECT_EQ(List(), before);
}

TEST_F(Erase, FileThatCannotGoGetsTheAccessDeniedNotice) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. They return
        // void, as the ASSERT_ macros inside them require.
        void (*make)();
    };
    // On POSIX systems removing a name depends on the directory's permissions, not on the file's
    // own mode, so a bare unlink could succeed on the 0444 file. The refusal expected here
    // therefore has to come from the program heeding the file's write bit.
    const Case cases[] = {
        {"read-only file", [] { ASSERT_EQ(::chmod("CUSTOMER.RAN", 0444), 0); }},
        {"directory",
         [] {
             // The name must be free before a directory can be made under it.
             ASSERT_EQ(::unlink("CUSTOMER.RAN"), 0);
             ASSERT_TRUE(std::filesystem::create_directory("CUSTOMER.RAN"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away what the last case made, including a read-only file or a directory called
        // CUSTOMER.RAN.
        FreshFiles();
        c.make();
        // Taken after make, so the directory case is listed as "<other>" and has to be so again
        // after the run.
        const Listing before = List();
        ProgramRun run;
        RunMainMenu(run, Keys("ECCYx"));
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        ASSERT_EQ(run.script.frames.size(), 5u);
        const Frame& notice = WaitedShowing(run.script, 20, "ACCESS DENIED");
        EXPECT_EQ(TextAt(notice, 20, 26, 29), " NOT DELETED - ACCESS DENIED ") << Dump(notice);
        EXPECT_EQ(run.script.tones.back(), kBeep);
        EXPECT_TRUE(ShowsMainMenu(run.app.Con));
        EXPECT_EQ(List(), before);
        // symlink_status looks at the name itself and does not follow a link.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status("CUSTOMER.RAN")));
    }
}

}  // namespace
}  // namespace tavo::test
