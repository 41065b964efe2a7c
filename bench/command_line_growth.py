#!/usr/bin/env python3
"""Time and peak memory of every command-line option on big settings files,
beside a floor: a C program that reads the file once into memory.

    bench/command_line_growth.py [path/to/tavo-config ...]

Files: one value of nearly 64 MiB (the largest file the program reads), and
a small file followed by 64 MiB of lines after line 34. Each figure is the
median of several runs of /usr/bin/time -v, in a directory on tmpfs where
there is one, output to /dev/null. With several programs (before and after a
change), each gets a column.

Then three tables: the output of a 64 MiB value into /dev/null, a pipe
(`| cat`) and a file, beside the one-read floor and a floor that also writes
what it read into the same place at once; every option's peak memory at 1, 2,
4, 16 and 64 MiB (one long value, and all 33 values long), above the same
option's peak on a small file and against the file's size; and --set of one
small setting and --load over an existing file beside one read and one
write of the file. Reports only."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
MIB = 1 << 20
TAG = b"TAVO ORIGINAL 5.8"
DEFAULTS = [
    b"Sale Cat #1", b"Sale Cat #2", b"Sale Cat #3", b"Sale Cat #4", b"Sale Cat #5", b"Sale Cat #6",
    b"Sale Cat #7", b"Sale Cat #8", b"Sale Cat #9", b"Sale Cat 10", b"LABOR CHRGS", b"0", b"TRUE", b"-",
    b"|", b"|", b"1", b".05", b"TRUE", b"0", b"1", b"YOUR COMPANY'S NAME & ADDRESS GOES HERE",
    b"To Insert Your Own Data In", b"These Six Lines Of Text,", b"Hit RECONFIGURE From The Main Menu.",
    b"Then Hit 'P' (for PRINTED OUTPUT) On", b"The Configure Program's Main Menu.", b"TERMS: NET CASH - 30 DAYS",
    b"To Insert Your Own Data In", b"These Six Lines Of Text,", b"Hit RECONFIGURE From The Main Menu.",
    b"Then Hit 'P' (for PRINTED OUTPUT) On", b"The Configure Program's Main Menu.",
]

FLOOR_C = r"""
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
/* Reads the file once into memory; with a second name, also writes it
   there whole and flushes it, as a save must; with "-", writes it whole to
   standard output in one write, and with "-w" widens a pipe there to 1 MiB
   first, as the program does. */
int main(int argc, char **argv) {
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    char *buf = malloc(st.st_size + 1);
    size_t done = 0;
    ssize_t n;
    while ((n = read(fd, buf + done, st.st_size + 1 - done)) > 0) done += n;
    volatile char sink = done ? buf[done - 1] : 0;
    (void)sink;
    if (argc > 2 && argv[2][0] == '-') {
        size_t put = 0;
#ifdef F_SETPIPE_SZ
        if (argv[2][1] == 'w') fcntl(1, F_SETPIPE_SZ, 1 << 20);
#endif
        while (put < done && (n = write(1, buf + put, done - put)) > 0) put += n;
        return put == done ? 0 : 1;
    }
    if (argc > 2) {
        int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        size_t put = 0;
        while (out >= 0 && put < done && (n = write(out, buf + put, done - put)) > 0) put += n;
        if (out < 0 || fsync(out) != 0 || close(out) != 0) return 1;
    }
    return 0;
}
"""


def settings_file(slots):
    return b"".join(line + b"\r\n" for line in [TAG] + slots)


def measure(argv, cwd, stdin_path=None, before=None, sink="null", runs=RUNS):
    """Median wall seconds, median peak RSS in KiB (from /usr/bin/time -v,
    whose own clock counts only hundredths) and the exit status of runs runs.
    The output goes to /dev/null, into a pipe that cat empties, or into a
    file on the same file system as the settings."""
    times, rss = [], []
    status = 0
    if sink == "pipe":
        argv = ["sh", "-c", '"$@" | cat >/dev/null', "sh"] + argv
    for _ in range(runs):
        if before:
            before()
        target = os.path.join(cwd, "output") if sink == "file" else os.devnull
        with open(stdin_path or os.devnull, "rb") as stdin, open(target, "wb") as out:
            start = time.perf_counter()
            proc = subprocess.run(["/usr/bin/time", "-v"] + argv, cwd=cwd, stdin=stdin, stdout=out,
                                  stderr=subprocess.PIPE, text=True, errors="replace")
            wall = time.perf_counter() - start
        status = proc.returncode
        peak = None
        for line in proc.stderr.splitlines():
            line = line.strip()
            if line.startswith("Maximum resident set size"):
                peak = int(line.rsplit(" ", 1)[1])
        if peak is None:
            return None
        times.append(wall)
        rss.append(peak)
    return statistics.median(times), statistics.median(rss), status


def shaped(shape, mib):
    """A settings file of mib MiB: one long value, or all 33 values long."""
    total = int(mib * MIB)
    slots = list(DEFAULTS)
    if shape == "one value":
        slots[21] = b"x" * (total - 4096)
    else:
        slots = [b"y" * (total // 33 - 24)] * 33
    return settings_file(slots)


def sinks_table(programs, floor, work, data):
    """--list, --report and --get of the 64 MiB value into each place."""
    shop = os.path.join(work, "sinks")
    os.mkdir(shop)
    cnf = os.path.join(shop, "TAVO.CNF")
    with open(cnf, "wb") as f:
        f.write(data)
    print("# output of a 64 MiB value: median ms; the floors read the file once, and read it and write it"
          " at once into the same place (target 1.3x one read into a pipe)")
    for sink, shown in (("null", "/dev/null"), ("pipe", "a pipe (| cat)"), ("file", "a file")):
        read_ms = measure([floor, cnf], shop, sink=sink)[0] * 1000
        both_ms = measure([floor, cnf, "-"], shop, sink=sink)[0] * 1000
        wide_ms = measure([floor, cnf, "-w"], shop, sink=sink)[0] * 1000
        print("into %s: floor one read %.1f ms; one read and one write %.1f ms, %.1f ms into a pipe widened"
              " to 1 MiB" % (shown, read_ms, both_ms, wide_ms))
        for option in (["--list"], ["--report"], ["--get", "HeaderLine1"]):
            cells = []
            for program in programs:
                got = measure([program] + option, shop, sink=sink)
                ms = got[0] * 1000
                cells.append("%6.1f ms %5.2fx one read %5.2fx read and write %5.2fx widened" %
                             (ms, ms / read_ms, ms / both_ms, ms / wide_ms))
            print("  %-36s %s" % (" ".join(option), "   |   ".join(cells)))


MEMORY_OPTIONS = [
    ["--list"], ["--list", "--json"], ["--get", "HeaderLine1"], ["--report"], ["--check"], ["--set", "TaxRate=.06"],
    ["--reset"], ["--load", "-"], ["--load", "-", "(over the file)"],
]


def run_option(program, option, shop, cnf, data, listing, runs):
    """One option on a fresh copy of data; --load reads listing, into no file
    unless it is to go over the file."""
    over = option[-1] == "(over the file)"
    argv = [program] + [a for a in option if a != "(over the file)"]

    def fresh():
        if option[0] == "--load" and not over:
            if os.path.exists(cnf):
                os.remove(cnf)
        else:
            with open(cnf, "wb") as f:
                f.write(data)
    return measure(argv, shop, listing if option[0] == "--load" else None, fresh, runs=runs)


def memory_table(programs, work):
    """Each option's peak above its own peak on a small file, against the
    file's size, at each size and shape."""
    sizes = [1, 2, 4, 16, 64]
    print("# peak memory above the same option's peak on a small file, against the file's size"
          " (target 1.2x); one run each")
    shop = os.path.join(work, "memory")
    os.mkdir(shop)
    cnf = os.path.join(shop, "TAVO.CNF")
    listing = os.path.join(work, "memory.list")
    small = settings_file(DEFAULTS)
    for shape in ("one value", "all 33 long"):
        files = [(mib, shaped(shape, mib)) for mib in sizes]
        print("%s: %s" % (shape, "  ".join("%5d MiB" % mib for mib in sizes)))
        for option in MEMORY_OPTIONS:
            cells = []
            for program in programs:
                with open(cnf, "wb") as f:
                    f.write(small)
                with open(listing, "wb") as f:
                    subprocess.run([program, "--list"], cwd=shop, stdout=f)
                base = run_option(program, option, shop, cnf, small, listing, 3)
                row = []
                for mib, data in files:
                    with open(cnf, "wb") as f:
                        f.write(data)
                    with open(listing, "wb") as f:
                        subprocess.run([program, "--list"], cwd=shop, stdout=f)
                    got = run_option(program, option, shop, cnf, data, listing, 1)
                    row.append("%5.2fx" % ((got[1] - base[1]) / 1024 / (len(data) / MIB)) if got and base else "  n/a")
                cells.append("  ".join("%9s" % c for c in row))
            print("  %-36s %s" % (" ".join(option), "   |   ".join(cells)))


def save_table(programs, floor, work):
    """--set of a small setting and --load over an existing file, beside
    one read and one write (with its flush) of the same file."""
    print("# --set of a small setting and --load over the file, beside one read and one write of the file"
          " (target 1.3x)")
    shop = os.path.join(work, "saves")
    os.mkdir(shop)
    cnf = os.path.join(shop, "TAVO.CNF")
    listing = os.path.join(work, "saves.list")
    copy = os.path.join(work, "saves.copy")
    for shape in ("one value", "all 33 long"):
        for mib in (16, 64):
            data = shaped(shape, mib)
            with open(cnf, "wb") as f:
                f.write(data)
            floor_ms = measure([floor, cnf, copy], shop)[0] * 1000
            with open(listing, "wb") as f:
                subprocess.run([programs[-1], "--list"], cwd=shop, stdout=f)
            print("%s, %d MiB: floor one read and one write %.1f ms" % (shape, mib, floor_ms))
            for option in (["--set", "TaxRate=.06"], ["--load", "-", "(over the file)"]):
                cells = []
                for program in programs:
                    got = run_option(program, option, shop, cnf, data, listing, RUNS)
                    cells.append("%6.1f ms %5.2fx" % (got[0] * 1000, got[0] * 1000 / floor_ms))
                print("  %-36s %s" % (" ".join(option), "   |   ".join(cells)))


def main():
    programs = [os.path.abspath(p) for p in sys.argv[1:]] or [
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "src", "tavo-config")]
    if not os.path.exists("/usr/bin/time") or not shutil.which("cc"):
        print("command-line growth: n/a (needs /usr/bin/time and cc)")
        return
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = tempfile.mkdtemp(prefix="tavo-cli-growth-", dir=base)
    try:
        floor = os.path.join(work, "floor")
        with open(floor + ".c", "w") as f:
            f.write(FLOOR_C)
        subprocess.run(["cc", "-O2", "-o", floor, floor + ".c"], check=True)

        value = b"x" * (64 * MIB - 4096)
        big = list(DEFAULTS)
        big[21] = value  # HeaderLine1
        tail_lines = b"".join(b"%059d\r\n" % i for i in range((64 * MIB - 4096) // 61))
        files = {
            "small": settings_file(DEFAULTS),
            "64MiB-value": settings_file(big),
            "64MiB-after-line-34": settings_file(DEFAULTS) + tail_lines,
        }
        options = [
            ["--list"], ["--list", "--json"], ["--get", "HeaderLine1"], ["--get", "HeaderLine1", "--json"],
            ["--get", "TaxRate,HeaderLine1,StartLine"], ["--report"], ["--check"], ["--check", "--json"],
            ["--set", "TaxRate=.06"], ["--load", "-"],
        ]
        print("# command line on big files: median of %d runs, wall ms and peak RSS MiB" % RUNS)
        print("# columns: " + "  ".join(os.path.relpath(p) for p in programs))
        for name, data in files.items():
            shop = os.path.join(work, name)
            os.mkdir(shop)
            cnf = os.path.join(shop, "TAVO.CNF")
            with open(cnf, "wb") as f:
                f.write(data)
            size = len(data) / MIB
            result = measure([floor, cnf], shop)
            floor_ms, floor_kib = result[0] * 1000, result[1]
            copy = os.path.join(work, "copy")
            written = measure([floor, cnf, copy], shop)
            print("%s: file %.2f MiB; floor: one read %.1f ms, %.1f MiB; one read and one write %.1f ms" %
                  (name, size, floor_ms, floor_kib / 1024, written[0] * 1000))
            # --load reads the listing of the same file, into a directory
            # of its own that starts without TAVO.CNF.
            listing = os.path.join(work, name + ".list")
            with open(listing, "wb") as f:
                subprocess.run([programs[-1], "--list"], cwd=shop, stdout=f)
            for option in options:
                cells = []
                for program in programs:
                    if option[0] == "--load":
                        target = os.path.join(work, name + "-load")
                        os.makedirs(target, exist_ok=True)
                        restored = os.path.join(target, "TAVO.CNF")

                        def empty():
                            if os.path.exists(restored):
                                os.remove(restored)
                        got = measure([program] + option, target, listing, empty)
                    else:
                        got = measure([program] + option, shop)
                        with open(cnf, "wb") as f:  # --set changed it
                            f.write(data)
                    if got is None:
                        cells.append("n/a")
                        continue
                    ms, kib, status = got[0] * 1000, got[1], got[2]
                    cell = "%6.1f ms %5.2fx  %6.1f MiB" % (ms, ms / floor_ms if floor_ms else 0, kib / 1024)
                    if size >= 1:
                        cell += " %5.2fx" % (kib / 1024 / size)
                    if status != 0:
                        cell += " (exit %d)" % status
                    cells.append(cell)
                print("  %-36s %s" % (" ".join(option), "   |   ".join(cells)))
        sinks_table(programs, floor, work, files["64MiB-value"])
        memory_table(programs, work)
        save_table(programs, floor, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
