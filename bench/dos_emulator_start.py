#!/usr/bin/env python3
"""The hand-over to a DOS TAVO.EXE through dosbox under an X server of its
own: the time from the key that leaves (Q) to the DOS program's first call
(it makes COPY.CNF before anything else; tests/fixtures/copy_cnf.asm),
beside the same program started by dosbox directly with the same words (the
emulator's own start-up, the floor), and the utility's own part: from the
key to the exec of dosbox. Medians of several runs; one line a
figure, "name: value unit", "n/a" where a figure could not be taken.

Usage: dos_emulator_start.py BINARY [--runs N]
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing left behind in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

from ptyrun import Session  # noqa: E402

LIMIT_S = 30


def x_server():
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-screen", "0", "800x600x24"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(r, 1)
        if not c:
            break
        number += c
    os.close(r)
    return p, ":" + number.decode().strip()


def wait_for(path, also=None):
    """Seconds on the monotonic clock when path appeared, or None."""
    end = time.monotonic() + LIMIT_S
    while time.monotonic() < end:
        if os.path.exists(path):
            return time.monotonic()
        if also is not None:
            also()
        else:
            time.sleep(0.0005)
    return None


def shop(base, n, program):
    d = os.path.join(base, "shop%d" % n)
    os.makedirs(d)
    shutil.copy(program, os.path.join(d, "TAVO.EXE"))
    return d


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return
    binary = os.path.abspath(args[0])
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 7
    for tool in ("dosbox", "nasm", "Xvfb"):
        if shutil.which(tool) is None:
            print("dos emulator start: n/a (%s is not installed)" % tool)
            return
    base = tempfile.mkdtemp(prefix="tavo-bench-dos-")
    xp = None
    try:
        program = os.path.join(base, "copy.exe")
        subprocess.run(["nasm", "-f", "bin", "-o", program,
                        os.path.join(here, "..", "tests", "fixtures", "copy_cnf.asm")], check=True)
        xp, display = x_server()
        home = os.path.join(base, "home")
        os.makedirs(home)
        env = {"DISPLAY": display, "SDL_AUDIODRIVER": "dummy", "HOME": home, "PATH": "/usr/bin:/bin"}
        alone, through, handed = [], [], []
        for n in range(runs):
            # The floor: dosbox itself, the same words, no utility before it.
            d = shop(base, 2 * n, program)
            with open(os.path.join(d, "TAVO.CNF"), "wb") as f:
                f.write(b"TAVO ORIGINAL 5.8\r\n")
            t0 = time.monotonic()
            p = subprocess.Popen(["dosbox", "-c", 'mount c "%s"' % d, "-c", "c:", "-c", "TAVO.EXE", "-c", "exit"],
                                 cwd=d, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            t1 = wait_for(os.path.join(d, "COPY.CNF"))
            p.wait(LIMIT_S)
            if t1 is not None:
                alone.append((t1 - t0) * 1000)
            # Through the utility: from Q at the main menu.
            d = shop(base, 2 * n + 1, program)
            s = Session([binary], d, env=env)
            s.first_frame(until=lambda term: "Enter '1st LETTER'" in term.text(17))

            def read():
                r, _, _ = select.select([s.fd], [], [], 0.0005)
                if r:
                    s._read()

            exe = "/proc/%d/exe" % s.pid
            program_file = os.readlink(exe)
            became = []

            def read_and_look():
                # The same process becomes dosbox: its file changes at the exec.
                read()
                if not became:
                    try:
                        if os.readlink(exe) != program_file:
                            became.append(time.monotonic())
                    except OSError:
                        pass

            t0 = s.send(b"Q")
            t1 = wait_for(os.path.join(d, "COPY.CNF"), read_and_look)
            end = time.monotonic() + LIMIT_S
            while not s.ended and time.monotonic() < end:
                read()
            s.stop()
            if t1 is not None:
                through.append((t1 - t0) * 1000)
            if became:
                handed.append((became[0] - t0) * 1000)
        if not alone or not through:
            print("dos emulator start: n/a (the DOS program did not run)")
            return
        a, t = statistics.median(alone), statistics.median(through)
        print("dos emulator start, dosbox alone to the DOS program's first call: %.0f ms" % a)
        print("dos emulator start, Q to the DOS program's first call: %.0f ms" % t)
        if handed:
            print("dos emulator start, Q to the exec of dosbox (save, restore, search): %.1f ms"
                  % statistics.median(handed))
    finally:
        if xp is not None:
            xp.terminate()
            xp.wait()
        shutil.rmtree(base, ignore_errors=True)


main()
