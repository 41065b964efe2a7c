"""The growth table of big settings files: for each size, the time to the
first frame, the time of a main-menu pass (each pass saves the file and
reads it again) and the peak resident memory, against the file's size.
Usage: growth.py BINARY [MiB ...]   (default 1 10 64)"""
import os
import sys

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import terminal_bench as tb  # noqa: E402


def main():
    args = sys.argv[1:]
    binary = os.path.abspath(args[0] if args else "build/src/tavo-config")
    sizes = [int(a) for a in args[1:]] or [1, 10, 64]
    base = tb.peak_without_file(binary)
    print(f"{'file':>8} {'first frame':>12} {'menu pass':>10} {'peak RSS':>10} {'x file':>7} {'x above':>8}")
    print(f"{'none':>8} {'':>12} {'':>10} {base:>7} kB")
    for row in tb.growth(binary, sizes):
        peak, size = row["peak_kb"], row["size"]
        note = " (not loaded)" if row["not_loaded"] else ""
        print(f"{row['mib']:>4} MiB {tb.fmt_ms(row['first_ms']):>12} {tb.fmt_ms(row['pass_ms']):>10} {peak:>7} kB"
              f" {peak * 1024 / size:>6.2f}x {(peak - base) * 1024 / size:>7.2f}x{note}")

if __name__ == "__main__":
    main()
