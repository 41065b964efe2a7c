// The settings report through the real print system: a private scheduler of
// its own, a queue whose device is a file, and the real program's D.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "harness.h"
#include "pty_driver.h"

namespace tavo::test {
namespace {

constexpr int kWaitMs = 15000;  // a scheduler on a loaded CI machine is slow to start and to print

// A queue with a driver whose one filter passes the text through unchanged,
// so the page reaches the file exactly as the program sent it. (A queue
// without any filter marks its jobs done without writing the file.)
const char* const kPassThroughPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TAVOTEXT.PPD"
*Manufacturer: "TAVO"
*Product: "(Text file)"
*ModelName: "Text file"
*ShortNickName: "Text file"
*NickName: "Text file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter: "text/plain 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: Letter
*PageSize Letter: ""
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: Letter
*PageRegion Letter: ""
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter: "0 0 612 792"
*DefaultPaperDimension: Letter
*PaperDimension Letter: "612 792"
)PPD";

bool ScreenHas(const PtyRun& r, const std::string& text) {
    for (int row = 0; row < r.screen.rows; ++row)
        if (ModelRow(r.screen, row).find(text) != std::string::npos) return true;
    return false;
}

bool Executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

class PrintSystem : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lp", "/usr/bin/lpstat",
                                 "/usr/lib/cups/filter/gziptoany"}) {
            if (!Executable(tool)) GTEST_SKIP() << "no print system here: " << tool << " is missing";
        }
        // The scheduler runs its jobs as lp, which must reach the spool.
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        for (const char* d : {"spool", "cache", "state", "log", "ppd"}) ::mkdir(d, 0755);
        ::mkdir("tmp", 01777);
        socket_ = dir_ + "/cups.sock";
        WriteFile("cups-files.conf", "FileDevice Yes\nUser lp\nGroup lp\nSystemGroup root\nServerRoot " + dir_ +
                                         "\nRequestRoot " + dir_ + "/spool\nTempDir " + dir_ + "/tmp\nCacheDir " +
                                         dir_ + "/cache\nStateDir " + dir_ + "/state\nServerBin /usr/lib/cups\n" +
                                         "DataDir /usr/share/cups\nErrorLog " + dir_ + "/log/error_log\n" +
                                         "AccessLog " + dir_ + "/log/access_log\nPageLog " + dir_ + "/log/page_log\n");
        WriteFile("cupsd.conf", "Listen " + socket_ +
                                    "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                    "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        WriteFile("text.ppd", kPassThroughPpd);

        cupsd_ = ::fork();
        ASSERT_GE(cupsd_, 0);
        if (cupsd_ == 0) {
            const int log = ::open("cupsd.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            ::setsid();
            const std::string conf = dir_ + "/cupsd.conf";
            const std::string files = dir_ + "/cups-files.conf";
            ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
            ::_exit(127);
        }
        ::setenv("CUPS_SERVER", socket_.c_str(), 1);
        bool up = false;
        for (int waited = 0; waited < kWaitMs && !up; waited += 100) {
            up = Command("/usr/bin/lpstat -r >/dev/null 2>&1") == 0;
            if (!up) ::usleep(100 * 1000);
        }
        if (!up) GTEST_SKIP() << "the print scheduler did not start here: " << ReadFile("cupsd.out");
        const std::string add = "/usr/sbin/lpadmin -p tavo -E -v file://" + dir_ + "/printed.prn -P " + dir_ +
                                "/text.ppd >lpadmin.out 2>&1 && /usr/sbin/lpadmin -d tavo >>lpadmin.out 2>&1";
        // A scheduler that answers its first status call may still drop the
        // next connection while it settles: the queue is asked for again.
        bool added = false;
        for (int waited = 0; waited < kWaitMs && !added; waited += 100) {
            added = Command(add) == 0;
            if (!added) ::usleep(100 * 1000);
        }
        if (!added) GTEST_SKIP() << "no queue could be added here: " << ReadFile("lpadmin.out");
    }

    void TearDown() override {
        StopRun(run_);
        if (cupsd_ > 0) {
            ::kill(cupsd_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(cupsd_, &status, WNOHANG) == 0; ++i) ::usleep(50 * 1000);
            ::kill(cupsd_, SIGKILL);
            ::waitpid(cupsd_, &status, 0);
        }
        ::unsetenv("CUPS_SERVER");
        InTempDir::TearDown();
    }

    static int Command(const std::string& command) {
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string socket_;
    pid_t cupsd_ = -1;
    PtyRun run_;
};

TEST_F(PrintSystem, TheReportReachesTheDefaultQueueWhole) {
    // The page the program builds for D, as the print queue must receive it.
    ProgramRun expected;
    RunMainMenu(expected, Keys("D") + kEnter);
    ASSERT_FALSE(expected.script.printed.empty());
    const std::string page = PageToUtf8(expected.script.printed);

    StartInPty(run_, TAVO_BINARY, dir_,
               {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir_, "CUPS_SERVER=" + socket_},
               25, 80);
    // The menu is up once its legend is; D asks for the printer first.
    bool ok = false;
    ReadUntil(
        run_, kWaitMs, [](PtyRun& r) { return ScreenHas(r, "F10 = Exit Program"); }, ok);
    ASSERT_TRUE(ok) << DumpModel(run_.screen);
    SendBytes(run_, "D");
    ReadUntil(
        run_, kWaitMs, [](PtyRun& r) { return ScreenHas(r, "PRINTER IS READY"); }, ok);
    ASSERT_TRUE(ok) << DumpModel(run_.screen);
    SendBytes(run_, "\r");

    // The scheduler writes the file when the job has run.
    ReadUntil(
        run_, kWaitMs,
        [&](PtyRun&) { return FileThere("printed.prn") && ReadFile("printed.prn").size() >= page.size(); }, ok);
    EXPECT_TRUE(ok) << "the job did not arrive:\n" << ReadFile("log/error_log").substr(0, 4000);
    EXPECT_EQ(ReadFile("printed.prn"), page);
    std::printf("[ figures  ] %zu bytes arrived\n", ReadFile("printed.prn").size());
    EXPECT_FALSE(FileThere("TAVO.PRN"));  // the queue took it: nothing spooled to the file
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(ModelRow(run_.screen, row).find("PRINTER NOT READY"), std::string::npos);
}

}  // namespace
}  // namespace tavo::test
