#!/usr/bin/env python3
"""Terminal figures of tavo-config in a pseudo-terminal at 80x25
(xterm-256color, UTF-8), beside dialog and whiptail where they are installed.

Prints one line a figure, "name: value unit"; "n/a" where a figure could not
be taken. Times are medians of several runs; idle CPU is the scheduler's own
nanoseconds, wake-ups the times the process was put on a CPU. Beside the
bytes of a frame change stands the bound of frame_bound.py: the fewest bytes
any writer could send for that change.

Usage: terminal_bench.py BINARY [--quick]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import slow_link  # noqa: E402
import workdir  # noqa: E402
from ptyrun import UNKNOWN, Session  # noqa: E402

F1 = b"\x1bOP"
ESC = b"\x1b"
BACKSPACE = b"\x7f"
TYPED = [bytes([c]) for c in b"abcdefghijklmnopqrst"]
IDLE_S = 3
MIB = workdir.MIB


def menu_ready(term):
    """The main menu's prompt, drawn after the settings are loaded, or the
    notice that they could not be."""
    return "Enter '1st LETTER'" in term.text(17) or "CANNOT BE READ" in term.screen_text()


def categories_ready(term):
    return "RENAME ALL SALES CATEGORIES" in term.text(2)


def out(line):
    print(line, flush=True)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt_ms(v):
    return "n/a" if v is None else f"{v:.1f} ms"


# -- this program -----------------------------------------------------------
def tavo_passes(binary, settings, passes=5):
    """Main-menu passes, each the category screen and back with F1 (which
    saves, reloads and draws the menu): ms from F1 to the menu on screen."""
    work = workdir.make(settings)
    s = Session([binary], work)
    try:
        s.first_frame(until=menu_ready)
        times, there = [], []
        for _ in range(passes):
            there.append(s.react(b"C", bound=False, until=categories_ready)["ms"])
            times.append(s.react(F1, bound=False, until=menu_ready)["ms"])
        return {"pass_ms": median(times), "action_ms": median(there), "peak_kb": s.peak_kb(),
                "screen": s.term.screen_text()}
    finally:
        s.stop()
        workdir.remove(work)


def floor_program():
    """The floor of the start-up figures: floor.c, a program that prints one
    line, built here; /bin/echo where no C compiler is."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc:
        target = os.path.join(tempfile.mkdtemp(prefix="tavo-floor-"), "floor")
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor.c")
        if subprocess.run([cc, "-O2", "-o", target, source]).returncode == 0:
            return [target], "a C program printing one line in the same harness"
    return ["/bin/echo", "ready"], "/bin/echo printing a line in the same harness"


def first_frames(programs, rounds=15):
    """First frames of several programs, taken in turn so that the machine's
    load falls on all alike: {name: ms (median), bytes, bound, peak kB}.
    programs: {name: (argv, settings or None, until or None[, answers])}."""
    seen = {name: [] for name in programs}
    for _ in range(rounds):
        for name, (argv, settings, until, *rest) in programs.items():
            work = workdir.make(settings)
            s = Session(argv, work, answers=rest[0] if rest else True)
            try:
                f = s.first_frame(until=until)
                f["screen"] = s.term.screen_text()
                if not s.ended:
                    f["peak_kb"] = s.peak_kb()
                seen[name].append(f)
            finally:
                s.stop()
                workdir.remove(work)
    return {
        name: {
            "ms": median(f["ms"] for f in fs),
            "bytes": fs[-1]["bytes"],
            "bound": fs[-1]["bound"],
            "bound_rep": fs[-1]["bound_rep"],
            "peak_kb": max((f.get("peak_kb", 0) for f in fs), default=0),
            "screen": fs[-1]["screen"],
        }
        for name, fs in seen.items()
    }


def vs_floor(ms, floor_ms):
    return f"{fmt_ms(ms)} ({ms / floor_ms:.2f}x the floor)" if ms and floor_ms else fmt_ms(ms)


def growth(binary, mibs, files=None):
    """For settings files of mibs MiB (one huge line, or files: {mib: bytes}):
    first frame (taken in turn with the floor), main-menu pass and peak
    memory, a dict a size."""
    sizes = files or {mib: workdir.shop_file(mib * MIB) for mib in mibs}
    starters = {mib: ([binary], data, menu_ready) for mib, data in sizes.items()}
    starters["floor"] = (floor_program()[0], None, None)
    firsts = first_frames(starters, rounds=3)
    rows = []
    for mib, data in sizes.items():
        st = firsts[mib]
        ps = tavo_passes(binary, data)
        rows.append({
            "mib": mib,
            "size": len(data),
            "first_ms": st["ms"],
            "floor_ms": firsts["floor"]["ms"],
            "pass_ms": ps["pass_ms"],
            "peak_kb": max(st["peak_kb"], ps["peak_kb"]),
            "not_loaded": "CANNOT BE READ" in st["screen"] or "CANNOT BE READ" in ps["screen"],
        })
    return rows


def peak_without_file(binary):
    work = workdir.make()
    s = Session([binary], work)
    try:
        s.first_frame(until=menu_ready)
        return s.peak_kb()
    finally:
        s.stop()
        workdir.remove(work)


def idle_without_answers(binary, settings):
    """Idle at the main menu behind a terminal that never answers a status
    request: a writer waiting for an answer must not keep waking up."""
    work = workdir.make(settings)
    s = Session([binary], work, answers=False)
    try:
        s.first_frame(until=menu_ready)
        s.read_quiet(1000, 500)
        return s.idle(IDLE_S)
    finally:
        s.stop()
        workdir.remove(work)


def tavo_work(binary, settings):
    """The work compared with the peers, and this program's own extras."""
    fig = {}
    work = workdir.make(settings)
    s = Session([binary], work)
    try:
        s.first_frame(until=menu_ready)
        idle = s.idle(IDLE_S)
        fig["idle_menu"] = idle
        esc = s.react(ESC)
        fig["esc_menu"] = esc
        # The header lines (printing set-up, H): field 1 holds the shop's
        # name, the cursor after it.
        s.react(b"P", bound=False)
        s.react(b"H", bound=False, until=lambda t: "Line #1" in t.screen_text())
        if "Line #1" not in s.term.screen_text():
            return None
        typed = [s.react(k, quiet_ms=80) for k in TYPED]
        for _ in range(5):
            s.react(s.term.arrow("D"), quiet_ms=80, bound=False)
        fig["typed"] = typed
        fig["backspace"] = s.react(BACKSPACE)
        fig["move"] = [s.react(s.term.arrow("B")) for _ in range(5)]
        fig["idle_field"] = s.idle(IDLE_S)
        s.react(F1, bound=False)
        s.react(F1, bound=False)
        # The category names: Esc in a field moves the cursor to the next.
        s.react(b"C", bound=False, until=categories_ready)
        fig["esc_field"] = [s.react(ESC) for _ in range(10)]
        fig["peak_kb"] = s.peak_kb()
        return fig
    finally:
        s.stop()
        workdir.remove(work)


def esc_with_keyboard_protocol(binary, settings):
    """Esc in the category names behind a terminal that has the kitty
    keyboard protocol, Esc sent as its own sequence: ms to the cursor in the
    next field, a list of reactions; None where the program did not take up
    the protocol."""
    work = workdir.make(settings)
    s = Session([binary], work, kitty=True)
    try:
        s.first_frame(until=menu_ready)
        s.react(b"C", bound=False, until=categories_ready)
        if b"\x1b[>1u" not in b"".join(e[1] for e in s.log):
            return None
        return [s.react(b"\x1b[27u") for _ in range(10)]
    finally:
        s.stop()
        workdir.remove(work)


# -- the peers --------------------------------------------------------------
def peer_work(program):
    """dialog or whiptail on the same work: an input box holding the same
    header line (typing, Backspace, idle, Esc), and for dialog a form of the
    six header lines (moving between fields)."""
    path = shutil.which(program)
    if not path:
        return None
    fig = {}
    work = workdir.make()
    try:
        s = Session([path, "--inputbox", "Line #1:", "8", "60", workdir.HEADER_LINES[0]], work)
        try:
            s.first_frame()
            fig["typed"] = [s.react(k, quiet_ms=80) for k in TYPED]
            for _ in range(5):
                s.react(s.term.arrow("D"), quiet_ms=80, bound=False)
            fig["backspace"] = s.react(BACKSPACE)
            fig["idle_field"] = s.idle(IDLE_S)
            fig["peak_kb"] = s.peak_kb()
            esc = [s.react(ESC, first_ms=3000)]
        finally:
            s.stop()
        for _ in range(2):
            s = Session([path, "--inputbox", "Line #1:", "8", "60", workdir.HEADER_LINES[0]], work)
            try:
                s.first_frame()
                esc.append(s.react(ESC, first_ms=3000))
            finally:
                s.stop()
        fig["esc_field"] = esc
        if program == "dialog":
            form = [path, "--form", "HEADER LINES", "14", "72", "6"]
            for k, line in enumerate(workdir.HEADER_LINES, 1):
                form += ["Line #%d:" % k, str(k), "1", line, str(k), "10", "50", "0"]
            s = Session(form, work)
            try:
                s.first_frame()
                fig["move"] = [s.react(s.term.arrow("B")) for _ in range(5)]
                fig["peak_kb"] = max(fig["peak_kb"], s.peak_kb())
            finally:
                s.stop()
        return fig
    finally:
        workdir.remove(work)


# -- printing ---------------------------------------------------------------
def mean_of(reactions, key):
    values = [r[key] for r in reactions if r.get(key) is not None]
    return statistics.mean(values) if values else None


def compare(name, unit, values, bounds=None, digits=1, why=None, any_bounds=None, rep_bounds=None):
    """values: {program: value or None}; one line each with the ratio to the
    best of them (lower is better). bounds: from the pen the program left;
    any_bounds: for any writer, which could have left the colours right.
    why: {program: reason it is n/a}."""
    present = {p: v for p, v in values.items() if v is not None}
    best = min(present.values()) if present else None
    for program, v in values.items():
        if v is None:
            reason = (why or {}).get(program)
            out(f"compare.{name}.{program}: n/a" + (f" ({reason})" if reason else ""))
            continue
        text = f"compare.{name}.{program}: {v:.{digits}f} {unit}"
        if bounds and bounds.get(program) is not None:
            text += f" (bound {bounds[program]:.{digits}f}"
            if any_bounds and any_bounds.get(program) is not None:
                text += f", any writer {any_bounds[program]:.{digits}f}"
            if rep_bounds and rep_bounds.get(program) is not None:
                text += f", with rep {rep_bounds[program]:.{digits}f}"
            text += ")"
            if v < min(bounds[program], (rep_bounds or {}).get(program) or bounds[program]):
                text += " [below the bound: a means the bound leaves out]"
        if best:
            text += f", {v / best:.2f}x best"
        elif v == 0:
            text += ", best"
        else:
            text += ", best is 0"
        out(text)


# The main menu's screens, each opened with its letter and left with F1.
SCREEN_LETTERS = (b"C", b"L", b"N", b"P")
SCREENS_TARGET = 1.15


def rep_screens(binary, settings, rounds=3):
    """{letter: (bytes, rep bound)} of each screen drawn over the main menu,
    and of the menu drawn again over it, on a terminal that repeats glyphs
    (the model does, and answers the probe); medians of rounds starts."""
    seen = {}
    for _ in range(rounds):
        work = workdir.make(settings)
        s = Session([binary], work)
        try:
            s.first_frame(until=menu_ready)
            for letter in SCREEN_LETTERS:
                there = s.react(letter)
                back = s.react(F1, until=menu_ready)
                name = letter.decode()
                seen.setdefault(name, []).append((there["bytes"], there["bound_rep"]))
                seen.setdefault(name + ".back", []).append((back["bytes"], back["bound_rep"]))
        finally:
            s.stop()
            workdir.remove(work)
    return {k: (median(b for b, _ in v), median(r for _, r in v)) for k, v in seen.items()}


def screens_table(binaries, settings):
    """One line a screen: the bytes of each binary (before and after a
    change) against the rep-aware bound from the screen before it."""
    labels = ["before", "after"] if len(binaries) == 2 else ["tavo-config"]
    tables = [(label, rep_screens(b, settings)) for label, b in zip(labels, binaries)]
    for name in tables[-1][1]:
        cells = []
        for label, table in tables:
            sent, bound = table.get(name, (0, 0))
            if bound <= 0:
                # That program did not draw the screen (it did not start, say).
                cells.append(f"{label} n/a")
                continue
            cells.append(f"{label} {sent:.0f} bytes ({sent / bound:.2f}x the rep bound {bound:.0f})")
        out(f"screens.rep.{name}: " + "; ".join(cells) + f", target {SCREENS_TARGET}x")
    # The probe is asked at each start: the same terminal device and TERM
    # may front another terminal after a re-attach (screen, tmux, ssh from
    # elsewhere), so no answer of an earlier start is taken for this one's.
    out("start.rep_probe.second_start: nothing reused (the same tty and TERM may front another terminal after a"
        " re-attach; the probe is asked again, and a first frame the answer misses goes without rep)")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quick = "--quick" in sys.argv
    binary = os.path.abspath(args[0] if args else "build/src/tavo-config")
    # --before=PATH: the program before a change, beside it where a table
    # takes two.
    before = [os.path.abspath(a.split("=", 1)[1]) for a in sys.argv[1:] if a.startswith("--before=")]
    shop = workdir.shop_file()

    peers = [p for p in ("dialog", "whiptail") if shutil.which(p)]
    floor_argv, floor_what = floor_program()
    floor = (floor_argv, None, None)

    # First frames, taken in turn with the peers' and a floor: a program that
    # only prints a line in the same pty. Behind a terminal that never
    # answers as well as one that does.
    starters = {"no_file": ([binary], None, menu_ready), "shop_file": ([binary], shop, menu_ready), "floor": floor,
                "no_answers": ([binary], shop, menu_ready, False)}
    for program in peers:
        argv = [shutil.which(program), "--inputbox", "Line #1:", "8", "60", workdir.HEADER_LINES[0]]
        starters[program] = (argv, None, None)
    firsts = first_frames(starters)
    floor_ms = firsts["floor"]["ms"]

    out(f"start.floor: {fmt_ms(floor_ms)} ({floor_what})")
    st = firsts["no_answers"]
    out(f"start.no_answers.first_frame: {vs_floor(st['ms'], floor_ms)} (a terminal that never answers, target 1.5x)")
    for program in peers:
        out(f"start.{program}.first_frame: {vs_floor(firsts[program]['ms'], floor_ms)}")

    # Start-up and passes, without a settings file and with the shop's.
    base_kb = None
    for label, settings in (("no_file", None), ("shop_file", shop)):
        st = firsts[label]
        out(f"start.{label}.first_frame: {vs_floor(st['ms'], floor_ms)}")
        out(f"start.{label}.first_frame_bytes: {st['bytes']} bytes (bound {st['bound']}, {st['bound_rep']} with rep)")
        ps = tavo_passes(binary, settings)
        out(f"start.{label}.menu_pass: {fmt_ms(ps['pass_ms'])} (F1 from the category screen to the menu drawn)")
        out(f"start.{label}.category_screen: {fmt_ms(ps['action_ms'])}")
        out(f"start.{label}.peak_rss: {max(st['peak_kb'], ps['peak_kb'])} kB")
        base_kb = base_kb or max(st["peak_kb"], ps["peak_kb"])

    # Growth: one huge value, all 33 values huge, many lines after line 34,
    # for the screens and every command-line option.
    import growth as growth_table  # noqa: E402 (it imports this module)
    growth_table.table(binary, (1, 10, 64), out)

    # This program's own work, then the peers on the same work.
    work = {"tavo-config": tavo_work(binary, shop)}
    for program in ("dialog", "whiptail"):
        if program in peers:
            work[program] = peer_work(program)
        else:
            out(f"compare.{program}: n/a (not installed)")
    tavo = work["tavo-config"]
    if tavo is None:
        out("tavo-config: n/a (the header lines screen did not open)")
        return
    tavo["first"] = firsts["shop_file"]
    for program in peers:
        work[program]["first"] = firsts[program]

    idle_menu = tavo["idle_menu"]
    out(f"idle.main_menu.cpu: {idle_menu['cpu_ns']} ns over {IDLE_S} s")
    out(f"idle.main_menu.wakeups: {idle_menu['slices']} ({idle_menu['switches']} context switches) over {IDLE_S} s")
    idle_field = tavo["idle_field"]
    out(f"idle.entry_field.cpu: {idle_field['cpu_ns']} ns over {IDLE_S} s")
    out(f"idle.entry_field.wakeups: {idle_field['slices']} ({idle_field['switches']} context switches) over {IDLE_S} s")
    mute = idle_without_answers(binary, shop)
    out(f"idle.main_menu.no_answers.cpu: {mute['cpu_ns']} ns over {IDLE_S} s (a terminal that never answers)")
    out(f"idle.main_menu.no_answers.wakeups: {mute['slices']} ({mute['switches']} context switches) over {IDLE_S} s")
    esc_menu = tavo["esc_menu"]
    if esc_menu["ms"] is None:
        out(f"esc.main_menu: nothing visible changes ({esc_menu['bytes']} bytes; the menu is saved and drawn the same)")
    else:
        out(f"esc.main_menu: {esc_menu['ms']:.1f} ms to the screen's change ({esc_menu['bytes']} bytes)")
    esc_field = tavo["esc_field"]
    out(f"esc.entry_field: {fmt_ms(median(r['ms'] for r in esc_field))} to the cursor in the next field")
    esc_kitty = esc_with_keyboard_protocol(binary, shop)
    if esc_kitty is None:
        out("esc.entry_field.keyboard_protocol: n/a (the protocol was not taken up)")
    else:
        out(f"esc.entry_field.keyboard_protocol: {fmt_ms(median(r['ms'] for r in esc_kitty))} to the cursor in the"
            " next field (a terminal with the kitty keyboard protocol: Esc needs no wait)")

    programs = list(work)

    def pick(fn):
        return {p: (fn(work[p]) if work[p] is not None else None) for p in programs}

    def get(key, inner):
        return pick(lambda f: (f[key][inner] if key in f and f[key] is not None else None))

    out("# compare: tavo-config's main menu (first frame) and header lines screen, with the shop's settings;"
        " dialog's and whiptail's input box holding the same header line, dialog's form of the six for field"
        " moves (whiptail has no form). Esc moves to the next field in tavo-config and leaves the box in the"
        " others. Idle: in the entry field.")
    compare("first_frame", "ms", get("first", "ms"))
    compare("first_frame_bytes", "bytes", get("first", "bytes"), get("first", "bound"), 0)
    compare("first_frame_bytes_rep", "bytes", get("first", "bytes"), get("first", "bound_rep"), 0)
    compare("typed_char_bytes", "bytes", pick(lambda f: mean_of(f["typed"], "bytes")),
            pick(lambda f: mean_of(f["typed"], "bound")), any_bounds=pick(lambda f: mean_of(f["typed"], "bound_any")),
            rep_bounds=pick(lambda f: mean_of(f["typed"], "bound_rep")))
    compare("backspace_mid_field_bytes", "bytes", get("backspace", "bytes"), get("backspace", "bound"), 0,
            any_bounds=get("backspace", "bound_any"), rep_bounds=get("backspace", "bound_rep"))
    compare("field_move_bytes", "bytes", pick(lambda f: mean_of(f["move"], "bytes") if "move" in f else None),
            pick(lambda f: mean_of(f["move"], "bound") if "move" in f else None), why={"whiptail": "it has no form"},
            any_bounds=pick(lambda f: mean_of(f["move"], "bound_any") if "move" in f else None),
            rep_bounds=pick(lambda f: mean_of(f["move"], "bound_rep") if "move" in f else None))
    compare("esc_to_visible", "ms", pick(lambda f: median(r["ms"] for r in f["esc_field"])))
    compare("idle_cpu", "ns", get("idle_field", "cpu_ns"), digits=0)
    compare("idle_wakeups", "wakeups", get("idle_field", "slices"), digits=0)
    compare("peak_rss", "kB", pick(lambda f: f["peak_kb"] if "peak_kb" in f else f["first"]["peak_kb"]), digits=0)

    out("# screens on a terminal that repeats glyphs: bytes against the fewest any writer would send there"
        " with the repeat code" + (" (before; after)" if before else ""))
    screens_table(before + [binary], shop)

    if not quick:
        for name in slow_link.SCENARIOS:
            slow_link.measure(binary, name, shop, out)
        slow_link.latency(binary, shop, out)
    for program, seqs in sorted(UNKNOWN.items()):
        out(f"model.not_understood.{program}: {len(seqs)} kinds: {' | '.join(sorted(repr(q) for q in seqs)[:8])}")


if __name__ == "__main__":
    main()
