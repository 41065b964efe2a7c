#!/usr/bin/env python3
"""The program behind a slow link: its terminal is a reader that takes the
pty's output at 960 bytes a second (9600 baud), while keys are typed ahead.

Usage: slow_link.py [BINARY] [RATE]  (default build/src/tavo-config, 960)
prints the slow-link figures, one a line, with the targets they are held to.

The reader stands for the terminal: it takes the bytes at the link's rate and
answers a status request (ESC [ 5 n) once it has taken it, as a terminal does.

For each scenario the same keys are first typed at full speed, one at a time
after the screen settles; that run gives the final screen and the bytes the
program itself sends for it (its last key's frame). The slow run, three times
(the medians are printed), must end on the same screen each time.
"""
import os
import select
import statistics
import sys
import time

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import workdir  # noqa: E402
from frame_bound import blank_snapshot, frame_bound, snapshot  # noqa: E402
from ptyrun import Session, now  # noqa: E402

RATE = 960  # bytes a second

DOWN = b"\x1b[B"
F1 = b"\x1bOP"

# The last byte after the last key, against the final screen's time at the
# rate, priced by the bound from a blank screen (with the repeat code where
# the terminal has it); and the bytes sent against the main menu plus the
# final screen, each at that bound.
TIME_TARGET = {"typed_ahead": 1.1, "flood": 1.2}
BYTES_TARGET = {"typed_ahead": 1.5}

# name: (keys, ms between keys)
SCENARIOS = {
    # Typed while the main menu is still arriving: the category screen, three
    # letters into its first field, two fields down, two more, back to the
    # main menu, and the category screen again.
    "typed_ahead": ([b"C", b"a", b"b", b"c", DOWN, DOWN, b"x", b"y", F1, b"C"], 20),
    # Fifteen and thirty times the category screen and back, keys 20 and 30 ms apart.
    "flood": ([b"C", F1] * 15, 20),
    "flood.15x30ms": ([b"C", F1] * 15, 30),
    "flood.30x20ms": ([b"C", F1] * 30, 20),
    "flood.30x30ms": ([b"C", F1] * 30, 30),
}

# Round trips of a far link without a bandwidth limit, in ms.
ROUND_TRIPS = (0, 300, 600)


def kind(name):
    return name.split(".")[0]


def full_speed(binary, keys, settings):
    """Keys one at a time at full speed: (main menu, last frame, final
    visible screen); the first two with the bytes the program sent and the
    bounds of their screens drawn on a blank one."""
    work = workdir.make(settings)
    s = Session([binary], work)
    try:
        first = s.first_frame()
        first.update(blank_bounds(s.term))
        last = None
        for k in keys:
            last = s.react(k, bound=False)
        last.update(blank_bounds(s.term))
        return first, last, s.term.visible()
    finally:
        s.stop()
        workdir.remove(work)


def blank_bounds(term):
    """The bounds of the screen term shows, drawn on a blank one."""
    after = snapshot(term)
    return {"blank_bound": frame_bound(blank_snapshot(), after),
            "blank_bound_rep": frame_bound(blank_snapshot(), after, rep=True)}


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
            s.send_owed()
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


def throttled_median(binary, keys, settings, runs=3, **kw):
    """The slow run several times: the median of each figure, and whether
    every run ended on the same screen (the screen of the last run)."""
    results = [throttled(binary, keys, settings, **kw) for _ in range(runs)]
    figures = {}
    for key in results[0][0]:
        values = [r[0][key] for r in results if r[0][key] is not None]
        figures[key] = statistics.median(values) if values else None
    screens = {repr(r[1]) for r in results}
    return figures, (results[-1][1] if len(screens) == 1 else None)


def measure(binary, name, settings, out, rate=RATE):
    keys, gap_ms = SCENARIOS[name]
    first, last, want = full_speed(binary, keys, settings)
    # The final screen's time: the fewest bytes that draw it on a blank screen,
    # with the repeat code where the terminal has it (the model has).
    final_bytes = last["blank_bound_rep"]
    final_ms = final_bytes * 1000 / rate
    both = first["blank_bound_rep"] + final_bytes
    target = f", target {BYTES_TARGET[kind(name)]}" if kind(name) in BYTES_TARGET else ""
    out(f"slow_link.{name}.final_screen: bound {last['blank_bound']} bytes from a blank screen,"
        f" {final_bytes} with rep: {final_ms:.0f} ms at {rate:.0f} B/s (the program sent {last['bytes']}"
        f" for it at full speed)")
    for answers in (True, False):
        label = f"slow_link.{name}" + ("" if answers else ".no_answers")
        slow, got = throttled_median(binary, keys, settings, rate=rate, gap_ms=gap_ms, answers=answers)
        out(f"{label}.bytes_sent: {slow['bytes']:.0f} bytes ({slow['bytes'] / both:.2f}x the main menu's"
            f" {first['blank_bound_rep']} and the final screen's {final_bytes} at their bounds{target if answers else ''})")
        t = slow["last_byte_after_last_key_ms"]
        goal = f", target {TIME_TARGET[kind(name)]}" if answers else ""
        out(f"{label}.last_byte_after_last_key: "
            + ("n/a" if t is None else f"{t:.0f} ms ({t / final_ms:.2f}x the final screen's time{goal})"))
        if slow["last_byte_ms"] is not None:
            out(f"{label}.last_byte_after_start: {slow['last_byte_ms']:.0f} ms")
        out(f"{label}.final_screen_as_at_full_speed: {'yes' if got == want else 'NO'}")


def categories_ready(term):
    return "RENAME ALL SALES CATEGORIES" in term.text(2)


def menu_ready(term):
    return "Enter '1st LETTER'" in term.text(17)


def latency(binary, settings, out, round_trips=ROUND_TRIPS, rounds=3):
    """A far link without a bandwidth limit: answers come a round trip late.
    The time from the key to the screen's change, main menu to the category
    screen and back, in round trips."""
    for rtt in round_trips:
        times = []
        for _ in range(rounds):
            work = workdir.make(settings)
            s = Session([binary], work, delay_ms=rtt)
            try:
                s.first_frame(until=menu_ready)
                s.read_quiet(rtt * 3 + 200, rtt * 2 + 150)
                there = s.react(b"C", quiet_ms=rtt * 2 + 150, bound=False, until=categories_ready)["ms"]
                s.read_quiet(rtt * 3 + 200, rtt * 2 + 150)
                back = s.react(F1, quiet_ms=rtt * 2 + 150, bound=False, until=menu_ready)["ms"]
                times += [t for t in (there, back) if t is not None]
            finally:
                s.stop()
                workdir.remove(work)
        ms = statistics.median(times) if times else None
        ratio = f" ({ms / rtt:.2f} round trips, target 1.5)" if ms is not None and rtt else ""
        out(f"latency.rtt_{rtt}ms.screen_change: " + ("n/a" if ms is None else f"{ms:.0f} ms{ratio}"))


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/src/tavo-config")
    rate = float(sys.argv[2]) if len(sys.argv) > 2 else RATE
    settings = workdir.shop_file()
    for name in SCENARIOS:
        measure(binary, name, settings, print, rate)
    latency(binary, settings, print)


if __name__ == "__main__":
    main()
