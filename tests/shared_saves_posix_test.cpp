// The real program saving where others work too: scripts and screen sessions
// at once, links and files laid by another user, files that cannot be
// replaced, and saves that were killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "cli/command_line.h"
#include "harness.h"
#include "pty_driver.h"
#include "settings/names.h"
#include "settings/settings.h"

namespace tavo::test {
namespace {

constexpr int kWaitMs = 5000;
// Runs the command that follows as user and group 65534, without the supplementary groups that
// would otherwise be carried over from root. Changing user like this needs root, so the tests that
// use it skip without it.
const std::string kNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// Runs a shell command in the current directory; out gets what it printed
// on either stream, and the result is its exit status.
int ShellBoth(const std::string& command, std::string& out) { return Shell("(" + command + ") 2>&1", out); }

std::string Program() { return std::string(TAVO_BINARY); }

// The table TAVO.CNF in dir holds, read as the program reads it.
void TableIn(const std::string& path, SettingsTable& table) {
    EXPECT_TRUE(ParseSettings(ReadFile(path), table, kVersionTag)) << path << " is not a settings file";
}

struct FileState {
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0;
    ino_t inode = 0;
};
// lstat describes a link itself, not its target. If the name is not there the fields stay zero,
// and an owner of 0 is also root's number.
FileState StateOf(const std::string& path) {
    struct stat st {};
    FileState s;
    if (::lstat(path.c_str(), &st) == 0) s = {st.st_uid, st.st_gid, st.st_nlink, st.st_ino};
    return s;
}

using SharedSaves = InTempDir;

TEST_F(SharedSaves, RacingSetsOfDifferentSettingsAllArriveInTheFile) {
    // Slots a screen never touches, so each run changes its own alone.
    const int slots[] = {SalesCategory1,     SalesCategory1 + 1, SalesCategory1 + 2, SalesCategory1 + 3,
                         SalesCategory1 + 4, SalesCategory1 + 5, HeaderLine1,        HeaderLine1 + 1,
                         FooterLine1,        FooterLine1 + 1};
    long checked = 0;
    long lost = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 2 == 1)
            WriteFile(kSettingsFile, DefaultFileBytes());  // from a file, and from none
        else
            ::unlink(kSettingsFile.c_str());
        std::string command;
        for (int n : slots)
            command +=
                Program() + " --set " + SettingName(n) + "=R" + std::to_string(round) + "S" + std::to_string(n) + " & ";
        command += "wait";
        std::string out;
        ASSERT_EQ(ShellBoth(command, out), 0) << out;
        EXPECT_EQ(out, "");
        SettingsTable table;
        TableIn(kSettingsFile, table);
        for (int n : slots) {
            ++checked;
            if (table[n] != "R" + std::to_string(round) + "S" + std::to_string(n)) ++lost;
        }
        EXPECT_TRUE(Temporaries(".").empty());
    }
    EXPECT_EQ(lost, 0) << "of " << checked;
}

class SharedScreens : public InTempDir {
  protected:
    void TearDown() override {
        for (PtyRun& r : runs_) StopRun(r);
        InTempDir::TearDown();
    }
    PtyRun& Start() {
        runs_.emplace_back();
        // exec puts the program in the shell's place, so the end and the exit status that Quit
        // sees are the program's own.
        StartInPty(runs_.back(), "exec " + Program(), dir_, {"TERM=xterm-256color", "LANG=C.UTF-8"}, 25, 80);
        ExpectRowText(runs_.back(), kWaitMs, 1, "C O N F I G U R E");
        return runs_.back();
    }
    // Leaves with Q; without a TAVO.EXE here the program ends with 127.
    void Quit(PtyRun& run) {
        // The menu has to be back first, since a Q sent while a screen is still open could land in
        // a field.
        ExpectRowText(run, kWaitMs, 1, "C O N F I G U R E");
        SendBytes(run, "Q");
        WaitEnd(run, kWaitMs);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(WEXITSTATUS(run.status), 127);
    }
    std::deque<PtyRun> runs_;  // a deque keeps each run where it is as more start
};

const std::string kF10 = "\x1b[21~";
const std::string kClearField = "\x1b[H\x1b[1;5F";  // Home, then Ctrl-End: the field's text gone

TEST_F(SharedScreens, ASetWhileAScreenIsOpenStaysAfterTheScreensSave) {
    WriteFile(kSettingsFile, DefaultFileBytes());
    PtyRun& run = Start();
    SendBytes(run, "n");
    ExpectRowText(run, kWaitMs, 2, "SET STARTING NUMBERS & COPIES");
    std::string out;
    // The open program started while this slot still held its default. Saving its table as a whole
    // would put that default back, so its save may write just what was changed on the screen, here
    // StartingCustomerId.
    ASSERT_EQ(ShellBoth(Program() + " --set SalesCategory1=FromScript", out), 0) << out;
    SendBytes(run, kClearField + "4242" + kF10);
    Quit(run);
    SettingsTable table;
    TableIn(kSettingsFile, table);
    EXPECT_EQ(table[SalesCategory1], "FromScript");
    EXPECT_EQ(table[StartingCustomerId], "4242");
}

TEST_F(SharedScreens, TwoSessionsEditingDifferentScreensKeepBothEdits) {
    PtyRun& names = Start();
    // Both programs are up before either edit, and no settings file is there yet. The one that
    // edits last leaves first, so the one that ends last was started before the other's edit.
    PtyRun& numbers = Start();
    SendBytes(names, "c");
    ExpectRowText(names, kWaitMs, 2, "RENAME ALL SALES CATEGORIES");
    SendBytes(numbers, "n");
    ExpectRowText(numbers, kWaitMs, 2, "SET STARTING NUMBERS & COPIES");
    SendBytes(names, kClearField + "Alpha" + kF10);
    ExpectRowText(names, kWaitMs, 1, "C O N F I G U R E");
    SendBytes(numbers, kClearField + "777" + kF10);
    Quit(numbers);
    Quit(names);
    SettingsTable table;
    TableIn(kSettingsFile, table);
    EXPECT_EQ(table[SalesCategory1], "Alpha");
    EXPECT_EQ(table[StartingCustomerId], "777");
}

// Root in a shop directory that an unprivileged user owns and writes.
class OtherUsersLinks : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to lay another user's files";
        ASSERT_EQ(::mkdir("shop", 0755), 0);
        ASSERT_EQ(::chown("shop", 65534, 65534), 0);
        // Root alone can write here, so a file that is made or changed in it came through the
        // program running as root.
        ASSERT_EQ(::mkdir("root-only", 0755), 0);
    }
};

TEST_F(OtherUsersLinks, AreFollowedOnlyToTheUsersOwnOrTheLinkOwnersFile) {
    struct Case {
        const char* name;
        const char* target;  // what the link points at, from shop/
        uid_t targetOwner;
        bool nobodysLink;  // the link laid by the shop's user, else by root
        bool followed;
    };
    const Case cases[] = {
        {"the shop user's link to root's file", "../root-only/victim", 0, true, false},
        {"the shop user's link to the user's own file", "mine", 65534, true, true},
        {"root's own link to root's file", "../root-only/victim", 0, false, true},
        {"root's link to the shop user's file", "mine", 65534, false, true},
        {"the shop user's link to a third user's file", "../root-only/victim", 12345, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string victim = std::string(c.target) == "mine" ? "shop/mine" : "root-only/victim";
        ::unlink("shop/TAVO.CNF");
        WriteFile(victim, DefaultFileBytes());
        ASSERT_EQ(::chown(victim.c_str(), c.targetOwner, c.targetOwner), 0);
        ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
        std::string out;
        const std::string link = std::string("ln -s ") + c.target + " shop/TAVO.CNF";
        ASSERT_EQ(ShellBoth((c.nobodysLink ? kNobody : std::string()) + link, out), 0) << out;
        const int status = ShellBoth(Program() + " -C shop --set TaxRate=.07", out);
        SettingsTable table;
        TableIn(victim, table);
        if (c.followed) {
            EXPECT_EQ(status, 0) << out;
            EXPECT_EQ(table[TaxRate], ".07");
        } else {
            // Not even read: the link is judged as a save would judge it.
            EXPECT_EQ(status, 1);
            EXPECT_EQ(out, "tavo-config: 'TAVO.CNF' cannot be read: it is a link to a file of another user\n");
            EXPECT_TRUE(ReadFile(victim) == DefaultFileBytes());
        }
        EXPECT_EQ(StateOf(victim).owner, c.targetOwner);
        char text[256] = {};
        EXPECT_GT(::readlink("shop/TAVO.CNF", text, sizeof text - 1), 0) << "the link is gone";
        EXPECT_TRUE(Temporaries("shop").empty());
        EXPECT_TRUE(Temporaries("root-only").empty());
    }
}

TEST_F(OtherUsersLinks, ALinkSwappedInWhileTheMenuWaitsIsNotFollowed) {
    WriteFile("shop/TAVO.CNF", DefaultFileBytes());
    ASSERT_EQ(::chown("shop/TAVO.CNF", 65534, 65534), 0);
    WriteFile("root-only/victim", "root's own\n");
    PtyRun run;
    StartInPty(run, "exec " + Program(), dir_ + "/shop", {"TERM=xterm-256color", "LANG=C.UTF-8"}, 25, 80);
    ExpectRowText(run, kWaitMs, 1, "C O N F I G U R E");
    std::string out;
    ASSERT_EQ(ShellBoth(kNobody + "sh -c 'ln -s ../root-only/victim shop/next && mv -fT shop/next shop/TAVO.CNF'", out),
              0)
        << out;
    SendBytes(run, "\x1b");  // Esc saves
    ExpectRowText(run, kWaitMs, 7, "SETTINGS NOT SAVED - 'TAVO.CNF' CANNOT BE WRITTEN");
    StopRun(run);
    EXPECT_EQ(ReadFile("root-only/victim"), "root's own\n");
    EXPECT_TRUE(Temporaries("root-only").empty());
}

TEST_F(OtherUsersLinks, ALinkToNothingNeverMakesAFileAtItsEnd) {
    std::string out;
    ASSERT_EQ(ShellBoth(kNobody + "ln -s ../root-only/profile shop/TAVO.CNF", out), 0) << out;
    // Root could make the missing file, so no permission stops it; the save has to refuse by
    // itself.
    EXPECT_EQ(ShellBoth(Program() + " -C shop --set TaxRate=.07", out), 1) << out;
    EXPECT_FALSE(FileThere("root-only/profile"));
}

TEST_F(OtherUsersLinks, EveryLinkOnTheWayIsJudgedNotOnlyTheFirst) {
    // Root's own link, then a link of the shop user's on the way: at the
    // end, or as a directory of the path.
    struct Case {
        const char* name;
        const char* rootsLink;    // shop/TAVO.CNF, laid by root
        const char* usersLink;    // the user's link, in shop/
        const char* usersTarget;  // where it points
    };
    const Case cases[] = {
        {"a chain through the user's link", "hop", "shop/hop", "../root-only/victim"},
        {"the user's link as a directory", "through/victim", "shop/through", "../root-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink("shop/TAVO.CNF");
        ::unlink("shop/hop");
        ::unlink("shop/through");
        WriteFile("root-only/victim", DefaultFileBytes());
        ASSERT_EQ(::symlink(c.rootsLink, "shop/TAVO.CNF"), 0);
        std::string out;
        ASSERT_EQ(ShellBoth(kNobody + "ln -s " + c.usersTarget + " " + c.usersLink, out), 0) << out;
        EXPECT_EQ(ShellBoth(Program() + " -C shop --set TaxRate=.07", out), 1);
        EXPECT_EQ(out, "tavo-config: 'TAVO.CNF' cannot be read: it is a link to a file of another user\n");
        EXPECT_TRUE(ReadFile("root-only/victim") == DefaultFileBytes());
        EXPECT_TRUE(Temporaries("root-only").empty());
        EXPECT_FALSE(FileThere("root-only/victim.lock"));
    }
}

TEST_F(OtherUsersLinks, ADirectorySwappedUnderTheLinkWhileRootSavesRedirectsNothing) {
    // The race itself is the benchmark's, run for a few tries of each kind
    // of timing: one swap at a late step, and swaps back and forth at every
    // step from an early or a late one on.
    // It plays the other user from a copy of its own that user may read.
    const std::string script = std::string(TAVO_SOURCE_DIR) + "/bench/dir_swap.py";
    const std::string variants = "12,flip1,flip8,flip16,flip24";
    std::string out;
    ASSERT_EQ(ShellBoth("/usr/bin/python3 " + script + " " + Program() + " --tries 15 --variants " + variants, out), 0)
        << out;
    std::printf("[ figures  ] %s", out.c_str());
    int lines = 0;
    for (std::size_t at = 0, end = 0; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        ++lines;
        EXPECT_NE(line.find(" 15 swapped,"), std::string::npos) << line;
        EXPECT_NE(line.find(" 0 root-only files replaced, 0 strays"), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 5) << out;
}

TEST_F(OtherUsersLinks, ReadingThroughTheUsersLinkToARootOnlyFileShowsNoByteOfIt) {
    // A password file, whose first line a check would quote, and a
    // settings file of root's, whose values a list would show.
    std::string password = DefaultFileBytes();
    password.replace(0, password.find('\r'), "root:$6$s3cret-hash:19000:0:99999:7:::");
    const std::string settings = FileWith({{SalesCategory1, "s3cret"}});
    std::string out;
    ASSERT_EQ(ShellBoth(kNobody + "ln -s ../root-only/secret shop/TAVO.CNF", out), 0) << out;
    for (const std::string& secret : {password, settings}) {
        WriteFile("root-only/secret", secret);
        ASSERT_EQ(::chmod("root-only/secret", 0600), 0);
        for (const char* command : {"--check", "--check --json", "--list", "--get SalesCategory1"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(ShellBoth(Program() + " -C shop " + command, out), 1);
            EXPECT_NE(out.find("it is a link to a file of another user"), std::string::npos) << out;
            EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
        }
        // The screens' load: the defaults stand in, and the file is left alone.
        ASSERT_EQ(::chdir("shop"), 0);
        SettingsTable table;
        LoadOutcome outcome = LoadedFromFile;
        outcome = LoadSettings(table, kVersionTag).Outcome;
        ASSERT_EQ(::chdir(".."), 0);
        EXPECT_EQ(outcome, LoadedUnreadable);
        EXPECT_EQ(table[SalesCategory1], DefaultText(SalesCategory1));
        EXPECT_TRUE(ReadFile("root-only/secret") == secret);
    }
}

TEST_F(OtherUsersLinks, AReadersLocksDelayNoSave) {
    // Root's shop, which the other user may only read: its directory, its
    // file, and the lock file a killed save of root's left there.
    ASSERT_EQ(::mkdir("store", 0755), 0);
    WriteFile("store/TAVO.CNF", DefaultFileBytes());
    WriteFile("store/TAVO.CNF.lock", "");
    ASSERT_EQ(::chmod("store/TAVO.CNF.lock", 0644), 0);
    // The reader locks each of them as far as a reader can, for as long as
    // the saves run.
    int toHolder[2];
    int fromHolder[2];
    ASSERT_EQ(::pipe(toHolder), 0);
    ASSERT_EQ(::pipe(fromHolder), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::dup2(toHolder[0], 0);
        ::dup2(fromHolder[1], 1);
        ::close(toHolder[1]);
        ::close(fromHolder[0]);
        ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                 "import fcntl, os, sys\n"
                 "f = open('store/TAVO.CNF', 'rb')\n"
                 "fcntl.lockf(f, fcntl.LOCK_SH)\n"
                 "left = open('store/TAVO.CNF.lock', 'rb')\n"
                 "fcntl.lockf(left, fcntl.LOCK_SH)\n"
                 "d = os.open('store', os.O_RDONLY)\n"
                 "fcntl.flock(d, fcntl.LOCK_EX)\n"
                 "print('held', flush=True)\n"
                 "sys.stdin.read()\n",
                 static_cast<char*>(nullptr));
        ::_exit(97);
    }
    ::close(toHolder[0]);
    ::close(fromHolder[1]);
    // The word may come in more than one read.
    std::string word;
    char c = 0;
    while (word.size() < 5 && ::read(fromHolder[0], &c, 1) == 1) word += c;
    ASSERT_EQ(word, "held\n");
    const int tries = 10;
    int waited = 0;
    int failed = 0;
    for (int n = 0; n < tries; ++n) {
        const auto t0 = std::chrono::steady_clock::now();
        std::string out;
        if (ShellBoth(Program() + " -C store --set StartingCustomerId=" + std::to_string(100 + n), out) != 0) ++failed;
        // A save held back waits out the whole 10 s limit; half of it tells
        // such a wait from a slow start on a loaded machine.
        if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(5)) ++waited;
    }
    ::close(toHolder[1]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ::close(fromHolder[0]);
    std::printf("[ figures  ] saves past another user's held locks: %d tries, %d waited, %d failed\n", tries, waited,
                failed);
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(failed, 0);
    SettingsTable table;
    TableIn("store/TAVO.CNF", table);
    EXPECT_EQ(table[StartingCustomerId], std::to_string(100 + tries - 1));
    EXPECT_TRUE(Temporaries("store").empty());
    EXPECT_FALSE(FileThere("store/TAVO.CNF.lock"));
}

// Files a replace would break: written in place, owner and links kept.
TEST_F(SharedSaves, WhereAReplaceWouldBreakTheFileItIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to lay the files of two users";
    struct Case {
        const char* name;
        mode_t dirMode;
        uid_t fileOwner;
        mode_t fileMode;
        bool secondName;
        bool asNobody;
        bool inPlace;  // else replaced as ever: the user may not write into it
    };
    const Case cases[] = {
        {"a directory that refuses new files", 0555, 65534, 0666, false, true, true},
        {"a file of another user, shared for writing", 0777, 0, 0666, false, true, true},
        {"a file with a second name", 0755, 0, 0666, true, false, true},
        {"a file of another user that this one may not write", 0777, 0, 0644, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("shop");
        ASSERT_EQ(::mkdir("shop", 0755), 0);
        WriteFile("shop/TAVO.CNF", FileWith({{HeaderLine1, std::string(5000, 'h')}}));
        ASSERT_EQ(::chown("shop/TAVO.CNF", c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod("shop/TAVO.CNF", c.fileMode), 0);
        if (c.secondName) {
            ASSERT_EQ(::link("shop/TAVO.CNF", "shop/second"), 0);
        }
        ASSERT_EQ(::chmod("shop", c.dirMode), 0);
        const FileState before = StateOf("shop/TAVO.CNF");
        std::string out;
        EXPECT_EQ(ShellBoth((c.asNobody ? kNobody + ProgramForAnyUser() : Program()) +
                                " -C shop --set SalesCategory1=Eleven-char",
                            out),
                  0)
            << out;
        // The file is cut to its new, shorter length.
        EXPECT_TRUE(ReadFile("shop/TAVO.CNF") ==
                    FileWith({{HeaderLine1, std::string(5000, 'h')}, {SalesCategory1, "Eleven-char"}}));
        const FileState after = StateOf("shop/TAVO.CNF");
        EXPECT_EQ(after.inode == before.inode, c.inPlace);
        EXPECT_EQ(after.owner, c.inPlace ? before.owner : 65534u);
        EXPECT_EQ(after.links, before.links);
        if (c.inPlace) {
            EXPECT_EQ(after.group, before.group);
        }
        if (c.secondName) {
            EXPECT_TRUE(ReadFile("shop/second") == ReadFile("shop/TAVO.CNF"));
        }
        ::chmod("shop", 0755);
        EXPECT_TRUE(Temporaries("shop").empty());
    }
}

TEST_F(SharedSaves, TheCommandLineSaysWhyAFileCannotBeReadOrWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    struct Case {
        const char* name;
        void (*make)();
        const char* command;
        const char* says;
    };
    const Case cases[] = {
        {"a directory of that name", [] { ASSERT_EQ(::mkdir("shop/TAVO.CNF", 0755), 0); }, "--get TaxRate",
         "tavo-config: 'TAVO.CNF' cannot be read: it is a directory\n"},
        {"a directory that refuses new files", [] { ASSERT_EQ(::chmod("shop", 0555), 0); }, "--set TaxRate=.07",
         "tavo-config: settings not saved - 'TAVO.CNF' cannot be written: Permission denied\n"},
        {"a read-only file",
         [] {
             WriteFile("shop/TAVO.CNF", DefaultFileBytes());
             ASSERT_EQ(::chmod("shop/TAVO.CNF", 0444), 0);
         },
         "--set TaxRate=.07", "tavo-config: settings not saved - 'TAVO.CNF' cannot be written: it is read-only\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod("shop", 0755);
        std::filesystem::remove_all("shop");
        ASSERT_EQ(::mkdir("shop", 0755), 0);
        ASSERT_EQ(::chown("shop", 65534, 65534), 0);
        c.make();
        std::string out;
        EXPECT_EQ(ShellBoth(kNobody + ProgramForAnyUser() + " -C shop " + c.command, out), 1);
        EXPECT_EQ(out, c.says);
        ::chmod("shop", 0755);
    }
}

TEST_F(SharedSaves, ASaveThatWouldPassTheLargestReadableFileIsRefused) {
    // A file of exactly the largest size that is read, one byte of it a
    // setting that a longer value would make larger.
    const std::uint64_t largest = std::uint64_t{64} << 20;
    std::string bytes = FileWith({{HeaderLine1, "x"}});
    const std::string fill(static_cast<std::size_t>(largest - bytes.size()), 'f');
    bytes.insert(bytes.find("\r\nx\r\n") + 2, fill);
    ASSERT_EQ(bytes.size(), largest);
    WriteFile(kSettingsFile, bytes);
    std::string out;
    EXPECT_EQ(ShellBoth(Program() + " --set 'HeaderLine2=To Insert Your Own Data In Here'", out), 1);
    EXPECT_EQ(out,
              "tavo-config: settings not saved - 'TAVO.CNF' cannot be written: the settings would be larger "
              "than the 64 MiB the program reads\n");
    EXPECT_TRUE(ReadFile(kSettingsFile) == bytes) << "the file changed";
    EXPECT_EQ(ShellBoth(Program() + " --set HeaderLine2=Short", out), 0) << out;
    EXPECT_TRUE(Temporaries(".").empty());
}

// A save that never ends, as far as the program can tell: its lock file
// stands beside the file, locked, until Finish.
class EndlessSave {
  public:
    EndlessSave() : fd_(::open("TAVO.CNF.lock", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    }
    ~EndlessSave() { Finish(); }
    EndlessSave(const EndlessSave&) = delete;
    EndlessSave& operator=(const EndlessSave&) = delete;
    bool Locked() const { return locked_; }
    // Its save ends and removes it.
    void Finish() {
        if (fd_ < 0) return;
        ::unlink("TAVO.CNF.lock");
        ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
    bool locked_ = false;
};

TEST_F(SharedSaves, ACommandLineSaveWaitsForAnotherOnlyAsLongAsItsLimit) {
    WriteFile(kSettingsFile, DefaultFileBytes());
    EndlessSave other;
    ASSERT_TRUE(other.Locked());
    App app;
    app.SaveWaitLimit = std::chrono::milliseconds(50);
    const auto began = std::chrono::steady_clock::now();
    CommandResult result;
    RunCommandLine(app, {"--set", "TaxRate=.07"}, result);
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(result.Status, CommandFailed);
    EXPECT_EQ(result.Err,
              "tavo-config: settings not saved - 'TAVO.CNF' cannot be written: another save of it did not "
              "finish\n");
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(ReadFile(kSettingsFile), DefaultFileBytes());
    other.Finish();
    App next;
    CommandResult saved;
    RunCommandLine(next, {"--set", "TaxRate=.07"}, saved);
    EXPECT_EQ(saved.Status, CommandDone) << saved.Err;
}

// The real program, through its own limit.
class SharedSavesRealTime : public SharedSaves {};
TEST_F(SharedSavesRealTime, ASaveWaitsForAnotherOnlySoLongAndSaysSo) {
    WriteFile(kSettingsFile, DefaultFileBytes());
    EndlessSave other;
    ASSERT_TRUE(other.Locked());
    std::string out;
    EXPECT_EQ(ShellBoth(Program() + " --set TaxRate=.07", out), 1);
    EXPECT_EQ(out,
              "tavo-config: settings not saved - 'TAVO.CNF' cannot be written: another save of it did not "
              "finish\n");
    EXPECT_EQ(ReadFile(kSettingsFile), DefaultFileBytes());
    other.Finish();
    EXPECT_EQ(ShellBoth(Program() + " --set TaxRate=.07", out), 0) << out;
}

TEST_F(SharedSaves, ALaterSaveRemovesLeftoversNoRunningSaveHolds) {
    WriteFile(kSettingsFile, DefaultFileBytes());
    // Of the leftovers laid here this one must go: its name ends in eight hex digits, it is the
    // user's own, has a single name and is not locked. 1234abcd stays for its lock, backup for its
    // ending, 00000001 for its owner and 00000002 for its second name.
    WriteFile("TAVO.CNF.new-0badf00d", "a killed save's copy");
    WriteFile("TAVO.CNF.new-1234abcd", "a running save's copy");
    WriteFile("TAVO.CNF.new-backup", "not a save's name");
    WriteFile("TAVO.CNF.new-00000001", "another user's");
    WriteFile("kept", "a file of two names");
    ASSERT_EQ(::link("kept", "TAVO.CNF.new-00000002"), 0);
    if (::geteuid() == 0) {
        // Giving a file away takes root. Without it this file stays the user's own, and the end of
        // the test does not look at it.
        ASSERT_EQ(::chown("TAVO.CNF.new-00000001", 65534, 65534), 0);
    }
    const int held = ::open("TAVO.CNF.new-1234abcd", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::string out;
    EXPECT_EQ(ShellBoth(Program() + " --set TaxRate=.07", out), 0) << out;
    ::close(held);
    EXPECT_FALSE(FileThere("TAVO.CNF.new-0badf00d"));
    EXPECT_EQ(ReadFile("TAVO.CNF.new-1234abcd"), "a running save's copy");
    EXPECT_EQ(ReadFile("TAVO.CNF.new-backup"), "not a save's name");
    EXPECT_EQ(ReadFile("TAVO.CNF.new-00000002"), "a file of two names");
    if (::geteuid() == 0) {
        EXPECT_EQ(ReadFile("TAVO.CNF.new-00000001"), "another user's");
    }
}

TEST_F(SharedSaves, ASignalDuringACommandLineSaveLeavesNoTemporaryFile) {
    // A big file keeps each save busy long enough for the signals to land
    // in it at some of the delays.
    WriteFile(kSettingsFile, FileWith({{HeaderLine1, std::string(std::size_t{16} << 20, 'b')}}));
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int landed = 0;
    // Ten delays, 2, 10, 18 and so on up to 74 ms, with three signals each make 30 runs.
    for (int delayMs = 2; delayMs <= 74; delayMs += 8) {
        for (int sig : signals) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // The child becomes the program with its output sent to /dev/null. If exec fails,
            // _exit ends it there; going on would run the rest of the tests a second time in the
            // child.
            if (pid == 0) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::execl(TAVO_BINARY, TAVO_BINARY, "--set", "SalesCategory1=Signalled", static_cast<char*>(nullptr));
                ::_exit(98);
            }
            ::usleep(static_cast<useconds_t>(delayMs) * 1000);
            ::kill(pid, sig);
            // Until waitpid collects the child, its pid is not given to another process, so a
            // signal sent after the save has finished reaches nobody else.
            int status = 0;
            ::waitpid(pid, &status, 0);
            // This holds just when a signal ended the program; a run that finished before the
            // signal came is not counted.
            if (WIFSIGNALED(status)) ++landed;
            EXPECT_TRUE(Temporaries(".").empty()) << "signal " << sig << " after " << delayMs << " ms";
            SettingsTable table;
            // TableIn fails on a file without the version line, so a save that was cut short may
            // not leave the file empty or broken at its start.
            TableIn(kSettingsFile, table);
        }
    }
    // How many signals land in a save depends on the speed of the machine, so the number is
    // printed and not checked.
    std::printf("[ figures  ] signals that ended a save: %d\n", landed);
}

}  // namespace
}  // namespace tavo::test
