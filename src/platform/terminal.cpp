#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/keys.h"
#include "platform/printer.h"
#include "platform/run.h"
#include "platform/terminfo.h"
#include "platform/tty.h"
#include "platform/writer.h"

namespace tavo {

namespace {
struct TerminalDevice {
    int in = 0;
    int out = 1;
    int wakeRead = -1;
    KeyDecoder keys;
    Writer writer;
    std::deque<KeyPress> queue;
    std::vector<DecodedKey> decoded;
    std::string bytes;
    // A paste that came while the window was too small has had its bell.
    bool pasteBelled = false;
};

long long NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WindowSize(int fd, int& rows, int& cols) {
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    rows = 0;
    cols = 0;
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    }
    // A pty that never had a size reports 0: take the terminfo size.
    int entryRows = 0;
    int entryCols = 0;
    TerminfoSize(entryRows, entryCols);
    if (rows <= 0) rows = entryRows;
    if (cols <= 0) cols = entryCols;
}

void Flush(TerminalDevice& t) {
    if (t.bytes.empty()) return;
    WriteTerminal(t.out, t.bytes);
    t.bytes.clear();
}

// After a resize or a stop the terminal may show anything, in any colour
// and cursor state: the writer forgets all it knew and draws the whole
// screen again.
void Redraw(TerminalDevice& t) {
    int rows = 0;
    int cols = 0;
    WindowSize(t.out, rows, cols);
    const TerminalCaps caps = t.writer.caps;
    const bool haveLast = t.writer.haveLast;
    const Frame last = t.writer.last;
    InitWriter(t.writer, caps, rows, cols);
    if (haveLast) RenderFrame(t.writer, last, t.bytes);
    Flush(t);
}

void TakeDecoded(TerminalDevice& t) {
    for (const DecodedKey& k : t.decoded) {
        const bool typed = k.key.source == Typed;
        if (t.writer.tooSmall) {
            // The one way out of a window too small to show anything.
            if (typed && !k.refused && k.key.ch == 3) LeaveWithoutSaving();
            // Keys typed while the screen cannot be seen must not answer
            // anything; a paste rings once.
            if (typed || !t.pasteBelled) t.bytes += '\a';
            if (!typed) t.pasteBelled = true;
        } else if (k.refused) {
            t.bytes += '\a';
        } else {
            t.queue.push_back(k.key);
        }
        if (k.key.source == PasteEnd) t.pasteBelled = false;
    }
    t.decoded.clear();
    Flush(t);
}

// Reads what the terminal has sent, waiting up to timeoutMs (-1: no limit).
void ReadInput(TerminalDevice& t, int timeoutMs) {
    struct pollfd fds[2];
    fds[0] = {t.in, POLLIN, 0};
    fds[1] = {t.wakeRead, POLLIN, 0};
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0) return;  // a signal: the caller looks again
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (read(t.wakeRead, drain, sizeof drain) > 0) {
        }
        Redraw(t);
    }
    if (fds[0].revents & POLLIN) {
        char buf[4096];
        const ssize_t got = read(t.in, buf, sizeof buf);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) HangUp();
        if (got > 0) FeedKeys(t.keys, std::string(buf, static_cast<std::size_t>(got)), NowMs(), t.decoded);
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        HangUp();
    }
    TakeDecoded(t);
}

void PollKey(TerminalDevice& t, KeyPress& key, bool& got) {
    if (t.queue.empty()) {
        ReadInput(t, 0);
        FeedKeys(t.keys, std::string(), NowMs(), t.decoded);  // a lone Esc whose time is up
        TakeDecoded(t);
    }
    got = !t.queue.empty();
    if (got) {
        key = t.queue.front();
        t.queue.pop_front();
    }
}

void WaitInput(TerminalDevice& t) {
    if (!t.queue.empty()) return;
    long long deadline = -1;
    KeyDeadline(t.keys, deadline);
    // No timer at all unless a lone Esc waits to be told from a sequence.
    int timeout = -1;
    if (deadline >= 0) {
        const long long left = deadline - NowMs();
        timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    ReadInput(t, timeout);
}

void Present(TerminalDevice& t, const Console& con) {
    Frame frame;
    TakeFrame(con, frame);
    RenderFrame(t.writer, frame, t.bytes);
    Flush(t);
}

void Tone(TerminalDevice& t, int frequency, int ticks) {
    // No speaker: the bell stands for the tone, which still takes its time.
    if (frequency > 0) {
        t.bytes += '\a';
        Flush(t);
    }
    if (ticks <= 0) return;
    const long long ns = static_cast<long long>(ticks) * 1000000000LL * 10 / 182;
    struct timespec left = {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void Bell(TerminalDevice& t) {
    t.bytes += '\a';
    Flush(t);
}

}  // namespace

void OpenTerminalDevice(Device& dev, int& status) {
    status = kNoTerminalStatus;
    if (!isatty(0) || !isatty(1)) {
        std::fputs("tavo-config: standard input and output must be a terminal\n", stderr);
        return;
    }
    // Only the character type: no number may read differently in another locale.
    std::setlocale(LC_CTYPE, "");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        std::fputs("tavo-config: TERM is not set; the terminal type is needed\n", stderr);
        return;
    }
    bool known = false;
    LoadTerminfo(term, known);
    if (!known) return;

    auto t = std::make_shared<TerminalDevice>();
    TerminalCaps caps;
    TerminfoCaps(term, caps);
    std::vector<KeySequence> keys;
    TerminfoKeys(keys);
    InitKeyDecoder(t->keys, keys, caps.utf8);

    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "tavo-config: %s\n", std::strerror(errno));
        return;
    }
    t->wakeRead = wake[0];

    std::string restore;
    TerminfoRestore(term, caps, restore);
    bool ok = false;
    EnterRawMode(t->in, t->out, restore, ok);
    if (!ok) {
        std::fprintf(stderr, "tavo-config: cannot set the terminal modes: %s\n", std::strerror(errno));
        return;
    }
    InstallSignalHandlers(wake[1]);

    int rows = 0;
    int cols = 0;
    WindowSize(t->out, rows, cols);
    InitWriter(t->writer, caps, rows, cols);
    // The alternate screen keeps the shell's screen for afterwards; the same
    // bytes take the terminal back after a stop.
    TerminfoStart(t->bytes);
    SetResumeBytes(t->bytes);

    dev.PollKey = [t](KeyPress& key, bool& got) { PollKey(*t, key, got); };
    dev.WaitInput = [t]() { WaitInput(*t); };
    dev.Present = [t](const Console& con) { Present(*t, con); };
    dev.Tone = [t](int frequency, int ticks) { Tone(*t, frequency, ticks); };
    dev.Bell = [t]() { Bell(*t); };
    dev.PrintPage = [](const std::string& page, PrintOutcome& outcome) { PrintPage(page, outcome); };
    dev.RunProgram = [t](const std::string& file) {
        Flush(*t);
        StartProgram(file);
    };
    status = 0;
}

}  // namespace tavo
