#!/usr/bin/env python3
"""Terminal figures of tavo-config in a pseudo-terminal at 80x25 (xterm-256color).

Prints one line a figure, "name: value unit"; "n/a" where a screen is missing.
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

BINARY = sys.argv[1] if len(sys.argv) > 1 else "build/src/tavo-config"
LEGEND = "F10 = Exit Program".encode()


def start(workdir):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": workdir + "/bin:/usr/bin:/bin"}
        os.execve(BINARY, [BINARY], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def read_for(fd, quiet_ms, limit_ms=3000):
    """Reads until nothing has come for quiet_ms."""
    out = b""
    end = time.monotonic() + limit_ms / 1000
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], quiet_ms / 1000)
        if not r:
            break
        try:
            out += os.read(fd, 65536)
        except OSError:
            break
    return out


def read_until(fd, needle, limit_ms=3000):
    out = b""
    end = time.monotonic() + limit_ms / 1000
    while needle not in out and time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                out += os.read(fd, 65536)
            except OSError:
                break
    return out


def key(fd, data, quiet_ms=60):
    os.write(fd, data)
    return read_for(fd, quiet_ms)


def proc_figures(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    status = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            k, _, v = line.partition(":")
            status[k] = v.strip()
    switches = int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"])
    return ticks, switches, status.get("VmHWM", "n/a")


def stop(pid, fd):
    try:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except OSError:
        pass
    os.close(fd)


def main():
    work = tempfile.mkdtemp(prefix="tavo-bench-")
    os.mkdir(work + "/bin")
    # A print queue that refuses: the benchmark never prints.
    with open(work + "/bin/lp", "w") as f:
        f.write("#!/bin/sh\nexit 1\n")
    os.chmod(work + "/bin/lp", 0o755)
    try:
        # Start to first complete frame, median of 5.
        starts = []
        first_frame = 0
        for _ in range(5):
            t0 = time.monotonic()
            pid, fd = start(work)
            out = read_until(fd, LEGEND)
            starts.append((time.monotonic() - t0) * 1000)
            out += read_for(fd, 30)
            first_frame = len(out)
            stop(pid, fd)
        print(f"first_frame_bytes: {first_frame} bytes")
        print(f"start_to_first_frame: {statistics.median(starts):.1f} ms")

        pid, fd = start(work)
        read_until(fd, LEGEND)
        read_for(fd, 50)

        # Idle at the main menu.
        ticks0, sw0, _ = proc_figures(pid)
        time.sleep(5)
        ticks1, sw1, _ = proc_figures(pid)
        hz = os.sysconf("SC_CLK_TCK")
        print(f"idle_cpu_5s: {(ticks1 - ticks0) * 1000 // hz} ms")
        print(f"idle_context_switches_5s: {sw1 - sw0} switches")

        # Esc at the main menu: the pass saves TAVO.CNF, then draws the menu again.
        cnf = os.path.join(work, "TAVO.CNF")
        if os.path.exists(cnf):
            os.unlink(cnf)
        t0 = time.monotonic()
        os.write(fd, b"\x1b")
        while not os.path.exists(cnf) and time.monotonic() - t0 < 2:
            time.sleep(0.0005)
        esc_ms = (time.monotonic() - t0) * 1000
        redraw = read_for(fd, 80)
        print(f"esc_to_menu_pass: {esc_ms:.1f} ms")
        print(f"menu_redraw_after_esc_bytes: {len(redraw)} bytes")

        # The line editor: header line 1 (printing set-up, H), emptied in the
        # file (slot 22 is line 23) so the typing starts in an empty field.
        stop(pid, fd)
        with open(cnf, "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[22] = b""
        with open(cnf, "wb") as f:
            f.write(b"\r\n".join(lines))
        pid, fd = start(work)
        read_until(fd, LEGEND)
        read_for(fd, 50)
        screen = key(fd, b"P") + key(fd, b"H")
        if b"Line #1" not in screen:
            print("typed_char_bytes: n/a")
            print("backspace_bytes: n/a")
        else:
            typed = [len(key(fd, c.encode(), 40)) for c in "abcdefghijklmnopqrst"]
            for _ in range(5):
                key(fd, b"\x1b[D", 40)
            back = [len(key(fd, b"\x7f", 40)) for _ in range(5)]
            print(f"typed_char_bytes: {statistics.mean(typed):.1f} bytes")
            print(f"backspace_bytes: {statistics.mean(back):.1f} bytes")
        # F1 leaves the field for the set-up menu, and that for the main menu.
        key(fd, b"\x1bOP")
        key(fd, b"\x1bOP")
        # A menu letter: D echoes and opens the printer pop-up in one frame.
        d = key(fd, b"D")
        print(f"menu_letter_echo_with_popup_bytes: {len(d)} bytes")
        key(fd, b"\x1b")

        _, _, hwm = proc_figures(pid)
        print(f"peak_rss: {hwm.replace(' kB', '')} kB")
        stop(pid, fd)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
