#include "platform/tty.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/files.h"

namespace tavo {

namespace {
// Signal handlers can reach nothing else, so the little the restore needs
// lives here: the old modes, the bytes to send, the descriptors, and whether
// the restore is still to be done. Written before the handlers go in.
struct RestoreState {
    struct termios modes;
    char bytes[512];
    std::size_t length;
    int inFd;
    int outFd;
    int wakeFd;
};
RestoreState gRestore;
volatile sig_atomic_t gArmed = 0;

const int kExitSignals[] = {SIGTERM, SIGQUIT, SIGHUP, SIGINT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void RestoreNow() {
    if (!gArmed) return;
    gArmed = 0;
    std::size_t done = 0;
    while (done < gRestore.length) {
        const ssize_t n = write(gRestore.outFd, gRestore.bytes + done, gRestore.length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    tcsetattr(gRestore.inFd, TCSADRAIN, &gRestore.modes);
}

void OnExitSignal(int sig) {
    const int saved = errno;
    RestoreNow();
    errno = saved;
    // SA_RESETHAND has put the default back: the signal, still blocked here,
    // ends the process as soon as the handler returns.
    raise(sig);
}

void OnResize(int) {
    const int saved = errno;
    const char note = 'w';
    if (gRestore.wakeFd >= 0) {
        const ssize_t n = write(gRestore.wakeFd, &note, 1);
        (void)n;  // a full pipe already holds a note
    }
    errno = saved;
}

void RestoreAtExit() { RestoreTerminal(); }

void BlockExitSignals(sigset_t& old) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kExitSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
}
}  // namespace

void EnterRawMode(int fd, int outFd, const std::string& restore, bool& ok) {
    ok = false;
    struct termios modes;
    if (tcgetattr(fd, &modes) != 0) return;
    gRestore.modes = modes;
    gRestore.inFd = fd;
    gRestore.outFd = outFd;
    gRestore.wakeFd = -1;
    gRestore.length = restore.size() < sizeof gRestore.bytes ? restore.size() : sizeof gRestore.bytes;
    std::memcpy(gRestore.bytes, restore.data(), gRestore.length);

    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSADRAIN, &modes) != 0) return;
    gArmed = 1;
    std::atexit(RestoreAtExit);
    ok = true;
}

void RestoreTerminal() {
    sigset_t old;
    BlockExitSignals(old);
    RestoreNow();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void InstallSignalHandlers(int wakeFd) {
    gRestore.wakeFd = wakeFd;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    for (int sig : kExitSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_handler = OnExitSignal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : kExitSignals) sigaction(sig, &sa, nullptr);

    struct sigaction winch;
    std::memset(&winch, 0, sizeof winch);
    sigemptyset(&winch.sa_mask);
    winch.sa_handler = OnResize;
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, nullptr);

    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

void ResetSignalsForChild() {
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGWINCH, SIG_DFL);
    for (int sig : kExitSignals) signal(sig, SIG_DFL);
}

void HangUp() {
    RestoreTerminal();
    _exit(kHangUpStatus);
}

void WriteTerminal(int fd, const std::string& data) {
    bool ok = false;
    WriteWhole(fd, data, ok);
    if (!ok) HangUp();
}

}  // namespace tavo
