#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "console/console.h"
#include "console/cp437.h"
#include "files/files.h"
#include "platform/tty.h"

namespace tavo {

namespace {
// Runs lp with the text on its input, its own output kept off the screen.
void SendToQueue(const std::string& text, bool& queued) {
    queued = false;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    if (child == 0) {
        ResetSignalsForChild();
        const int devNull = open("/dev/null", O_RDWR);
        dup2(pipeFds[0], 0);
        if (devNull >= 0) {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        setsid();  // off the terminal: lp can never read keys or draw
        char* const argv[] = {const_cast<char*>("lp"), const_cast<char*>("-s"), nullptr};
        execvp("lp", argv);
        _exit(127);
    }
    close(pipeFds[0]);
    // The page is fed without blocking, so an lp that neither reads nor ends
    // is still stopped by the time limit.
    int feed = pipeFds[1];
    fcntl(feed, F_SETFL, O_NONBLOCK);
    std::size_t sent = 0;
    bool written = false;
    int status = 0;
    bool done = false;
    // A printing spell, so a short polling wait is no cost to idle time.
    for (int waited = 0; waited < kPrintTimeLimitMs;) {
        if (feed >= 0) {
            const ssize_t n = write(feed, text.data() + sent, text.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            if (sent == text.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                written = sent == text.size();
                close(feed);
                feed = -1;
            }
            if (n > 0) continue;
        }
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child || (got < 0 && errno != EINTR)) {
            done = got == child;
            break;
        }
        const struct timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
        waited += 10;
    }
    if (feed >= 0) close(feed);
    if (!done) {
        // lp leads a session of its own, so whatever it started goes with
        // it; the child itself is hit as well in case it had not yet left
        // this process group.
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return;
    }
    queued = written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
// Appends the page to TAVO.PRN whole or not at all.
void AppendToFile(const std::string& text, PrintOutcome& outcome) {
    outcome = PrintLost;
    struct stat before {};
    const bool existed = lstat("TAVO.PRN", &before) == 0;
    const bool link = existed && S_ISLNK(before.st_mode);
    if (link) {
        // As the system itself judges links in shared directories: one laid
        // by another user (not the directory's owner) could point the report
        // into any file the program may write, so it is not followed.
        struct stat here {};
        if (before.st_uid != geteuid() && (stat(".", &here) != 0 || here.st_uid != before.st_uid)) return;
    }
    // A link is written through only to a file that is already there: one
    // that points nowhere must not make the report create a file elsewhere.
    const int create = link ? 0 : O_CREAT;
    // Non-blocking open, so a FIFO under the name cannot stall the program;
    // only a plain file with a write bit takes the page, even for root.
    const int fd = open("TAVO.PRN", O_WRONLY | O_APPEND | create | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return;
    struct stat st {};
    bool saved = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0;
    if (saved) WriteWhole(fd, text, saved);
    // A part of the page would read as a whole report: cut the file back.
    if (!saved && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0) {
        while (ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
        }
    }
    if (close(fd) != 0) saved = false;
    if (!saved && !existed) unlink("TAVO.PRN");
    if (saved) outcome = PrintSavedToFile;
}
}  // namespace

void PrintPage(const std::string& page, PrintOutcome& outcome) {
    std::string text;
    PageToUtf8(page, text);
    bool queued = false;
    SendToQueue(text, queued);
    if (queued) {
        outcome = PrintQueued;
        return;
    }
    AppendToFile(text, outcome);
}

}  // namespace tavo
