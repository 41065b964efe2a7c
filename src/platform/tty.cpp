#include "platform/tty.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavo {

namespace {
// Signal handlers can reach nothing else, so the little the restore needs
// lives here: the old modes, the bytes to send, the descriptors, and whether
// the restore is still to be done. Written before the handlers go in.
struct RestoreState {
    struct termios modes;
    struct termios raw;
    char bytes[512];
    std::size_t length;
    // What takes the terminal over again after a stop.
    char resume[512];
    std::size_t resumeLength;
    // A keyboard mode of the terminal's: taken back after resume, given
    // back before bytes.
    char keyboardPush[16];
    std::size_t keyboardPushLength;
    char keyboardPop[16];
    std::size_t keyboardPopLength;
    int inFd;
    int outFd;
    int outFlags;  // the file status flags, blocking as the shell left them
    int wakeFd;
};
RestoreState gRestore;
// Raw mode is on and a restore is due.
volatile sig_atomic_t gArmed = 0;
// A stop put the terminal back; raw mode is to be taken again on SIGCONT.
volatile sig_atomic_t gStopped = 0;
// The signals whoever started the program had ignored (a hang-up, say):
// they end neither this program nor the one it starts.
sigset_t gIgnoredAtStart;

// Every signal whose default action ends the process, but SIGPIPE and
// SIGXFSZ, which are ignored so that a failed write is only a failed write.
const int kExitSignals[] = {SIGTERM, SIGQUIT, SIGHUP,  SIGINT,    SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,    SIGTRAP,
                            SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS, SIGIO,  SIGSTKFLT, SIGPWR};

// The signal set of every signal that ends the process (the real-time ones
// too) and of job control, so that no handler runs inside another's restore.
sigset_t AllHandled() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kExitSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

// Writes all of bytes, waiting as long as it takes: the program itself
// writes without blocking, but the restore and the take-back must go whole,
// and the shell and the next program must not find the terminal so.
void WriteAll(const char* bytes, std::size_t length) {
    if (gRestore.outFlags >= 0) fcntl(gRestore.outFd, F_SETFL, gRestore.outFlags);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = write(gRestore.outFd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void Wake(char note) {
    if (gRestore.wakeFd >= 0) {
        const ssize_t n = write(gRestore.wakeFd, &note, 1);
        (void)n;  // a full pipe already holds a note
    }
}

void RestoreNow() {
    if (!gArmed) return;
    gArmed = 0;
    // The mode belongs to the alternate screen: popped before it is left.
    WriteAll(gRestore.keyboardPop, gRestore.keyboardPopLength);
    WriteAll(gRestore.bytes, gRestore.length);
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

// After a stop (ours, or a SIGSTOP that left the terminal as it was, for
// the shell to change): raw mode again, the take-over bytes, and a note that
// has the whole screen drawn again. Only in the foreground: a job continued
// in the background gets its SIGCONT again when it is brought back. Doing it
// twice costs only a second repaint.
void TakeBack() {
    if ((gArmed || gStopped) && tcgetpgrp(gRestore.inFd) == getpgrp()) {
        tcsetattr(gRestore.inFd, TCSADRAIN, &gRestore.raw);
        WriteAll(gRestore.resume, gRestore.resumeLength);
        WriteAll(gRestore.keyboardPush, gRestore.keyboardPushLength);
        gStopped = 0;
        gArmed = 1;
        Wake('c');
    }
}

void InstallStop();

// Job control: the shell's terminal back, then the stop itself.
void OnStop(int) {
    const int saved = errno;
    if (gArmed) {
        RestoreNow();
        gStopped = 1;
    }
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    // The stop is pending while the handler blocks it; unblocking takes it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Running again: continued, or the stop was discarded (an orphaned
    // process group), when no SIGCONT would come to take the terminal back.
    TakeBack();
    InstallStop();
    errno = saved;
}

void OnContinue(int) {
    const int saved = errno;
    TakeBack();
    errno = saved;
}

// Runs handler on sig with flags; with blockHandled, every other handled
// signal waits until it is done.
void Catch(int sig, void (*handler)(int), int flags, bool blockHandled) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    if (blockHandled)
        sa.sa_mask = AllHandled();
    else
        sigemptyset(&sa.sa_mask);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

void InstallStop() { Catch(SIGTSTP, OnStop, SA_RESTART, true); }

void NoteIfIgnored(int sig) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN)
        sigaddset(&gIgnoredAtStart, sig);
}

// A fault is delivered even where it is ignored, so its restore is always
// wanted; any other signal the caller ignored stays ignored.
void CatchExit(int sig) {
    const bool fault =
        sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP || sig == SIGSYS;
    if (!fault && sigismember(&gIgnoredAtStart, sig)) return;
    Catch(sig, OnExitSignal, SA_RESETHAND, true);
}

// The start's own disposition for a child: ignored where it was, else the default.
void StartDisposition(int sig) { signal(sig, sigismember(&gIgnoredAtStart, sig) ? SIG_IGN : SIG_DFL); }

void OnResize(int) {
    const int saved = errno;
    Wake('w');
    errno = saved;
}

void RestoreAtExit() { RestoreTerminal(); }

// The handled signals held for a scope: none of their handlers runs while
// what it reads changes.
class ExitSignalsHeld {
  public:
    ExitSignalsHeld() {
        const sigset_t set = AllHandled();
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~ExitSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    ExitSignalsHeld(const ExitSignalsHeld&) = delete;
    ExitSignalsHeld& operator=(const ExitSignalsHeld&) = delete;

  private:
    sigset_t old_;
};
}  // namespace

RawMode EnterRawMode(int fd, int outFd, const std::string& restore) {
    struct termios modes;
    if (tcgetattr(fd, &modes) != 0) return RawMode::Refused;
    gRestore.modes = modes;
    gRestore.inFd = fd;
    gRestore.outFd = outFd;
    gRestore.outFlags = fcntl(outFd, F_GETFL);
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
    if (tcsetattr(fd, TCSADRAIN, &modes) != 0) return RawMode::Refused;
    gRestore.raw = modes;
    gArmed = 1;
    std::atexit(RestoreAtExit);
    return RawMode::Entered;
}

namespace {
// The handlers read these bytes, so they change with the exit signals held.
template <std::size_t N>
void KeepBytes(const std::string& from, char (&to)[N], std::size_t& length) {
    const ExitSignalsHeld held;
    length = from.size() < N ? from.size() : N;
    std::memcpy(to, from.data(), length);
}
}  // namespace

void SetResumeBytes(const std::string& resume) { KeepBytes(resume, gRestore.resume, gRestore.resumeLength); }

void SetRestoreBytes(const std::string& restore) { KeepBytes(restore, gRestore.bytes, gRestore.length); }

void SetKeyboardModeBytes(const std::string& push, const std::string& pop) {
    KeepBytes(push, gRestore.keyboardPush, gRestore.keyboardPushLength);
    KeepBytes(pop, gRestore.keyboardPop, gRestore.keyboardPopLength);
}

void RestoreTerminal() {
    const ExitSignalsHeld held;
    RestoreNow();
    gStopped = 0;  // nothing is to be taken back after this
}

void InstallSignalHandlers(int wakeFd) {
    gRestore.wakeFd = wakeFd;
    sigemptyset(&gIgnoredAtStart);
    for (int sig : kExitSignals) NoteIfIgnored(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) NoteIfIgnored(sig);
    NoteIfIgnored(SIGTSTP);
    NoteIfIgnored(SIGPIPE);
    NoteIfIgnored(SIGXFSZ);
    for (int sig : kExitSignals) CatchExit(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) CatchExit(sig);
    if (!sigismember(&gIgnoredAtStart, SIGTSTP)) InstallStop();
    Catch(SIGCONT, OnContinue, SA_RESTART, true);
    Catch(SIGWINCH, OnResize, SA_RESTART, false);

    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

void ResetSignalsForChild() {
    StartDisposition(SIGXFSZ);
    StartDisposition(SIGPIPE);
    signal(SIGWINCH, SIG_DFL);
    StartDisposition(SIGTSTP);
    signal(SIGCONT, SIG_DFL);
    for (int sig : kExitSignals) StartDisposition(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) StartDisposition(sig);
}

void LeaveWithoutSaving() {
    RestoreTerminal();
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
    _exit(128 + SIGINT);  // only if SIGINT was blocked or ignored by whoever started us
}

void HangUp() {
    RestoreTerminal();
    _exit(kHangUpStatus);
}

}  // namespace tavo
