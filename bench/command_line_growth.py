#!/usr/bin/env python3
"""Time and peak memory of every command-line option on big settings files,
beside a floor: a C program that reads the file once into memory.

    bench/command_line_growth.py [path/to/tavo-config ...]

Files: one value of nearly 64 MiB (the largest file the program reads), and
a small file followed by 64 MiB of lines after line 34. Each figure is the
median of several runs of /usr/bin/time -v, in a directory on tmpfs where
there is one, output to /dev/null. With several programs, each gets a column.
Reports only."""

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
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
/* Reads the file once into memory; with a second name, also writes it
   there whole and flushes it, as a save must. */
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


def measure(argv, cwd, stdin_path=None, before=None):
    """Median wall seconds, median peak RSS in KiB (from /usr/bin/time -v,
    whose own clock counts only hundredths) and the exit status of RUNS runs."""
    times, rss = [], []
    status = 0
    for _ in range(RUNS):
        if before:
            before()
        with open(stdin_path or os.devnull, "rb") as stdin, open(os.devnull, "wb") as out:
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
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
