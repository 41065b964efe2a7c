#include "platform/terminal.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "devices/typeahead.h"
#include "platform/keys.h"
#include "platform/pacing.h"
#include "platform/printer.h"
#include "platform/run.h"
#include "platform/terminfo.h"
#include "platform/tty.h"
#include "platform/writer.h"

namespace tavo {

namespace {
// A step that must have its screen in view waits at most this long for a
// slow terminal to show it.
constexpr long long kShowLimitMs = 3000;
// Keys typed ahead are drained in at most this many reads: a key held down
// must not keep the question from being asked.
constexpr int kDrainReads = 16;

struct TerminalDevice {
    int in = 0;
    int out = 1;
    int wakeRead = -1;
    KeyDecoder keys;
    // What the terminal will show once it has taken every committed byte.
    Writer writer;
    Pacing pacing;
    // When each status request went that is not yet answered. The pacing
    // gives one up so that output need not wait for it, but its answer may
    // still come, cut into reads, and is no keys until the time for it is up.
    std::deque<long long> statusOwedMs;
    // The newest frame presented; drawn once all of it is committed. A frame
    // not yet drawn is drawn from what the terminal will show when its turn
    // comes, so a slow terminal never receives one that went stale.
    Frame want;
    bool drawn = true;
    bool draining = false;
    // Committed bytes the system has not yet taken, sent before anything new.
    std::string tail;
    TypedAhead queue;
    BellBudget bells;
    std::vector<DecodedInput> decoded;
    // A paste that came while the window was too small has had its bell.
    bool pasteBelled = false;
    // The kitty keyboard protocol's query is out, and the status answer
    // behind it not yet in: an answer to it before then says the terminal
    // has the protocol.
    bool keyboardAsked = false;
    // The repeat probe is out and its cursor report not yet in (since then).
    bool repeatAsked = false;
    long long repeatAskedMs = 0;
    // The way back is put together again as the terminal's answers come:
    // the user's cursor style and colour, where it tells them.
    std::string term;
    TerminalCaps caps;
    std::string styleBack;
    std::string colourBack;
    // The bytes that take the terminal over again after a stop.
    std::string resume;
    // The cursor style answer may still come (until the status answer sent
    // behind its question is in, or the time for it is up).
    bool styleAsked = false;
    long long styleAskedMs = 0;
};

long long NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TerminalSize WindowSize(int fd) {
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    TerminalSize size;
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0) size = TerminalSize{ws.ws_row, ws.ws_col};
    // A pty that never had a size reports 0: take the terminfo size.
    const TerminalSize entry = TerminfoSize();
    if (size.Rows <= 0) size.Rows = entry.Rows;
    if (size.Cols <= 0) size.Cols = entry.Cols;
    return size;
}

// A serial line's output speed in bytes a second (ten bits a byte), or 0
// where the terminal is no serial device: a pty's speed means nothing.
long long SerialLineRate(int fd) {
    struct serial_struct serial;
    std::memset(&serial, 0, sizeof serial);
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return 0;
    struct termios modes;
    if (tcgetattr(fd, &modes) != 0) return 0;
    static const struct {
        speed_t code;
        long long baud;
    } kSpeeds[] = {{B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
                   {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
                   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                   {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    const speed_t speed = cfgetospeed(&modes);
    for (const auto& s : kSpeeds)
        if (s.code == speed) return s.baud / 10;
    return 0;
}

// Writes never wait: what the terminal cannot take yet stays for later, and
// the program goes on reading keys meanwhile.
void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void Commit(TerminalDevice& t, const std::string& bytes) {
    PacingCommitted(t.pacing, bytes.size(), NowMs());
    t.tail += bytes;
}

// The terminal's bell, unless a second of bells already waits to be heard.
void RingBell(TerminalDevice& t) {
    if (BellMayRing(t.bells, NowMs())) Commit(t, "\a");
}

void AskStatus(TerminalDevice& t) {
    Commit(t, kStatusRequest);
    PacingRequested(t.pacing, NowMs());
    t.statusOwedMs.push_back(NowMs());
}

// Hands the system as much of the tail as it takes now.
void WriteSome(TerminalDevice& t) {
    std::size_t done = 0;
    while (done < t.tail.size()) {
        const ssize_t n = write(t.out, t.tail.data() + done, t.tail.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        HangUp();
    }
    t.tail.erase(0, done);
}

// Sends what may go now: the tail, then parts of the newest frame as far as
// the pacing lets them go.
void Pump(TerminalDevice& t) {
    PacingTimers(t.pacing, NowMs());
    for (;;) {
        WriteSome(t);
        if (!t.tail.empty() || t.drawn) return;
        const long long budget = PacingBudget(t.pacing, NowMs());
        if (budget == 0) {  // until the terminal answers, or the line has carried more
            if (PacingHeldNeedsRequest(t.pacing, NowMs())) {
                AskStatus(t);
                WriteSome(t);
            }
            return;
        }
        std::string part;
        const bool done = RenderFramePart(t.writer, t.want, budget, part);
        t.drawn = done;
        const bool due = PacingRequestDue(t.pacing, part.size(), !done, t.draining);
        Commit(t, part);
        if (due) AskStatus(t);
    }
}

// After a resize or a stop the terminal may show anything, in any colour
// and cursor state: the writer forgets all it knew and the newest frame is
// drawn again whole, when the terminal can take it. After a stop the output
// is also non-blocking again.
void Repaint(TerminalDevice& t) {
    const TerminalSize size = WindowSize(t.out);
    ForgetTerminal(t.writer, size.Rows, size.Cols);
    if (t.writer.haveLast) t.drawn = false;
    SetNonBlocking(t.out);
}

// Feeds the decoder what came at this moment (nothing: only the clock moved
// on), with the answers the terminal still owes.
void Feed(TerminalDevice& t, const std::string& bytes) {
    // A terminal that does not report the cursor is not waited for long: a
    // report awaited reads keys that look like one (Ctrl-F3) as a report.
    if (t.repeatAsked && NowMs() - t.repeatAskedMs > kAnswerLostMs) t.repeatAsked = false;
    if (t.styleAsked && NowMs() - t.styleAskedMs > kAnswerLostMs) t.styleAsked = false;
    t.keys.StyleAwaited = t.styleAsked;
    while (!t.statusOwedMs.empty() && NowMs() - t.statusOwedMs.front() > kAnswerLostMs) t.statusOwedMs.pop_front();
    // The pacing may wait longer than that for an answer on a slow link.
    const std::size_t status = std::max(t.pacing.requests.size(), t.statusOwedMs.size());
    AwaitReplies(t.keys, static_cast<int>(status), t.repeatAsked ? 1 : 0);
    FeedKeys(t.keys, bytes, NowMs(), t.decoded);
}

void UpdateRestore(const TerminalDevice& t) {
    SetRestoreBytes(t.colourBack + TerminfoRestore(t.term.c_str(), t.caps, t.styleBack));
}

// An answer about the cursor: what goes back on the way out. The colour is
// changed only now, once it can be given back.
void TakeCursorReply(TerminalDevice& t, const TerminalReply& reply) {
    if (reply.Kind == ReplyKind::CursorStyle) {
        t.styleAsked = false;
        t.styleBack = CursorStyleRestore(reply.Text);
        UpdateRestore(t);
    }
    if (reply.Kind == ReplyKind::CursorColour && t.colourBack.empty()) {
        t.colourBack = CursorColourRestore(reply.Text);
        if (t.colourBack.empty()) return;
        UpdateRestore(t);
        Commit(t, kVisibleCursorColour);
        t.resume += kVisibleCursorColour;
        SetResumeBytes(t.resume);
    }
}

void TakeDecoded(TerminalDevice& t) {
    for (const DecodedInput& k : t.decoded) {
        const bool typed = k.Press.source == Typed;
        if (k.Kind == InputKind::Reply) {
            if (k.Reply.Kind == ReplyKind::Status) {
                PacingAnswered(t.pacing, NowMs());
                if (!t.statusOwedMs.empty()) t.statusOwedMs.pop_front();
                t.keyboardAsked = false;
                t.styleAsked = false;  // answers come in order: the style's did not
            }
            if (k.Reply.Kind == ReplyKind::KeyboardFlags && t.keyboardAsked) {
                // Esc and the Alt keys come as sequences of their own from now on.
                t.keyboardAsked = false;
                Commit(t, kKeyboardPush);
                SetKeyboardModeBytes(kKeyboardPush, kKeyboardPop);
                t.keys.EscapesDisambiguated = true;
            }
            if (k.Reply.Kind == ReplyKind::CursorPosition && t.repeatAsked) {
                t.repeatAsked = false;
                t.writer.repeat = k.Reply.Col == kRepeatProbeColumn;
            }
            TakeCursorReply(t, k.Reply);
        } else if (t.writer.tooSmall) {
            // The one way out of a window too small to show anything.
            if (typed && k.Kind == InputKind::Key && k.Press.ch == 3) LeaveWithoutSaving();
            // Keys typed while the screen cannot be seen must not answer
            // anything; a paste rings once.
            if (typed || !t.pasteBelled) RingBell(t);
            if (!typed) t.pasteBelled = true;
        } else if (TypeAhead(t.queue, k.Press, k.Kind == InputKind::Refused) == TypeAheadOutcome::DroppedRing) {
            RingBell(t);
        }
        if (k.Press.source == PasteEnd) t.pasteBelled = false;
    }
    t.decoded.clear();
}

// Waits up to timeoutMs (-1: no limit) for input, a resize, room for output
// or the pacing's next timer, then takes what came and sends what may go.
void Wait(TerminalDevice& t, int timeoutMs) {
    const long long deadline = PacingDeadline(t.pacing, !t.drawn || t.draining, NowMs());
    if (deadline >= 0) {
        const long long left = deadline - NowMs();
        const int wait = left > 0 ? static_cast<int>(left) : 0;
        if (timeoutMs < 0 || wait < timeoutMs) timeoutMs = wait;
    }
    struct pollfd fds[3];
    fds[0] = {t.in, POLLIN, 0};
    fds[1] = {t.wakeRead, POLLIN, 0};
    // Output is watched only while some waits, so idle costs no wake-ups.
    fds[2] = {t.tail.empty() ? -1 : t.out, POLLOUT, 0};
    const int n = poll(fds, 3, timeoutMs);
    if (n > 0) {
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(t.wakeRead, drain, sizeof drain) > 0) {
            }
            Repaint(t);
        }
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            const ssize_t got = read(t.in, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) HangUp();
            if (got > 0) Feed(t, std::string(buf, static_cast<std::size_t>(got)));
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            HangUp();
        }
        if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) HangUp();
        TakeDecoded(t);
    }
    Pump(t);
}

std::optional<KeyPress> PollKey(TerminalDevice& t) {
    if (t.queue.entries.empty()) {
        Wait(t, 0);
        Feed(t, std::string());  // a lone Esc whose time is up
        TakeDecoded(t);
    }
    std::optional<KeyPress> key;
    bool rang = false;
    // Input no key stands for has its bell when its turn comes, as a key
    // the program refuses would.
    for (auto entry = TakeTypedAhead(t.queue); entry; entry = TakeTypedAhead(t.queue)) {
        if (!entry->refused) {
            key = entry->key;
            break;
        }
        RingBell(t);
        rang = true;
    }
    if (rang) Pump(t);
    return key;
}

void WaitInput(TerminalDevice& t) {
    if (!t.queue.entries.empty()) return;
    const std::optional<long long> deadline = KeyDeadline(t.keys);
    // No timer at all unless a lone Esc waits to be told from a sequence, a
    // paste's end or an answer cut short waits (or the pacing awaits an answer).
    int timeout = -1;
    if (deadline) {
        const long long left = *deadline - NowMs();
        timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    Wait(t, timeout);
}

bool SameFrame(const Frame& a, const Frame& b) {
    return a.cells == b.cells && a.row == b.row && a.col == b.col && a.shape.visible == b.shape.visible &&
           a.shape.start == b.shape.start && a.shape.end == b.shape.end && a.border == b.border;
}

void Present(TerminalDevice& t, const Frame& frame) {
    if (!t.writer.haveLast || !SameFrame(frame, t.want)) {
        t.want = frame;
        t.drawn = false;
    }
    // What the terminal has answered meanwhile (how fast it takes output,
    // whether it repeats glyphs) shapes the frame: read it first.
    Wait(t, 0);
}

// Waits, within a limit, until the terminal shows the newest frame, reading
// keys meanwhile; a terminal that cannot tell is done once the system took
// it. Before the hand-over all of it must be shown; before other steps it
// is enough that the rest arrives in a moment, so a fast link waits for no
// answer. A key typed ahead ends the wait, but for the hand-over: the user
// has gone on, and the frames that key brings replace this one.
void Show(TerminalDevice& t, bool last) {
    const long long end = NowMs() + kShowLimitMs;
    t.draining = true;
    for (;;) {
        if (!last && !t.queue.entries.empty()) break;
        Pump(t);
        if (t.drawn && t.tail.empty() && PacingSettled(t.pacing, last, NowMs())) break;
        if (t.drawn && t.tail.empty()) {
            if (PacingRequestDue(t.pacing, 0, false, true)) {
                AskStatus(t);
                WriteSome(t);
            }
        }
        const long long left = end - NowMs();
        if (left <= 0) break;
        Wait(t, static_cast<int>(left));
    }
    t.draining = false;
}

// A question that decides something takes only keys pressed once it is in
// view: the screen is shown whole first (keys typed meanwhile do not cut
// the wait short), then what was typed before is read and forgotten. The
// terminal's answers among it still count.
void DropTypedAhead(TerminalDevice& t) {
    Show(t, true);
    for (int reads = 0; reads < kDrainReads; ++reads) {
        struct pollfd fd = {t.in, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) break;
        Wait(t, 0);
    }
    Feed(t, std::string());
    TakeDecoded(t);
    DropTypedKeys(t.queue);
}

void Tone(TerminalDevice& t, int frequency, int ticks) {
    // No speaker: the bell stands for the tone, which still takes its time.
    if (frequency > 0) {
        Commit(t, "\a");
        Pump(t);
    }
    if (ticks <= 0) return;
    const long long ns = static_cast<long long>(ticks) * 1000000000LL * 10 / 182;
    struct timespec left = {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void Bell(TerminalDevice& t) {
    RingBell(t);
    Pump(t);
}

// Before the hand-over: the screen in view, and no sequence left cut short
// for the restore to land in.
void HandOver(TerminalDevice& t, const std::string& file) {
    Show(t, true);
    const long long end = NowMs() + kShowLimitMs;
    for (long long left = kShowLimitMs; !t.tail.empty() && left > 0; left = end - NowMs()) {
        struct pollfd fd = {t.out, POLLOUT, 0};
        poll(&fd, 1, static_cast<int>(left));
        if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) HangUp();
        WriteSome(t);
    }
    StartProgram(file);
}
}  // namespace

int OpenTerminalDevice(Device& dev) {
    if (!isatty(0) || !isatty(1)) {
        std::fputs("tavo-config: standard input and output must be a terminal\n", stderr);
        return kNoTerminalStatus;
    }
    // Only the character type: no number may read differently in another locale.
    std::setlocale(LC_CTYPE, "");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        std::fputs("tavo-config: TERM is not set; the terminal type is needed\n", stderr);
        return kNoTerminalStatus;
    }
    if (LoadTerminfo(term) != TerminfoLoad::Loaded) return kNoTerminalStatus;

    auto t = std::make_shared<TerminalDevice>();
    t->term = term;
    const char* tmux = std::getenv("TMUX");
    t->caps = TerminfoCaps(term, tmux != nullptr && *tmux != '\0');
    const TerminalCaps& caps = t->caps;
    std::vector<KeySequence> keys = TerminfoKeys();
    for (const KeySequence& k : KeysBesideTerminfo(term)) keys.push_back(k);
    t->keys = KeyDecoderFor(keys, caps.utf8);

    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "tavo-config: %s\n", std::strerror(errno));
        return kNoTerminalStatus;
    }
    t->wakeRead = wake[0];

    if (EnterRawMode(t->in, t->out, TerminfoRestore(term, caps, t->styleBack)) != RawMode::Entered) {
        std::fprintf(stderr, "tavo-config: cannot set the terminal modes: %s\n", std::strerror(errno));
        return kNoTerminalStatus;
    }
    SetNonBlocking(t->out);
    // The first status request goes out at once, behind only the questions
    // about the cursor: its answer, if any comes, is back by the time the
    // first frame is ready, and tells whether to pace that frame or send it
    // whole.
    InitPacing(t->pacing);
    PacingLineRate(t->pacing, SerialLineRate(t->out));
    // Whether the terminal tells Esc from the start of a sequence: only one
    // that has the keyboard protocol answers before the status answer.
    Commit(*t, kKeyboardQuery);
    t->keyboardAsked = true;
    // The user's cursor style and colour are asked for just before the status
    // request, so that its answer also tells that theirs are not coming.
    if (ShapesByNumber(caps)) {
        Commit(*t, kCursorStyleRequest);
        t->styleAsked = true;
        t->styleAskedMs = NowMs();
    }
    Commit(*t, CursorColourAsk(term));
    AskStatus(*t);
    // The alternate screen keeps the shell's screen for afterwards; the same
    // bytes take the terminal back after a stop.
    t->resume = TerminfoStart(caps);
    SetResumeBytes(t->resume);
    Commit(*t, t->resume);
    // Whether the terminal really repeats a glyph, asked on the alternate
    // screen so early that a terminal close by has answered before the first
    // frame: until it has shown so, the writer does without.
    if (caps.repeatListed) {
        Commit(*t, kRepeatProbe);
        t->repeatAsked = true;
        t->repeatAskedMs = NowMs();
    }
    WriteSome(*t);
    InstallSignalHandlers(wake[1]);

    const TerminalSize size = WindowSize(t->out);
    InitWriter(t->writer, caps, size.Rows, size.Cols);

    dev.PollKey = [t]() { return PollKey(*t); };
    dev.WaitInput = [t]() { WaitInput(*t); };
    dev.Present = [t](const Frame& frame) { Present(*t, frame); };
    dev.Tone = [t](int frequency, int ticks) { Tone(*t, frequency, ticks); };
    dev.Bell = [t]() { Bell(*t); };
    dev.PrintPage = [](const std::string& page, PrintOutcome& outcome) { outcome = PrintPage(page); };
    dev.Show = [t]() { Show(*t, false); };
    dev.DropTypedAhead = [t]() { DropTypedAhead(*t); };
    dev.RunProgram = [t](const std::string& file) { HandOver(*t, file); };
    return 0;
}

}  // namespace tavo
