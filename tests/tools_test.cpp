// tools/install-deps against stand-ins for the package tools: what it says
// and what it runs, as root, through sudo, and with neither. The test
// command's stage runner with stages made up for it: what it shows, what it
// keeps, its last line and its status.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace tavo::test {
namespace {

// Runs the real install-deps script with a PATH that holds only the test's own bin directory, so
// it finds no command but those put there. SetUp fills that directory, Tool adds or replaces a
// script in it, and Run starts install-deps under a pretended uid and gathers what it left in
// out.txt and log.txt.
class InstallDeps : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        ASSERT_EQ(mkdir("bin", 0755), 0);
        // Only these on PATH: the shell and grep, and stand-ins that record
        // what they were asked.
        for (const char* tool : {"bash", "grep", "env"}) {
            const std::string real = std::string("/usr/bin/") + tool;
            ASSERT_EQ(symlink(access(real.c_str(), X_OK) == 0 ? real.c_str() : (std::string("/bin/") + tool).c_str(),
                              (std::string("bin/") + tool).c_str()),
                      0);
        }
        // Reports a package as installed only when the arguments mention cmake, so cmake counts as
        // present and the packages in kMissing as absent.
        Tool("dpkg-query", "case \"$*\" in *cmake*) echo 'install ok installed';; esac\n");
        // Appends its arguments to the log and succeeds, so the order of the lines in the log is
        // the order of the calls.
        Tool("apt-get", "echo \"apt-get $*\" >> \"$LOG\"\n");
    }

    // Writes an executable bash script into bin. A second call with the same name replaces the
    // first, which lets Run change the uid from one call to the next.
    void Tool(const std::string& name, const std::string& body) {
        WriteFile("bin/" + name, "#!/usr/bin/env bash\n" + body);
        ASSERT_EQ(chmod(("bin/" + name).c_str(), 0755), 0);
    }

    // What a run of install-deps as uid did: its exit status, what it said,
    // and the commands it ran.
    struct Ran {
        // The raw value from std::system, not a decoded exit code: good for telling 0 from
        // failure, not for comparing with a certain code.
        int status = 0;
        std::string said;
        std::string ran;
    };
    [[nodiscard]] Ran Run(int uid) {
        Tool("id", "echo " + std::to_string(uid) + "\n");
        // PATH and LOG are set for this one command alone. Both are absolute, so they hold in
        // whatever directory the script calls a tool.
        const std::string cmd =
            "PATH=" + dir_ + "/bin LOG=" + dir_ + "/log.txt " + TAVO_SOURCE_DIR + "/tools/install-deps > out.txt 2>&1";
        const int status = std::system(cmd.c_str());
        return {status, ReadFile("out.txt"), FileThere("log.txt") ? ReadFile("log.txt") : ""};
    }
};

const char* const kMissing = "g++ make libncurses-dev cups-client";

TEST_F(InstallDeps, WithoutRootOrSudoPrintsTheCommandToRun) {
    const auto [status, said, ran] = Run(1000);
    EXPECT_NE(status, 0);
    EXPECT_EQ(ran, "");
    // The newlines on both sides demand that the command stands on a line of its own, with nothing
    // before or after it to trim when copying.
    EXPECT_NE(said.find("\napt-get update && apt-get install -y " + std::string(kMissing) + "\n"), std::string::npos)
        << said;
    // The shell would say this if the script tried a tool that bin lacks, such as sudo, instead of
    // checking for it first.
    EXPECT_EQ(said.find("command not found"), std::string::npos) << said;
}

TEST_F(InstallDeps, OneLineForEachPackage) {
    Tool("sudo", "echo sudo >> \"$LOG\"; exec \"$@\"\n");
    const struct {
        const char* name;
        int uid;
        const char* firstRun;
    } cases[] = {{"root", 0, "apt-get update -qq\n"}, {"through sudo", 1000, "sudo\napt-get update -qq\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink("log.txt");
        const auto [status, said, ran] = Run(c.uid);
        EXPECT_EQ(status, 0) << said;
        // rfind from position 0 can match only at the start, so this asks whether the log begins
        // with firstRun.
        EXPECT_EQ(ran.rfind(c.firstRun, 0), 0u) << ran;
        int n = 0;
        for (const char* p : {"g++", "make", "libncurses-dev", "cups-client"}) {
            // Counted before use, so the numbers run from 1: g++ is (1 of 4) and cups-client (4 of
            // 4).
            ++n;
            const std::string line = "installing " + std::string(p) + " (" + std::to_string(n) + " of 4)\n";
            EXPECT_NE(said.find(line), std::string::npos) << said;
            // The newline right after the name demands one apt-get call for each package; a single
            // call that listed all four would match for the last one only.
            EXPECT_NE(ran.find("apt-get install -y -q -o DPkg::Lock::Timeout=600 " + std::string(p) + "\n"),
                      std::string::npos)
                << ran;
        }
        EXPECT_EQ(ran.find("cmake"), std::string::npos) << "an installed package asked for again";
    }
}

// Another program holding apt's locks, in a package directory of the test's
// own: the real apt-get, and locks of the kind apt takes (fcntl). A holder
// lets go after the seconds given (to the millisecond), or when the run is
// over. The update tries again every 2 s: the lists' holder lets go before
// the second try, the frontend's after it, so the install waits too.
TEST_F(InstallDeps, WaitsForThePackageLockABoundedTime) {
    if (geteuid() != 0) GTEST_SKIP() << "apt-get takes its locks as root only";
    if (access("/usr/bin/apt-get", X_OK) != 0 || access("/usr/bin/perl", X_OK) != 0) {
        GTEST_SKIP() << "needs apt-get and perl";
    }
    // Parents stand before their children, since mkdir makes one level at a time.
    for (const char* d : {"apt", "apt/lists", "apt/lists/partial", "apt/cache", "apt/cache/archives",
                          "apt/cache/archives/partial", "apt/dpkg", "apt/sources.list.d", "apt/apt.conf.d"}) {
        ASSERT_EQ(mkdir(d, 0755), 0) << d;
    }
    // With an empty status file and no sources, apt knows no package and has nothing to fetch. An
    // install that gets past the locks then ends with "Unable to locate package", which the first
    // case takes as its sign of success.
    WriteFile("apt/dpkg/status", "");
    WriteFile("apt/sources.list", "");
    const std::string apt = dir_ + "/apt";
    // The machine's own apt configuration takes no part: its hooks after an
    // update would run on the machine.
    WriteFile("apt.conf",
              "Dir::State \"" + apt + "\";\nDir::State::Lists \"" + apt + "/lists\";\nDir::State::status \"" + apt +
                  "/dpkg/status\";\nDir::Cache \"" + apt + "/cache\";\nDir::Etc::sourcelist \"" + apt +
                  "/sources.list\";\nDir::Etc::sourceparts \"" + apt + "/sources.list.d\";\nDir::Etc::main \"" + apt +
                  "/apt.conf\";\nDir::Etc::parts \"" + apt + "/apt.conf.d\";\n");
    ASSERT_EQ(unlink("bin/apt-get"), 0);
    for (const char* tool : {"apt-get", "sleep"}) {
        ASSERT_EQ(symlink((std::string("/usr/bin/") + tool).c_str(), (std::string("bin/") + tool).c_str()), 0);
    }
    Tool("id", "echo 0\n");
    // Takes a write lock on the file in its first argument without waiting for it, and leaves a
    // .held marker once it has it. It then looks every 0.05 s for the file done, until the seconds
    // in the second argument are over. Only if done is still missing does it leave a .let-go
    // marker. The lock goes when the process ends. The pack pattern lays out struct flock as
    // 64-bit Linux has it, and a length of 0 covers the whole file.
    WriteFile("hold",
              "exec /usr/bin/perl -e 'use Fcntl; use Time::HiRes qw(time); open(my $f, \">>\", $ARGV[0]) or die "
              "\"$ARGV[0]: $!\";\n"
              "my $lock = pack(\"s s x4 q q i x4\", F_WRLCK, 0, 0, 0, 0);\n"
              "fcntl($f, F_SETLK, $lock) or die \"$ARGV[0]: $!\";\n"
              "open(my $h, \">\", \"$ARGV[0].held\"); close($h); my $end = time + $ARGV[1];\n"
              "select(undef, undef, undef, 0.05) until -e \"done\" || time >= $end;\n"
              "open(my $r, \">\", \"$ARGV[0].let-go\") unless -e \"done\"' \"$@\"\n");
    const struct {
        const char* name;
        const char* listsHeld;  // seconds, empty for not held
        // The 60 of the second case is far longer than its wait of 1 s, so there the end of the
        // run frees the lock, not the clock.
        const char* frontendHeld;
        // Passed to install-deps as TAVO_APT_LOCK_WAIT and looked for again in its message, so it
        // stays text.
        const char* wait;
        const char* aptSays;  // what apt-get install ends with
        bool letGo;           // the holder let go before the run ended
    } cases[] = {
        {"both locks let go within the wait", "0.5", "2.6", "30", "Unable to locate package", true},
        {"a lock held past the wait", "", "60", "1", "Unable to acquire the dpkg frontend lock", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Markers of the case before would mislead this one: an old done makes the new holders let
        // go at once, and an old .held lets install-deps start before the lock is taken.
        EXPECT_EQ(std::system("rm -f done apt/lists/lock* apt/dpkg/lock-frontend*"), 0);
        std::string holders = "bash hold apt/dpkg/lock-frontend " + std::string(c.frontendHeld) + " & ";
        std::string held = "apt/dpkg/lock-frontend.held";
        // The frontend lock is held in both cases, the lists' lock only where a time is given.
        // Each holder started adds its marker to the files to wait for.
        if (*c.listsHeld != '\0') {
            holders += "bash hold apt/lists/lock " + std::string(c.listsHeld) + " & ";
            held += " apt/lists/lock.held";
        }
        // The holders start in the background, and the loop gives each .held marker up to 200
        // tries of 0.05 s, about 10 s. Then install-deps runs and its status is saved. The
        // directory is listed before done is made, so a .let-go in after.txt means that the
        // holder's time ran out during the run. Then done frees a holder still there, and wait
        // keeps the subshell until both have ended, so none reaches into the next case.
        const std::string cmd =
            "(" + holders + "for f in " + held +
            "; do n=0; until [ -e $f ] || [ $((n += 1)) -gt 200 ]; do sleep 0.05; done; done; PATH=" + dir_ +
            "/bin APT_CONFIG=" + dir_ + "/apt.conf TAVO_APT_LOCK_WAIT=" + c.wait + " " + TAVO_SOURCE_DIR +
            "/tools/install-deps > out.txt 2>&1; echo $? > status.txt; "
            "ls apt/dpkg > after.txt; touch done; wait) > holders.txt 2>&1";
        // The status here is that of the closing wait, not of install-deps, whose own goes through
        // status.txt.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile("holders.txt");
        const std::string said = ReadFile("out.txt");
        // Neither case can succeed: one ends at a package apt does not know, the other at the
        // lock.
        EXPECT_NE(ReadFile("status.txt"), "0\n") << said;
        const std::string waiting =
            "another program holds the package lock; waiting for it, at most " + std::string(c.wait) + " s\n";
        const size_t first = said.find(waiting);
        EXPECT_NE(first, std::string::npos) << said;
        // Once for the whole run, though in the first case both the update and the install have to
        // wait.
        EXPECT_EQ(said.find(waiting, first + 1), std::string::npos) << "the wait told twice:\n" << said;
        // The update got through the lock of the lists, and one install ran.
        EXPECT_NE(said.find("installing g++ (1 of 4)\n"), std::string::npos) << said;
        // The failed install of g++ ends the run, so the next package is not even announced.
        EXPECT_EQ(said.find("installing make"), std::string::npos) << said;
        EXPECT_NE(said.find(c.aptSays), std::string::npos) << said;
        EXPECT_EQ(ReadFile("after.txt").find("lock-frontend.let-go") != std::string::npos, c.letGo) << said;
    }
}

// A driver like tools/test-all, whose stages are the shell bodies given.
class StageRunner : public InTempDir {
  protected:
    // The driver's exit status and all it showed.
    struct Shown {
        // The decoded exit code, or -1 when the shell did not exit normally.
        int status = 0;
        std::string shown;
    };
    [[nodiscard]] Shown Run(const std::string& stages) {
        WriteFile("driver", ". " + std::string(TAVO_SOURCE_DIR) + "/tools/stage-lib.bash\nstage_init " + dir_ +
                                "/logs\n" + stages + "stage_total\n");
        const std::string cmd = "PATH=" + dir_ + "/bin:$PATH bash driver > shown.txt 2>&1";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile("shown.txt")};
    }
    // Works on its own copy of the text. Trailing newlines go first, or the last line would be the
    // empty one after them: "a\nb\n" gives "b".
    static std::string LastLine(std::string text) {
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text.substr(text.rfind('\n') + 1);  // npos + 1 is 0
    }
};

TEST_F(StageRunner, OneStageShowsOneLineItsSkipsAndItsOutputOnlyWhenItFails) {
    const struct {
        const char* name;
        const char* body;
        const char* line;  // the stage's line, a regular expression
        const char* skip;  // a skip line it must show, or ""
        // Whether the stage's own output, with the word noise in it, must reach the screen.
        bool showsOutput;
        const char* last;
        // The driver's status, not the stage's: a stage that exits 3 still makes the driver exit
        // 1.
        int status;
    } cases[] = {
        {"counts", "echo noise; echo '12 passed, 0 failed'", "== tests: 12 passed, 0 failed \\([0-9]+ s\\)", "", false,
         "12 passed, 0 failed", 0},
        {"a skip inside",
         "echo noise; echo 'skipped: kitty: kitty is not installed'; echo '2 passed, 0 failed, 1 skipped'",
         "== tests: 2 passed, 0 failed, 1 skipped \\([0-9]+ s\\)", "skipped: kitty: kitty is not installed\n", false,
         "2 passed, 0 failed, 1 skipped", 0},
        {"no counts, passed", "echo noise", "== tests: passed \\([0-9]+ s\\)", "", false, "1 passed, 0 failed", 0},
        {"no counts, failed", "echo noise; exit 3", "== tests: failed, exit status 3 \\([0-9]+ s\\); .*", "", true,
         "0 passed, 1 failed", 1},
        {"counted failures", "echo noise; echo '3 passed, 1 failed'; exit 1",
         "== tests: 3 passed, 1 failed, exit status 1 .*", "", true, "3 passed, 1 failed", 1},
        // An exit that its counts do not show is still a failure, and counts
        // that show one fail the stage even when it exits 0.
        {"crash after its counts", "echo noise; echo '5 passed, 0 failed'; exit 2",
         "== tests: 5 passed, 1 failed, exit status 2 .*", "", true, "5 passed, 1 failed", 1},
        {"failures with status 0", "echo noise; echo '4 passed, 2 failed'",
         "== tests: 4 passed, 2 failed, exit status 1 .*", "", true, "4 passed, 2 failed", 1},
        {"counts not on the last line", "echo '9 passed, 0 failed'; echo noise", "== tests: passed \\([0-9]+ s\\)", "",
         false, "1 passed, 0 failed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("stage.sh", c.body + std::string("\n"));
        // The first word after stage names the log file, logs/tests.log; the second is the title
        // in the "== tests:" line; the rest is the command.
        const auto [status, shown] = Run("stage tests tests bash stage.sh\n");
        EXPECT_EQ(status, c.status) << shown;
        EXPECT_EQ(LastLine(shown), c.last) << shown;
        std::smatch m;
        // The group in front and the newline behind tie the expression to a whole line, so extra
        // words around it fail the case.
        EXPECT_TRUE(std::regex_search(shown, m, std::regex("(^|\n)" + std::string(c.line) + "\n"))) << shown;
        // An empty skip is found at position 0, so the cases without one pass here.
        EXPECT_NE(shown.find(c.skip), std::string::npos) << shown;
        // Each body prints noise, which makes the word a probe: on the screen only for a failed
        // stage, in the log for every case.
        EXPECT_EQ(shown.find("noise") != std::string::npos, c.showsOutput) << shown;
        ASSERT_TRUE(FileThere("logs/tests.log"));
        EXPECT_NE(ReadFile("logs/tests.log").find("noise"), std::string::npos) << "the stage's output is not kept";
        if (c.showsOutput) {
            EXPECT_NE(shown.find("its whole output is in " + dir_ + "/logs/tests.log\n"), std::string::npos) << shown;
        }
    }
}

TEST_F(StageRunner, AFailedStageStopsNothingAndTheLastLineCountsEveryStage) {
    // A log directory left from before, with a file that no stage of this run writes, to see that
    // the run clears it.
    ASSERT_EQ(mkdir("logs", 0755), 0);
    WriteFile("logs/gone.log", "a stage of an earlier run");
    const auto [status, shown] =
        Run("stage build 'the build' bash -c 'echo compiling'\n"
            "stage tests 'the tests' bash -c 'echo the failure; echo \"7 passed, 1 failed\"; exit 1'\n"
            "stage_skip 'the fuzzers' 'the clang build failed'\n"
            "stage matrix 'the matrix' bash -c 'echo \"skipped: st: st is not installed\"; "
            "echo \"2 passed, 0 failed, 1 skipped\"'\n");
    EXPECT_EQ(status, 1) << shown;
    // The build gives no counts and so counts as 1 passed; with 7 from the tests and 2 from the
    // matrix that makes 10. The 2 skipped are the fuzzers and the one inside the matrix.
    EXPECT_EQ(LastLine(shown), "10 passed, 1 failed, 2 skipped") << shown;
    const size_t build = shown.find("== the build: passed (");
    const size_t failure = shown.find("the failure\n");
    const size_t tests = shown.find("== the tests: 7 passed, 1 failed, exit status 1 (");
    const size_t fuzzers = shown.find("== the fuzzers: skipped: the clang build failed\n");
    const size_t matrix = shown.find("== the matrix: 2 passed, 0 failed, 1 skipped (");
    // A failed stage's output comes before its own line, and the stages follow in the order they
    // were given. npos is the largest size_t, so a line missing ahead of the last one breaks the
    // chain too.
    EXPECT_TRUE(build < failure && failure < tests && tests < fuzzers && fuzzers < matrix) << shown;
    EXPECT_NE(shown.find("skipped: st: st is not installed\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("compiling"), std::string::npos) << "a passing stage's output shown:\n" << shown;
    EXPECT_EQ(ReadFile("logs/build.log"), "compiling\n") << "a passing stage's log is kept";
    EXPECT_FALSE(FileThere("logs/gone.log")) << "an earlier run's log left beside this run's";
}

// A stage graph for stage_run. Each stage's body is a script that waits, a
// bounded number of times, for marker files others leave: two stages that
// each wait for the other pass only when they run side by side.
TEST_F(StageRunner, StagesRunSideBySideAndAFailureSkipsOnlyWhatNeedsIt) {
    // Looks for the marker every 0.05 s and gives up with status 9 after 400 tries, about 20 s, so
    // stages run one after the other fail instead of hanging.
    WriteFile("await", "n=0; until [ -e \"$1\" ]; do n=$((n + 1)); [ $n -le 400 ] || exit 9; sleep 0.05; done\n");
    // After stage_add come the stage's name, its title, the names of the stages it needs, and its
    // command. left and right each wait for the other's marker. after looks for left.done without
    // waiting, so it passes only when started once left is through. broken fails, which must stop
    // tests and, through it, more.
    const auto [status, shown] =
        Run("stage_add left 'left' '' bash -c 'touch left.up; bash await right.up && echo left-noise && "
            "touch left.done && echo \"2 passed, 0 failed\"'\n"
            "stage_add right 'right' '' bash -c 'touch right.up; bash await left.up && echo right-noise'\n"
            "stage_add broken 'build' '' bash -c 'bash await left.up; echo first words; echo last words; exit 4'\n"
            "stage_add after 'after' left bash -c '[ -e left.done ] && echo \"3 passed, 0 failed, 1 skipped\"'\n"
            "stage_add tests 'tests' 'right broken' bash -c 'touch ran.tests'\n"
            "stage_add more 'more' 'after tests' bash -c 'touch ran.more'\n"
            "stage_run\n");
    EXPECT_EQ(status, 1) << shown;
    // Passed are left's 2, right as 1 for want of counts, and after's 3. Skipped are the one
    // inside after, then tests and more.
    EXPECT_EQ(LastLine(shown), "6 passed, 1 failed, 3 skipped") << shown;
    // The reasons tell the two skips apart: tests names the failed stage by its title, build,
    // while more needs a stage that never ran. The broken stage's words must stand together right
    // before its line, unmixed with those of stages running beside it.
    for (const char* line :
         {"== left: 2 passed, 0 failed (", "== right: passed (", "== after: 3 passed, 0 failed, 1 skipped (",
          "== tests: skipped: the build failed\n", "== more: skipped: the tests did not run\n",
          "first words\nlast words\n== build: failed, exit status 4 ("}) {
        const size_t at = shown.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << shown;
        // A second find from just past the first catches a line printed both when its stage ended
        // and again at the end.
        EXPECT_EQ(shown.find(line, at + 1), std::string::npos) << "shown twice: " << line << "\n" << shown;
    }
    EXPECT_EQ(shown.find("noise"), std::string::npos) << "a passing stage's output shown:\n" << shown;
    EXPECT_FALSE(FileThere("ran.tests")) << "a stage ran after what it needs failed";
    EXPECT_FALSE(FileThere("ran.more"));
    // The log holds left's output alone, though right wrote at the same time.
    EXPECT_EQ(ReadFile("logs/left.log"), "left-noise\n2 passed, 0 failed\n");
}

// Two stages of one pool, each of which fails when it finds the pool's
// directory already made by the other; a stage of no pool beside them.
TEST_F(StageRunner, StagesOfOnePoolRunOneAtATime) {
    // mkdir fails when the directory exists, so it serves as a lock that is tried once. The 0.3 s
    // leave time for a second stage to run into it. The third stage uses another directory and
    // cannot collide.
    WriteFile("hold", "mkdir \"$1\" || exit 1; sleep 0.3; rmdir \"$1\"\n");
    const auto [status, shown] =
        Run("stage_add --pool cores first 'the first' '' bash hold busy\n"
            "stage_add --pool cores second 'the second' '' bash hold busy\n"
            "stage_add other 'the other' '' bash hold elsewhere\n"
            "stage_run\n");
    EXPECT_EQ(status, 0) << shown;
    // None of the three prints counts, so each adds 1 passed.
    EXPECT_EQ(LastLine(shown), "3 passed, 0 failed") << shown;
}

// ctest's results with a passing, a failing and a skipped test, as ctest
// writes them, the skipped one's reason with a character XML escapes.
TEST_F(StageRunner, TheSuiteThroughCtestGivesItsCountsAndEachSkipWithItsReason) {
    ASSERT_EQ(mkdir("bin", 0755), 0);
    ASSERT_EQ(mkdir("suite", 0755), 0);
    // Answers the listing call, the one with -N, with a total of 3. Otherwise it finds the path
    // after --output-junit, writes the results there and exits 8, as ctest does when tests failed.
    // The reason for the skip stands only in the test's output, between the "Skipped" line and the
    // "[  SKIPPED ]" line; the message attribute does not hold it.
    WriteFile("bin/ctest",
              "#!/usr/bin/env bash\n"
              "case \" $* \" in *' -N '*) echo 'Total Tests: 3'; exit 0;; esac\n"
              "while [ $# -gt 0 ]; do [ \"$1\" = --output-junit ] && junit=$2; shift; done\n"
              "cat > \"$junit\" <<'END'\n"
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuite name=\"(empty)\"\n\ttests=\"3\">\n"
              "\t<testcase name=\"Save.Works\" classname=\"Save.Works\" time=\"0.01\" status=\"run\">\n"
              "\t\t<system-out>[  PASSED  ] 1 test.\n</system-out>\n\t</testcase>\n"
              "\t<testcase name=\"Keys/Row.Decode/st_F1_4  # GetParam() = st F1\" classname=\"x\" time=\"0.01\" "
              "status=\"notrun\">\n"
              "\t\t<skipped message=\"SKIP_REGULAR_EXPRESSION_MATCHED\"/>\n"
              "\t\t<system-out>[ RUN      ] Keys/Row.Decode/st_F1_4\n"
              "../../tests/keys_test.cpp:111: Skipped\n"
              "st &amp; &quot;tmux&quot; keep F1 for &lt;themselves&gt;\n"
              "[  SKIPPED ] Keys/Row.Decode/st_F1_4 (0 ms)\n</system-out>\n\t</testcase>\n"
              "\t<testcase name=\"Print.Fails\" classname=\"Print.Fails\" time=\"0.01\" status=\"fail\">\n"
              "\t\t<failure message=\"Failed\"/>\n\t</testcase>\n"
              "</testsuite>\n"
              "END\n"
              "echo '67% tests passed, 1 tests failed out of 3'\n"
              "exit 8\n");
    ASSERT_EQ(chmod("bin/ctest", 0755), 0);
    const auto [status, shown] = Run("stage tests 'the tests' ctest_stage suite 2\n");
    EXPECT_EQ(status, 1) << shown;
    // Status 8 is shown but adds no failure, since the counts already have one.
    EXPECT_NE(shown.find("== the tests: 1 passed, 1 failed, 1 skipped, exit status 8 ("), std::string::npos) << shown;
    // The test's name ends before the "# GetParam()" part, and the escapes are turned back:
    // &amp;quot;tmux&amp;quot; in the XML has to come out in plain quotes.
    EXPECT_NE(shown.find("\nskipped: Keys/Row.Decode/st_F1_4: st & \"tmux\" keep F1 for <themselves>\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(LastLine(shown), "1 passed, 1 failed, 1 skipped") << shown;
}

// GoogleTest's own output, as the Windows stage reads it from its two runs.
TEST_F(StageRunner, GoogleTestRunsGiveTheirCountsAndSkipsAlsoInCrLfAndWhenCut) {
    // Three tests ran, 2 passed and 1 was skipped. The skipped test is named again in the summary,
    // which must not count it twice.
    const std::string skipping =
        "[ RUN      ] Print.ToTheSpooler\n"
        "..\\tests\\print_test.cpp:40: Skipped\n"
        "no printer here\n"
        "[  SKIPPED ] Print.ToTheSpooler (0 ms)\n"
        "[==========] 3 tests from 2 test suites ran. (5 ms total)\n"
        "[  PASSED  ] 2 tests.\n"
        "[  SKIPPED ] 1 test, listed below:\n"
        "[  SKIPPED ] Print.ToTheSpooler\n";
    const std::string failing =
        "[==========] 5 tests from 1 test suite ran. (9 ms total)\n"
        "[  PASSED  ] 3 tests.\n"
        "[  FAILED  ] 2 tests, listed below:\n"
        "[  FAILED  ] Save.One\n[  FAILED  ] Save.Two\n\n 2 FAILED TESTS\n";
    std::string crlf;
    // Puts a CR before each LF, as a Windows program writes its text.
    for (char ch : skipping) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const struct {
        const char* name;
        std::vector<std::string> runs;
        // With --failed one failure is added to what the runs show: 2 passed becomes 2 passed, 1
        // failed, and no run at all gives 0 passed, 1 failed.
        const char* flag;
        const char* last;
    } cases[] = {
        {"a run with a skip", {skipping}, "", "2 passed, 0 failed, 1 skipped"},
        {"the same in CR LF", {crlf}, "", "2 passed, 0 failed, 1 skipped"},
        {"two runs add up", {crlf, failing}, "", "5 passed, 2 failed, 1 skipped"},
        {"a run cut before its summary", {skipping, "[ RUN      ] Keys.Storm\n"}, "", "2 passed, 1 failed, 1 skipped"},
        {"a step that failed after passing runs", {skipping}, "--failed", "2 passed, 1 failed, 1 skipped"},
        {"a failed step without a run", {}, "--failed", "0 passed, 1 failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string files;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            WriteFile("run" + std::to_string(i), c.runs[i]);
            files += " run" + std::to_string(i);
        }
        // gtest_counts is called outside any stage, so stage_total has nothing to add up and
        // prints zeros. An empty flag leaves just a second space, which the shell drops, so no
        // empty argument arrives.
        const auto [status, shown] = Run("gtest_counts " + std::string(c.flag) + files + "\n");
        // The driver's own last line is the empty total.
        const std::string counts = shown.substr(0, shown.rfind("0 passed, 0 failed\n"));
        // For two runs, 2 and 3 passed make 5, while the 2 failures come from one run and the skip
        // from the other.
        EXPECT_EQ(LastLine(counts), c.last) << shown;
        // The size is tested first because the last case has no run to look into. Looking at the
        // first run is enough, as the cases with a skip have it there.
        const bool skips = c.runs.size() > 0 && c.runs[0].find("Skipped") != std::string::npos;
        // The newline right after the reason also shows that no CR is left over from the CR LF
        // runs.
        EXPECT_EQ(counts.find("skipped: Print.ToTheSpooler: no printer here\n") != std::string::npos, skips) << shown;
    }
}

}  // namespace
}  // namespace tavo::test
