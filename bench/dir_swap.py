#!/usr/bin/env python3
"""A directory swapped under a link while root saves, counted.

The shop's TAVO.CNF is another user's link to that user's own file deep in
the user's directory; beside the file's directory the user keeps a link to a
root-only directory holding a root-only file of the same name. While root's
--set runs, the user swaps the two (renameat2 RENAME_EXCHANGE), timed by
inotify on the two directories: at the Nth event seen there, or at every
batch of events from the Nth on ("flipN"), one variant a value of N. A try counts a replaced file when the root-only file is no longer
the one it was, and strays for any other name left in the root-only
directory. One line a figure.

    bench/dir_swap.py [PROGRAM] [--tries N] [--variants 1,2,...]

Needs root (the other user is uid 65534 through setpriv); without it prints
n/a. Reports only: the exit status is 0.

    dir_swap.py --serve FIRST SECOND WATCHED...

is the other user's side, driven line by line on its standard input:
"arm N" (answers "ready" once the watch is clear), then the Nth event in
the WATCHED directories swaps FIRST and SECOND ("arm flipN": every batch of events from
the Nth on swaps them again); "done" swaps them back if they were swapped
and answers "swapped" or "missed" and the events seen; end of input ends it.
"""
import ctypes
import os
import select
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

AT_FDCWD = -100
RENAME_EXCHANGE = 2
IN_NONBLOCK = 0o4000
# Every kind of event a save's steps make in a directory.
IN_ACCESS, IN_MODIFY, IN_ATTRIB, IN_CLOSE_WRITE, IN_CLOSE_NOWRITE, IN_OPEN = 1, 2, 4, 8, 16, 32
IN_MOVED_FROM, IN_MOVED_TO, IN_CREATE, IN_DELETE = 64, 128, 256, 512
WATCHED_EVENTS = (IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_OPEN |
                  IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE)


def serve(first, second, watched):
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(IN_NONBLOCK)
    if fd < 0:
        sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
    for path in watched:
        if libc.inotify_add_watch(fd, path.encode(), WATCHED_EVENTS) < 0:
            sys.exit("inotify %s: %s" % (path, os.strerror(ctypes.get_errno())))

    def exchange():
        if libc.renameat2(AT_FDCWD, first.encode(), AT_FDCWD, second.encode(), RENAME_EXCHANGE) != 0:
            sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))

    def events():
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            return 0
        n = at = 0
        while at + 16 <= len(data):
            length = struct.unpack_from("iIII", data, at)[3]
            at += 16 + length
            n += 1
        return n

    out = sys.stdout
    stdin = sys.stdin.fileno()
    buffered = b""
    while True:
        while b"\n" not in buffered:
            piece = os.read(stdin, 4096)
            if not piece:
                return
            buffered += piece
        line, buffered = buffered.split(b"\n", 1)
        words = line.split()
        if not words or words[0] != b"arm":
            continue
        # "N": one swap at the Nth event; "flipN": from the Nth on, a swap
        # at every batch of events, so steps alternate between the two.
        flip = words[1].startswith(b"flip")
        wanted = int(words[1][4:] if flip else words[1])
        while events():
            pass
        out.write("ready\n")
        out.flush()
        seen = 0
        swapped = False  # the two stand exchanged now
        swaps = 0
        # Events until the swap, and the word that the try is over.
        while b"\n" not in buffered:
            ready, _, _ = select.select([fd, stdin], [], [])
            if fd in ready:
                seen += events()
                if seen >= wanted and (flip or swaps == 0):
                    exchange()
                    swapped = not swapped
                    swaps += 1
            if stdin in ready:
                piece = os.read(stdin, 4096)
                if not piece:
                    return
                buffered += piece
        line, buffered = buffered.split(b"\n", 1)
        if swapped:
            exchange()
        out.write("%s %d\n" % ("swapped" if swaps else "missed", seen))
        out.flush()


NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def secret():
    """The root-only file: a settings file too, so that a save through the
    swap finds nothing to refuse in it."""
    from save_races import settings_file
    return settings_file({1: b"root-secret"})


def lay_out(d):
    """The directories of one race under d; returns the paths it needs."""
    from save_races import settings_file
    home = os.path.join(d, "home")
    deep = os.path.join(home, "a")
    mine = os.path.join(deep, "d")
    for path in (home, deep, mine):
        os.mkdir(path)
        os.chown(path, 65534, 65534)
    # Only root may write it; anyone may look, and so watch it.
    root_only = os.path.join(d, "root-only")
    os.mkdir(root_only, 0o755)
    victim = os.path.join(root_only, "cfg")
    with open(victim, "wb") as f:
        f.write(secret())
    os.chmod(victim, 0o600)
    own = os.path.join(mine, "cfg")
    with open(own, "wb") as f:
        f.write(settings_file())
    os.chown(own, 65534, 65534)
    os.chmod(own, 0o666)
    os.symlink(root_only, os.path.join(deep, "x"))
    os.lchown(os.path.join(deep, "x"), 65534, 65534)
    shop = os.path.join(d, "shop")
    os.mkdir(shop)
    os.chown(shop, 65534, 65534)
    os.symlink(own, os.path.join(shop, "TAVO.CNF"))
    os.lchown(os.path.join(shop, "TAVO.CNF"), 65534, 65534)
    return {"shop": shop, "watched": [mine, root_only], "first": mine, "second": os.path.join(deep, "x"),
            "root_only": root_only, "victim": victim}


def victim_state(path):
    st = os.lstat(path)
    with open(path, "rb") as f:
        return (st.st_ino, st.st_uid, stat.S_IMODE(st.st_mode), f.read())


def race(program, tries, variants, script):
    """Runs tries of each variant; returns {variant: (tries, replaced, strays, swapped, saved)}."""
    figures = {}
    d = tempfile.mkdtemp(prefix="tavo-swap-")
    os.chmod(d, 0o755)
    try:
        paths = lay_out(d)
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        server = subprocess.Popen(NOBODY + [python, script, "--serve", paths["first"], paths["second"]] +
                                  paths["watched"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        before = victim_state(paths["victim"])
        for variant in variants:
            replaced = strays = swapped = saved = 0
            for n in range(tries):
                server.stdin.write(b"arm %s\n" % variant.encode())
                server.stdin.flush()
                if server.stdout.readline() != b"ready\n":
                    raise SystemExit("the swapper did not start")
                done = subprocess.run([program, "-C", paths["shop"], "--set", "TaxRate=.%02d" % (n % 100)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                saved += done.returncode == 0
                server.stdin.write(b"done\n")
                server.stdin.flush()
                answer = server.stdout.readline().split()
                if answer[:1] == [b"swapped"]:
                    swapped += 1
                if os.environ.get("DIR_SWAP_VERBOSE"):
                    print(variant, answer, done.returncode, done.stderr, file=sys.stderr)
                if victim_state(paths["victim"]) != before:
                    replaced += 1
                    os.unlink(paths["victim"])
                    with open(paths["victim"], "wb") as f:
                        f.write(secret())
                    os.chmod(paths["victim"], 0o600)
                    before = victim_state(paths["victim"])
                left = [name for name in os.listdir(paths["root_only"]) if name != "cfg"]
                strays += len(left)
                for name in left:
                    os.unlink(os.path.join(paths["root_only"], name))
            figures[variant] = (tries, replaced, strays, swapped, saved)
        server.stdin.close()
        server.wait()
    finally:
        shutil.rmtree(d, ignore_errors=True)
    return figures


def main():
    args = sys.argv[1:]
    if args[:1] == ["--serve"]:
        serve(args[1], args[2], args[3:])
        return
    program = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "src", "tavo-config")
    tries = 200
    variants = ["1", "8", "16", "24", "flip1", "flip8", "flip16", "flip24"]
    while args:
        arg = args.pop(0)
        if arg == "--tries":
            tries = int(args.pop(0))
        elif arg == "--variants":
            variants = args.pop(0).split(",")
        else:
            program = arg
    if os.geteuid() != 0:
        print("directory swap under a link: n/a (needs root)")
        return
    program = os.path.abspath(program)
    # The other user must be able to read this script and run the program.
    d = tempfile.mkdtemp(prefix="tavo-swap-tools-")
    os.chmod(d, 0o755)
    try:
        script = os.path.join(d, "dir_swap.py")
        shutil.copy(os.path.abspath(__file__), script)
        copy = os.path.join(d, "tavo-config")
        shutil.copy(program, copy)
        os.chmod(copy, 0o755)
        for variant, (n, replaced, strays, swapped, saved) in race(copy, tries, variants, script).items():
            print("directory swap at event %s: %d tries, %d swapped, %d saved, %d root-only files replaced, %d strays"
                  % (variant, n, swapped, saved, replaced, strays))
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
