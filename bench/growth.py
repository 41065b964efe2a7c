"""The growth table of big settings files: for each size and shape (one huge
value, all 33 values huge, many lines after line 34), the screens' time to
the first frame and of a main-menu pass (each pass saves the file and reads
it again), and every command-line option's time, each with its peak
resident memory against the file's size; a program that reads the file once
is the floor of the options.
Usage: growth.py BINARY [MiB ...]   (default 1 10 64)"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import terminal_bench as tb  # noqa: E402
import workdir  # noqa: E402

MIB = workdir.MIB

SHAPES = {
    "one_value": workdir.shop_file,
    "all_values": workdir.all_huge_file,
    "lines_after": workdir.lines_after_file,
}

# Every command-line option, on the same file; --set and --reset change it,
# so each run starts from a fresh copy.
OPTIONS = {
    "--list": ["--list"],
    "--get": ["--get", "TaxRate"],
    "--get_huge": ["--get", "FooterLine6"],
    "--set": ["--set", "TaxRate=.07"],
    "--reset": ["--reset"],
    "--report": ["--report"],
    "--check": ["--check"],
}


def peak_program():
    """peak.c, built here: it runs a program and gives its time and peak memory."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        return None
    target = os.path.join(tempfile.mkdtemp(prefix="tavo-peak-"), "peak")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peak.c")
    return target if subprocess.run([cc, "-O2", "-o", target, source]).returncode == 0 else None


PEAK = None


def run_once(argv, cwd):
    """(ms, peak kB) of one run, its output thrown away."""
    global PEAK
    PEAK = PEAK or peak_program()
    got = subprocess.run([PEAK] + argv, cwd=cwd, capture_output=True, text=True).stdout.split()
    return int(got[0]) / 1000, int(got[1])


def options(binary, data, rounds=3):
    """{option: (ms median, peak kB)}, and the floor: cat reading the file once."""
    work = workdir.make(data)
    path = os.path.join(work, "TAVO.CNF")
    rows = {}
    try:
        argvs = {"floor": [shutil.which("cat") or "/bin/cat", path]}
        argvs.update({name: [binary] + args for name, args in OPTIONS.items()})
        for name, argv in argvs.items():
            seen = []
            for _ in range(rounds):
                with open(path, "wb") as f:
                    f.write(data)
                seen.append(run_once(argv, work))
            rows[name] = (statistics.median(s[0] for s in seen), max(s[1] for s in seen))
    finally:
        workdir.remove(work)
    return rows


def table(binary, sizes, out):
    base = tb.peak_without_file(binary)
    out(f"growth.no_file.peak_rss: {base} kB")
    for shape, make in SHAPES.items():
        files = {mib: make(mib * MIB) for mib in sizes}
        for row in tb.growth(binary, sizes, files):
            label = f"growth.{shape}.{row['mib']}MiB"
            note = " (the program did not load it)" if row["not_loaded"] else ""
            size = row["size"]
            out(f"{label}.first_frame: {tb.vs_floor(row['first_ms'], row['floor_ms'])}{note}")
            out(f"{label}.menu_pass: {tb.fmt_ms(row['pass_ms'])}")
            out(f"{label}.peak_rss: {row['peak_kb']} kB ({row['peak_kb'] * 1024 / size:.2f}x the file)")
        for mib, data in files.items():
            rows = options(binary, data)
            floor_ms, floor_kb = rows.pop("floor")
            label = f"growth.{shape}.{mib}MiB"
            out(f"{label}.floor: {floor_ms:.1f} ms, {floor_kb} kB (cat reading the file once)")
            for name, (ms, kb) in rows.items():
                out(f"{label}.{name.lstrip('-')}: {ms:.1f} ms ({ms / floor_ms:.2f}x the floor), {kb} kB"
                    f" ({kb * 1024 / len(data):.2f}x the file)")


def main():
    args = sys.argv[1:]
    binary = os.path.abspath(args[0] if args else "build/src/tavo-config")
    sizes = [int(a) for a in args[1:]] or [1, 10, 64]
    table(binary, sizes, print)


if __name__ == "__main__":
    main()
