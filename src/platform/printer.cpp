#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "console/console.h"
#include "console/cp437.h"
#include "devices/printer_file.h"
#include "platform/tty.h"

namespace tavo {

namespace {
// Runs lp with the text on its input, its own output kept off the screen;
// true once lp has taken all of it and ended well within the limit.
bool SendToQueue(const std::string& text, int limitMs) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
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
    for (int waited = 0; waited < limitMs;) {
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
        return false;
    }
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

PrintOutcome PrintPage(const std::string& page, int limitMs) {
    const std::string text = PageToUtf8(page);
    if (SendToQueue(text, limitMs)) return PrintQueued;
    return AppendToPrinterFile(text);
}

}  // namespace tavo
