#!/usr/bin/env python3
"""The program behind a slow link: its terminal is a reader that takes the
pty's output at 960 bytes a second (9600 baud), while keys are typed ahead.

Usage: slow_link.py [BINARY] [RATE]  (default build/src/tavo-config, 960)
prints the slow-link figures, one a line, with the targets they are held to.

The reader stands for the terminal: it takes the bytes at the link's rate and
answers a status request (ESC [ 5 n) once it has taken it, as a terminal does.

For each scenario the same keys are first typed at full speed, one at a time
after the screen settles; that run gives the final screen and the bytes the
program itself sends for it (its last key's frame). The slow run must end on
the same screen.
"""
import os
import select
import sys
import time

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import workdir  # noqa: E402
from ptyrun import Session, now  # noqa: E402

RATE = 960  # bytes a second

DOWN = b"\x1b[B"
F1 = b"\x1bOP"

# The last byte after the last key, against the final screen's own bytes at
# the rate; and the bytes sent against the main menu plus the final screen.
TIME_TARGET = {"typed_ahead": 1.3, "flood": 1.5}
BYTES_TARGET = {"typed_ahead": 1.5}

SCENARIOS = {
    # Typed while the main menu is still arriving: the category screen, three
    # letters into its first field, two fields down, two more, back to the
    # main menu, and the category screen again.
    "typed_ahead": [b"C", b"a", b"b", b"c", DOWN, DOWN, b"x", b"y", F1, b"C"],
    # Fifteen times the category screen and back.
    "flood": [b"C", F1] * 15,
}


def full_speed(binary, keys, settings):
    """Keys one at a time at full speed: (main menu bytes, last frame bytes,
    bound of the last frame, final visible screen)."""
    work = workdir.make(settings)
    s = Session([binary], work)
    try:
        first = s.first_frame()
        last = None
        for k in keys:
            last = s.react(k)
        return first, last, s.term.visible()
    finally:
        s.stop()
        workdir.remove(work)


def throttled(binary, keys, settings, rate=RATE, after_bytes=100, gap_ms=20, quiet_s=2.0, limit_s=90, answers=True):
    """The slow run. Keys start once after_bytes have arrived, gap_ms apart;
    answers=False stands for a terminal that never answers status requests.
    Returns the figures and the final visible screen."""
    work = workdir.make(settings)
    s = Session([binary], work, answers=answers)
    try:
        budget = 0.0
        last_tick = now()
        pending = list(keys)
        next_key = None
        last_key = None
        last_byte = None
        end = now() + limit_s
        while now() < end and not s.ended:
            t = now()
            # The line delivers rate bytes a second and stores none up.
            budget = min(budget + (t - last_tick) * rate, 16.0)
            last_tick = t
            if pending and next_key is None and s.total >= after_bytes:
                next_key = t
            if pending and next_key is not None and t >= next_key:
                last_key = s.send(pending.pop(0))
                next_key = t + gap_ms / 1000
            got = False
            if budget >= 1:
                r, _, _ = select.select([s.fd], [], [], 0.002)
                if r:
                    data = s._read(int(budget))
                    if data:
                        budget -= len(data)
                        last_byte = s.last_read
                        got = True
            if not got:
                if not pending and last_byte is not None and t - last_byte > quiet_s:
                    break
                time.sleep(0.002)
        s.feed()
        return {
            "bytes": s.total,
            "last_byte_after_last_key_ms": (last_byte - last_key) * 1000 if last_byte and last_key else None,
            "last_byte_ms": (last_byte - s.started) * 1000 if last_byte else None,
        }, s.term.visible()
    finally:
        s.stop()
        workdir.remove(work)


def measure(binary, name, settings, out, rate=RATE):
    keys = SCENARIOS[name]
    first, last, want = full_speed(binary, keys, settings)
    slow, got = throttled(binary, keys, settings, rate=rate)
    final_ms = last["bytes"] * 1000 / rate
    both = first["bytes"] + last["bytes"]
    target = f", target {BYTES_TARGET[name]}" if name in BYTES_TARGET else ""
    out(f"slow_link.{name}.bytes_sent: {slow['bytes']} bytes ({slow['bytes'] / both:.2f}x the main menu"
        f" {first['bytes']} + the final screen {last['bytes']}{target})")
    out(f"slow_link.{name}.final_screen_bytes: {last['bytes']} bytes (bound {last['bound']}),"
        f" {final_ms:.0f} ms at {rate:.0f} B/s")
    t = slow["last_byte_after_last_key_ms"]
    if t is None:
        out(f"slow_link.{name}.last_byte_after_last_key: n/a")
    else:
        out(f"slow_link.{name}.last_byte_after_last_key: {t:.0f} ms ({t / final_ms:.2f}x the final screen's time,"
            f" target {TIME_TARGET[name]})")
    out(f"slow_link.{name}.last_byte_after_start: {slow['last_byte_ms']:.0f} ms")
    out(f"slow_link.{name}.final_screen_as_at_full_speed: {'yes' if got == want else 'NO'}")
    # The same behind a terminal that never answers a status request.
    mute, got = throttled(binary, keys, settings, rate=rate, answers=False)
    t = mute["last_byte_after_last_key_ms"]
    out(f"slow_link.{name}.no_answers.bytes_sent: {mute['bytes']} bytes ({mute['bytes'] / both:.2f}x)")
    out(f"slow_link.{name}.no_answers.last_byte_after_last_key: "
        + ("n/a" if t is None else f"{t:.0f} ms ({t / final_ms:.2f}x the final screen's time)"))
    out(f"slow_link.{name}.no_answers.final_screen_as_at_full_speed: {'yes' if got == want else 'NO'}")


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/src/tavo-config")
    rate = float(sys.argv[2]) if len(sys.argv) > 2 else RATE
    settings = workdir.shop_file()
    for name in SCENARIOS:
        measure(binary, name, settings, print, rate)


if __name__ == "__main__":
    main()
