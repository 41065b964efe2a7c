"""A program in a pseudo-terminal at 80x25, with a terminal model in front of
it, a timed log of what it sent, and its scheduler figures from /proc."""
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

from frame_bound import frame_bound, snapshot
from termmodel import Terminal

ENV = {"TERM": "xterm-256color", "LANG": "C.UTF-8"}
STATUS_REQUEST = b"\x1b[5n"
STATUS_ANSWER = b"\x1b[0n"
CURSOR_REQUEST = b"\x1b[6n"
# The kitty keyboard protocol's query for its flags, and a terminal's answer
# that it has the protocol (no flags set yet).
KEYBOARD_QUERY = b"\x1b[?u"
KEYBOARD_ANSWER = b"\x1b[?0u"

# Sequences the model did not understand, by program: a figure taken through
# a misread screen would not be true, so the report names them.
UNKNOWN = {}


def now():
    return time.monotonic()


class Session:
    def __init__(self, argv, cwd, env=None, rows=25, cols=80, answers=True, delay_ms=0, kitty=False):
        """answers=False: a terminal that never answers a request; delay_ms:
        its answers come back this much later (a link's round trip); kitty:
        it has the kitty keyboard protocol and says so when asked."""
        self.argv = argv
        environment = dict(ENV)
        environment["PATH"] = os.path.join(cwd, "bin") + ":/usr/bin:/bin"
        environment.update(env or {})
        # The terminal model and the window size are ready before the
        # program starts, so that neither adds to its time nor races with it.
        self.term = Terminal(rows, cols)
        fd, child = pty.openpty()
        fcntl.ioctl(child, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.started = now()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(fd)
                os.setsid()
                fcntl.ioctl(child, termios.TIOCSCTTY, 0)
                for n in (0, 1, 2):
                    os.dup2(child, n)
                os.chdir(cwd)
                os.execve(argv[0], argv, environment)
            finally:
                os._exit(127)
        os.close(child)
        self.pid, self.fd = pid, fd
        self.delay = delay_ms / 1000
        self.owed = []  # (when, bytes) answers held back by the delay
        # Status requests are answered from the bytes as they are read, not
        # after the model has parsed them: a writer that paces itself by the
        # answers must not wait for this model's own (slow) time.
        self.term.answer_status = False
        self.answers = answers  # False: a terminal that never answers
        self.kitty = kitty
        self.tail = b""
        self.pending = []  # (time, bytes) read, not yet given to the model
        self.log = []  # (time, bytes, look after them) of every read
        self.total = 0
        self.last_read = None
        self.ended = False

    # -- reading ----------------------------------------------------------
    def _read(self, limit=65536):
        """One read, timed and answered at once, as a terminal would."""
        try:
            data = os.read(self.fd, limit)
        except OSError:
            data = b""
        t = now()
        if not data:
            self.ended = True
            return b""
        seen = self.tail + data
        asked = seen.count(STATUS_REQUEST)
        # The query goes out before the status request, so its answer comes first.
        if self.kitty and self.answers and KEYBOARD_QUERY in seen:
            self.answer(KEYBOARD_ANSWER * seen.count(KEYBOARD_QUERY), t)
        if asked and self.answers:
            self.answer(STATUS_ANSWER * asked, t)
        self.tail = seen[-(len(STATUS_REQUEST) - 1):]
        self.pending.append((t, data))
        if CURSOR_REQUEST in seen:  # a cursor report needs the model's position now
            self.feed()
        self.total += len(data)
        self.last_read = t
        return data

    def answer(self, data, t):
        if self.delay:
            self.owed.append((t + self.delay, data))
        else:
            os.write(self.fd, data)

    def send_owed(self):
        """Sends the delayed answers that are due; the time the next is."""
        t = now()
        while self.owed and self.owed[0][0] <= t:
            os.write(self.fd, self.owed.pop(0)[1])
        return self.owed[0][0] if self.owed else None

    def feed(self):
        """Gives what was read to the model, noting the look after each read."""
        for t, data in self.pending:
            self.term.feed(data)
            if self.term.replies:  # a cursor report: needs the model's position
                if self.answers:
                    self.answer(self.term.replies, t)
                self.term.replies = b""
            self.log.append((t, data, self.term.visible()))
        self.pending = []

    def read_quiet(self, first_ms=3000, quiet_ms=150, limit_ms=20000):
        """Reads until nothing has come for quiet_ms after the first byte
        (or first_ms without any). Returns the log entries read."""
        start = len(self.log)
        got = False
        began = now()
        last = began
        deadline = began + limit_ms / 1000
        while not self.ended and now() < deadline:
            due = self.send_owed()  # delayed answers go out on time meanwhile
            limit = last + quiet_ms / 1000 if got else began + first_ms / 1000
            timeout = limit - now() if due is None else min(limit, due) - now()
            r, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
            if r:
                got = bool(self._read()) or got
                last = now()
            elif now() >= limit:
                break
        self.feed()
        return self.log[start:]

    def send(self, data):
        t = now()
        os.write(self.fd, data)
        return t

    def _follow(self, first_ms, quiet_ms, until, limit_ms=30000):
        """Reads until quiet, and, with until, until until(terminal) holds.
        Returns the log entries read."""
        start = len(self.log)
        deadline = now() + limit_ms / 1000
        wait = first_ms
        while True:
            self.read_quiet(wait, quiet_ms)
            if until is None or until(self.term) or self.ended or now() > deadline:
                return self.log[start:]
            wait = max(1, (deadline - now()) * 1000)

    def react(self, data, first_ms=3000, quiet_ms=150, bound=True, until=None):
        """Sends data and follows the reaction until it is quiet.

        Returns a dict: bytes sent back, ms from the key to the moment the
        screen reached its final look (None if nothing visible changed), and
        the frame bound for the change."""
        before_visible = self.term.visible()
        before = snapshot(self.term) if bound else None
        t0 = self.send(data)
        entries = self._follow(first_ms, quiet_ms, until)
        final = entries[-1][2] if entries else before_visible
        done = None
        if final != before_visible:
            k = len(entries) - 1
            while k > 0 and entries[k - 1][2] == final:
                k -= 1
            done = (entries[k][0] - t0) * 1000
        result = {"bytes": sum(len(e[1]) for e in entries), "ms": done, "data": b"".join(e[1] for e in entries)}
        if bound:
            after = snapshot(self.term)
            result["bound"] = frame_bound(before, after)
            result["bound_any"] = frame_bound(before, after, any_pen=True)  # a writer that left the colours right
            result["bound_rep"] = frame_bound(before, after, rep=True)  # where the terminal repeats glyphs
        return result

    def first_frame(self, quiet_ms=200, until=None):
        before = snapshot(self.term)
        entries = self._follow(5000, quiet_ms, until)
        ms = (entries[-1][0] - self.started) * 1000 if entries else None
        after = snapshot(self.term)
        return {"bytes": sum(len(e[1]) for e in entries), "ms": ms, "bound": frame_bound(before, after),
                "bound_rep": frame_bound(before, after, rep=True)}

    def drain(self, quiet_ms=100):
        self.read_quiet(quiet_ms, quiet_ms)

    # -- the process ------------------------------------------------------
    def sched(self):
        """(CPU nanoseconds, times scheduled onto a CPU, context switches)."""
        with open("/proc/%d/schedstat" % self.pid) as f:
            run_ns, _, slices = (int(x) for x in f.read().split()[:3])
        status = self.status()
        switches = int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"])
        return run_ns, slices, switches

    def status(self):
        out = {}
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                k, _, v = line.partition(":")
                out[k] = v.strip()
        return out

    def peak_kb(self):
        return int(self.status().get("VmHWM", "0 kB").split()[0])

    def idle(self, seconds):
        """CPU ns and wake-ups over seconds of waiting, nothing typed."""
        self.drain()
        a = self.sched()
        time.sleep(seconds)
        b = self.sched()
        return {"cpu_ns": b[0] - a[0], "slices": b[1] - a[1], "switches": b[2] - a[2]}

    def stop(self):
        if self.term.unknown:
            UNKNOWN.setdefault(os.path.basename(self.argv[0]), set()).update(self.term.unknown)
        try:
            os.kill(self.pid, signal.SIGKILL)
        except OSError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        try:
            os.close(self.fd)
        except OSError:
            pass
