#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "devices/printer_file.h"
#include "harness.h"
#include "in_child.h"
#include "platform/printer.h"

namespace tavo::test {
namespace {

// Puts a stub lp first on PATH for one test; the real lp is never run.
class PrinterQueue : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::mkdir("bin", 0755);
        setenv("PATH", (dir_ + "/bin:" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        InTempDir::TearDown();
    }
    void Lp(const std::string& body) {
        WriteFile("bin/lp", "#!/bin/sh\n" + body);
        ::chmod("bin/lp", 0755);
    }
    std::string oldPath_;
};

// True once the process is gone or only a zombie waiting for its reaper.
bool ProcessEnded(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || (paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

// lp hangs, and has started a helper of its own that must go with it: once
// the limit runs out, the page goes to the file and the helper is gone too.
void ExpectAHungQueueStoppedAfter(int limitMs) {
    const std::string page = std::string(1 << 20, 'x') + "\r\n\f\r\n";  // far more than a pipe holds
    const auto start = std::chrono::steady_clock::now();
    const PrintOutcome outcome = PrintPage(page, limitMs);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome, PrintSavedToFile);
    EXPECT_EQ(ReadFile("TAVO.PRN"), page);
    EXPECT_GE(took, std::chrono::milliseconds(limitMs));
    EXPECT_LT(took, std::chrono::milliseconds(limitMs + 5000));

    const pid_t helper = static_cast<pid_t>(std::atoi(ReadFile("helper.pid").c_str()));
    ASSERT_GT(helper, 0);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = ProcessEnded(helper);
        if (!ended) ::usleep(10000);
    }
    EXPECT_TRUE(ended) << "lp's own helper " << helper << " outlived the time limit";
    if (!ended) ::kill(helper, SIGKILL);
}

constexpr const char* kHungLp = "sleep 60 &\necho $! > helper.pid\nexec sleep 60\n";

TEST_F(PrinterQueue, AQueueThatNeitherReadsNorEndsIsStoppedAndThePageKept) {
    Lp(kHungLp);
    ExpectAHungQueueStoppedAfter(1000);
}

// The same with the program's own limit, in real time (labelled realtime).
class PrinterQueueRealTime : public PrinterQueue {};
TEST_F(PrinterQueueRealTime, AHungQueueIsStoppedAtTheProgramsOwnLimit) {
    Lp(kHungLp);
    ExpectAHungQueueStoppedAfter(kPrintTimeLimitMs);
}

TEST_F(PrinterQueue, AFileThatCannotTakeTheWholePageKeepsWhatItHad) {
    Lp("exit 1\n");
    const std::string old = "OLD REPORT\r\n\f\r\n";
    WriteFile("TAVO.PRN", old);
    InChild(30, [&] {
        // A full disk: the append fails part-way.
        ASSERT_NO_FATAL_FAILURE(FullDiskAt(4096));
        PrintOutcome outcome = PrintPage(std::string(10000, 'x') + "\r\n\f\r\n");
        EXPECT_EQ(outcome, PrintLost);
        EXPECT_EQ(ReadFile("TAVO.PRN"), old);

        ::unlink("TAVO.PRN");  // none there before: none left after
        outcome = PrintPage(std::string(10000, 'x') + "\r\n\f\r\n");
        EXPECT_EQ(outcome, PrintLost);
        EXPECT_FALSE(FileThere("TAVO.PRN"));
    });

    // Read-only by its mode bits: not appended to, even by root.
    WriteFile("TAVO.PRN", old);
    ASSERT_EQ(::chmod("TAVO.PRN", 0444), 0);
    PrintOutcome outcome = PrintPage("NEW\r\n");
    EXPECT_EQ(outcome, PrintLost);
    EXPECT_EQ(ReadFile("TAVO.PRN"), old);
}

TEST_F(PrinterQueue, OutcomesOfTheQueueAndTheFile) {
    Lp("cat > got.txt\n");
    PrintOutcome outcome = PrintPage("A\x9A\r\n\f\r\n");
    EXPECT_EQ(outcome, PrintQueued);
    EXPECT_EQ(ReadFile("got.txt"), "A\xC3\x9C\r\n\f\r\n");  // CP437 154 is U+00DC
    EXPECT_FALSE(FileThere("TAVO.PRN"));

    Lp("cat >/dev/null\nexit 1\n");
    outcome = PrintPage("B\r\n");
    outcome = PrintPage("C\r\n");
    EXPECT_EQ(outcome, PrintSavedToFile);
    EXPECT_EQ(ReadFile("TAVO.PRN"), "B\r\nC\r\n");  // appended, nothing lost

    ::unlink("TAVO.PRN");
    ASSERT_EQ(::mkfifo("TAVO.PRN", 0644), 0);  // no reader: must not block
    outcome = PrintPage("D\r\n");
    EXPECT_EQ(outcome, PrintLost);

    // A link to a file takes the page there; a link to nothing creates nothing.
    ::unlink("TAVO.PRN");
    ::mkdir("elsewhere", 0755);
    WriteFile("elsewhere/kept.prn", "E\r\n");
    ASSERT_EQ(::symlink("elsewhere/kept.prn", "TAVO.PRN"), 0);
    outcome = PrintPage("F\r\n");
    EXPECT_EQ(outcome, PrintSavedToFile);
    EXPECT_EQ(ReadFile("elsewhere/kept.prn"), "E\r\nF\r\n");
    ::unlink("TAVO.PRN");
    ASSERT_EQ(::symlink("elsewhere/made.prn", "TAVO.PRN"), 0);
    outcome = PrintPage("G\r\n");
    EXPECT_EQ(outcome, PrintLost);
    EXPECT_FALSE(FileThere("elsewhere/made.prn"));
}

// Two users share a directory that both may write and that is not sticky,
// as a shop's often is; each may lay TAVO.PRN as a link. A link is followed
// only when it is the printing user's own, or when the file it ends at
// belongs to the link's owner: nobody can have the report appended to a file
// of the one who prints, whoever owns the directory.
TEST_F(PrinterQueue, ALinkIsFollowedOnlyToAFileOfItsOwnerOrByItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    constexpr uid_t kRoot = 0;
    constexpr uid_t kNobody = 65534;
    Lp("cat >/dev/null\nexit 1\n");
    ASSERT_EQ(::chmod(".", 0777), 0);
    struct Case {
        const char* what;
        uid_t printer;  // who prints
        uid_t linker;   // who laid the link
        uid_t owner;    // whose file it ends at
        bool followed;
    };
    const Case cases[] = {
        {"another user's link to the printer's own file", kRoot, kNobody, kRoot, false},
        {"another user's link to that user's own file", kRoot, kNobody, kNobody, true},
        {"the printer's own link to another user's file", kRoot, kRoot, kNobody, true},
        {"root's link, printed by a user, to that user's file", kNobody, kRoot, kNobody, false},
        {"a user's own link to root's shared file", kNobody, kNobody, kRoot, true},
        {"root's link to root's shared file, printed by a user", kNobody, kRoot, kRoot, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const uid_t dirOwner : {kRoot, kNobody}) {
            ASSERT_EQ(::chown(".", dirOwner, dirOwner), 0);
            ::unlink("TAVO.PRN");
            WriteFile("target", "kept\r\n");
            ASSERT_EQ(::chmod("target", 0666), 0);  // any user may write it: only the link rule decides
            ASSERT_EQ(::chown("target", c.owner, c.owner), 0);
            ASSERT_EQ(::symlink("target", "TAVO.PRN"), 0);
            ASSERT_EQ(::lchown("TAVO.PRN", c.linker, c.linker), 0);
            InChild(30, [&] {
                if (c.printer != kRoot) {
                    ASSERT_EQ(::setgroups(0, nullptr), 0);
                    ASSERT_EQ(::setgid(c.printer), 0);
                    ASSERT_EQ(::setuid(c.printer), 0);
                }
                PrintOutcome outcome = PrintPage("NEW\r\n");
                EXPECT_EQ(outcome, c.followed ? PrintSavedToFile : PrintLost) << "directory of " << dirOwner;
                EXPECT_EQ(ReadFile("target"), c.followed ? "kept\r\nNEW\r\n" : "kept\r\n")
                    << "directory of " << dirOwner;
            });
        }
    }
    // A link of another user's to nothing makes nothing, not even for its owner.
    ::unlink("TAVO.PRN");
    ASSERT_EQ(::symlink("made.prn", "TAVO.PRN"), 0);
    ASSERT_EQ(::lchown("TAVO.PRN", kNobody, kNobody), 0);
    PrintOutcome outcome = PrintPage("NEW\r\n");
    EXPECT_EQ(outcome, PrintLost);
    EXPECT_FALSE(FileThere("made.prn"));
    ASSERT_EQ(::chown(".", kRoot, kRoot), 0);
}

// The link is judged on the file that was opened, not by a look before the
// open: a user who keeps laying and removing the link while root prints
// never gets the report into root's file. The figures go to the test's output.
TEST_F(PrinterQueue, ALinkLaidDuringTheOpenIsNeverFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    if (std::system("command -v setpriv >/dev/null && command -v perl >/dev/null") != 0)
        GTEST_SKIP() << "needs setpriv and perl";
    ASSERT_EQ(::chmod(".", 0777), 0);
    const std::string kept = "ROOT'S OWN\n";
    WriteFile("rootfile", kept);
    ASSERT_EQ(::chmod("rootfile", 0644), 0);
    // The other user flips TAVO.PRN between a link to root's file and nothing
    // as fast as the system lets it, until told to stop.
    const pid_t racer = ::fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "perl", "-e",
                 "while (!-e 'stop') { for (1..1000) { symlink('rootfile', 'TAVO.PRN'); unlink('TAVO.PRN'); } }",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the racer is laying links, so the tries meet it.
    struct stat st {};
    for (int i = 0; i < 2000; ++i) {
        if (::lstat("TAVO.PRN", &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == 65534) break;
        ::usleep(1000);
    }
    constexpr int kTries = 1000;
    int followed = 0;
    int refused = 0;
    int toFile = 0;
    for (int i = 0; i < kTries; ++i) {
        PrintOutcome outcome = static_cast<PrintOutcome>(-1);  // not yet written
        outcome = AppendToPrinterFile("REPORT\r\n");
        if (outcome == PrintLost) ++refused;
        if (outcome == PrintSavedToFile) ++toFile;
        if (ReadFile("rootfile") != kept) {
            ++followed;
            WriteFile("rootfile", kept);
        }
    }
    WriteFile("stop", "");
    int status = 0;
    ::waitpid(racer, &status, 0);
    std::printf("link race: %d tries, %d followed, %d refused, %d to a file of root's own\n", kTries, followed, refused,
                toFile);
    EXPECT_EQ(followed, 0);
    EXPECT_GT(refused, 0) << "the other user's link was never met: the race did not run";
    ::stat("rootfile", &st);
    EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
}  // namespace tavo::test
