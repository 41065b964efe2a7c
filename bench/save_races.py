#!/usr/bin/env python3
"""Saves where others work too, counted: racing --sets of different settings
(every value must arrive), a link swapped between another user's harmless
target and root's file while root saves (it must never be followed to root's
file), and random kills during saves (leftover temporary files at any moment,
and saves running beside the kills that lost their file), SIGKILLs during
saves written in place (a file of two names) at 4 KiB and 40 MiB, where the
file's lines must be all old or all new once the next run has looked, and
in-place saves on a nearly full disk (the file never cut). One line a figure.

    bench/save_races.py [PROGRAM] [--rounds N] [--kills N] [--in-place-kills N]

The link race needs root (it plays the other user as uid 65534 through
setpriv); without root it prints n/a. Reports only: the exit status is 0.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

VERSION = b"TAVO ORIGINAL 5.8"
DEFAULTS = [
    b"Sale Cat #1", b"Sale Cat #2", b"Sale Cat #3", b"Sale Cat #4", b"Sale Cat #5", b"Sale Cat #6",
    b"Sale Cat #7", b"Sale Cat #8", b"Sale Cat #9", b"Sale Cat 10", b"LABOR CHRGS", b"0", b"TRUE",
    b"-", b"|", b"|", b"1", b".05", b"TRUE", b"0", b"1",
    b"YOUR COMPANY'S NAME & ADDRESS GOES HERE",
    b"To Insert Your Own Data In", b"These Six Lines Of Text,", b"Hit RECONFIGURE From The Main Menu.",
    b"Then Hit 'P' (for PRINTED OUTPUT) On", b"The Configure Program's Main Menu.",
    b"TERMS: NET CASH - 30 DAYS",
    b"To Insert Your Own Data In", b"These Six Lines Of Text,", b"Hit RECONFIGURE From The Main Menu.",
    b"Then Hit 'P' (for PRINTED OUTPUT) On", b"The Configure Program's Main Menu.",
]
# Settings no screen rewrites, each raced by a run of its own.
RACED = ["SalesCategory%d" % n for n in range(1, 10)] + ["HeaderLine%d" % n for n in range(1, 7)] + \
        ["FooterLine%d" % n for n in range(1, 6)]
SLOT = {**{"SalesCategory%d" % n: n for n in range(1, 11)},
        **{"HeaderLine%d" % n: 21 + n for n in range(1, 7)},
        **{"FooterLine%d" % n: 27 + n for n in range(1, 7)}}


def settings_file(slots=None, big=0):
    lines = list(DEFAULTS)
    for n, text in (slots or {}).items():
        lines[n - 1] = text
    if big:
        lines[32] = b"f" * big  # footer line 6, never raced
    return b"".join(l + b"\r\n" for l in [VERSION] + lines)


def slots_of(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    # As the program reads them: the blanks around a text are not part of it.
    return [l.strip(b" ") for l in lines[1:34]] if lines and lines[0] == VERSION else None


def temporaries(d):
    return [n for n in os.listdir(d) if ".new-" in n]


def racing_sets(program, rounds):
    runs = checked = lost = 0
    d = tempfile.mkdtemp(prefix="tavo-race-")
    try:
        for r in range(rounds):
            path = os.path.join(d, "TAVO.CNF")
            if r % 2:
                with open(path, "wb") as f:
                    f.write(settings_file())
            elif os.path.exists(path):
                os.unlink(path)
            values = {name: "R%dS%d" % (r, i) for i, name in enumerate(RACED)}
            procs = [subprocess.Popen([program, "-C", d, "--set", "%s=%s" % (n, v)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                     for n, v in values.items()]
            for p in procs:
                p.wait()
                runs += 1
            slots = slots_of(path) or []
            for name, value in values.items():
                checked += 1
                n = SLOT[name]
                if len(slots) < n or slots[n - 1] != value.encode():
                    lost += 1
    finally:
        shutil.rmtree(d, ignore_errors=True)
    print("racing sets: %d runs in %d rounds of %d, values checked: %d, lost: %d" %
          (runs, rounds, len(RACED), checked, lost))


def link_race(program, tries):
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        print("link race: n/a (needs root and setpriv)")
        return
    d = tempfile.mkdtemp(prefix="tavo-link-")
    os.chmod(d, 0o755)
    shop = os.path.join(d, "shop")
    guarded = os.path.join(d, "root-only")
    os.mkdir(shop)
    os.mkdir(guarded)
    os.chown(shop, 65534, 65534)
    victim = os.path.join(guarded, "victim")
    original = settings_file()
    with open(victim, "wb") as f:
        f.write(original)
    mine = os.path.join(shop, "mine")
    with open(mine, "wb") as f:
        f.write(original)
    os.chown(mine, 65534, 65534)
    # The other user swaps TAVO.CNF between a link to a file of theirs and
    # one to root's file, each swap a single rename, as fast as it can.
    swapper = subprocess.Popen(
        ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
         "cd '%s' && while :; do ln -sfn mine a && mv -fT a TAVO.CNF; "
         "ln -sfn ../root-only/victim b && mv -fT b TAVO.CNF; done 2>/dev/null"
         % shop])
    followed = saved = 0
    try:
        time.sleep(0.2)
        for i in range(tries):
            r = subprocess.run([program, "-C", shop, "--set", "TaxRate=.0%d" % (1 + i % 9)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            saved += r.returncode == 0
            with open(victim, "rb") as f:
                if f.read() != original:
                    followed += 1
                    with open(victim, "wb") as w:
                        w.write(original)
            st = os.stat(victim)
            if st.st_uid != 0:
                followed += 1
    finally:
        swapper.kill()
        swapper.wait()
        shutil.rmtree(d, ignore_errors=True)
    print("link race: %d tries, saved to the user's own file: %d, followed to root's file: %d" %
          (tries, saved, followed))


def kills(program, count, size_mib):
    d = tempfile.mkdtemp(prefix="tavo-kill-")
    path = os.path.join(d, "TAVO.CNF")
    with open(path, "wb") as f:
        f.write(settings_file(big=size_mib << 20))
    sigs = [signal.SIGKILL, signal.SIGTERM, signal.SIGHUP, signal.SIGINT]
    rng = random.Random(16)
    most = 0
    landed = 0
    beside_failed = beside_runs = 0
    damaged = 0
    # The delays span one save from start to end, so the kills land all
    # along it: loading, writing the copy, and the rename.
    start = time.monotonic()
    subprocess.run([program, "-C", d, "--set", "SalesCategory3=Timed"], stdout=subprocess.DEVNULL)
    span = max(time.monotonic() - start, 0.005)
    try:
        for i in range(count):
            # One save is killed; another, beside it, must always finish.
            victim = subprocess.Popen([program, "-C", d, "--set", "SalesCategory1=K%d" % i],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            beside = subprocess.Popen([program, "-C", d, "--set", "SalesCategory2=B%d" % i],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            time.sleep(rng.uniform(0.0, span * 1.5))
            sig = rng.choice(sigs)
            victim.send_signal(sig)
            code = victim.wait()
            landed += code == -sig
            most = max(most, len(temporaries(d)))
            _, err = beside.communicate()
            beside_runs += 1
            if beside.returncode != 0:
                beside_failed += 1
                sys.stderr.write(err.decode(errors="replace"))
            most = max(most, len(temporaries(d)))
            if slots_of(path) is None:
                damaged += 1
    finally:
        shutil.rmtree(d, ignore_errors=True)
    print("kills during saves: %d kills (%d ended the run by the signal) of --set on a %d MiB file, "
          "most leftovers at any moment: %d, saves beside them that failed: %d of %d, damaged files: %d" %
          (count, landed, size_mib, most, beside_failed, beside_runs, damaged))


def settings_of_size(size, first):
    """A settings file of size bytes whose first header line is first."""
    base = settings_file({22: first})
    return settings_file({22: first}, big=len(DEFAULTS[32]) + size - len(base))


def run_state(d):
    env = dict(os.environ)
    env["XDG_STATE_HOME"] = os.path.join(d, "state")
    return env


def in_place_kills(program, count, size):
    """Kills in-place saves at random moments; the next run writes back a
    cut save's copy. Mixed: the first 34 lines neither the old nor the new."""
    d = tempfile.mkdtemp(prefix="tavo-inplace-")
    shop = os.path.join(d, "shop")
    os.mkdir(shop)
    path = os.path.join(shop, "TAVO.CNF")
    firsts = [b"A", b"B" * 40]
    files = [settings_of_size(size, firsts[0]), settings_of_size(size, firsts[0])]
    files[1] = files[0].replace(b"\r\n" + firsts[0] + b"\r\n", b"\r\n" + firsts[1] + b"\r\n", 1)
    with open(path, "wb") as f:
        f.write(files[0])
    os.link(path, os.path.join(shop, "second"))
    env = run_state(d)
    rng = random.Random(25)
    start = time.monotonic()
    for first in (firsts[1], firsts[0]):
        subprocess.run([program, "-C", shop, "--set", "HeaderLine1=" + first.decode()], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    span = max((time.monotonic() - start) / 2, 0.002)
    mixed = restored = done = 0
    try:
        for _ in range(count):
            with open(path, "rb") as f:
                now = f.read()
            to = 1 if now.startswith(files[0]) else 0
            victim = subprocess.Popen([program, "-C", shop, "--set", "HeaderLine1=" + firsts[to].decode()],
                                      env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0.0, span * 1.5))
            victim.send_signal(signal.SIGKILL)
            victim.wait()
            r = subprocess.run([program, "-C", shop, "--get", "TaxRate"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            restored += b"restored" in r.stderr
            with open(path, "rb") as f:
                now = f.read()
            if now.startswith(files[to]):
                done += 1
            elif not now.startswith(files[1 - to]):
                mixed += 1
                with open(path, "wb") as f:  # start the next kill from a whole file
                    f.write(files[0])
    finally:
        shutil.rmtree(d, ignore_errors=True)
    label = "%d KiB" % (size >> 10) if size < (1 << 20) else "%d MiB" % (size >> 20)
    print("kills during in-place saves: %d kills on a %s file, mixed files: %d, saves done: %d, "
          "restored by the next run: %d" % (count, label, mixed, done, restored))


def full_disks(program, tries):
    """In-place saves that grow a file on a small disk filled to a random
    level: each must be saved whole or refused with the file untouched."""
    if os.geteuid() != 0:
        print("full disks under in-place saves: n/a (needs root to mount a small disk)")
        return
    d = tempfile.mkdtemp(prefix="tavo-full-")
    disk = os.path.join(d, "disk")
    os.mkdir(disk)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("full disks under in-place saves: n/a (no tmpfs mount here)")
        shutil.rmtree(d, ignore_errors=True)
        return
    env = run_state(d)
    rng = random.Random(64)
    path = os.path.join(disk, "TAVO.CNF")
    refused = saved = cut = 0
    try:
        for i in range(tries):
            for name in os.listdir(disk):
                os.unlink(os.path.join(disk, name))
            old = settings_of_size(4096 * rng.randint(1, 12), b"Old")
            with open(path, "wb") as f:
                f.write(old)
            os.link(path, os.path.join(disk, "second"))
            # Fill the disk, then give back a random few blocks.
            subprocess.run(["dd", "if=/dev/zero", "of=" + os.path.join(disk, "filler"), "bs=4k"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            room = rng.randint(0, 3)
            if room:
                os.truncate(os.path.join(disk, "filler"), max(os.path.getsize(os.path.join(disk, "filler")) -
                                                               room * 4096, 0))
            value = "N" * rng.choice([10, 45])
            r = subprocess.run([program, "-C", disk, "--set", "HeaderLine1=" + value], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(path, "rb") as f:
                now = f.read()
            new = old.replace(b"\r\nOld\r\n", b"\r\n" + value.encode() + b"\r\n", 1)
            if r.returncode == 0 and now == new:
                saved += 1
            elif r.returncode != 0 and now == old:
                refused += 1
            else:
                cut += 1
    finally:
        subprocess.run(["umount", "-l", disk])
        shutil.rmtree(d, ignore_errors=True)
    print("full disks under in-place saves: %d tries, saved whole: %d, refused untouched: %d, cut files: %d" %
          (tries, saved, refused, cut))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("program", nargs="?", default=os.path.join(here, "..", "build", "src", "tavo-config"))
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--tries", type=int, default=200)
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--mib", type=int, default=4)
    ap.add_argument("--in-place-kills", type=int, default=200)
    ap.add_argument("--full-disks", type=int, default=200)
    a = ap.parse_args()
    if not os.access(a.program, os.X_OK):
        print("save races: n/a (no program at %s)" % a.program)
        return
    racing_sets(a.program, a.rounds)
    link_race(a.program, a.tries)
    kills(a.program, a.kills, a.mib)
    in_place_kills(a.program, a.in_place_kills, 4 << 10)
    in_place_kills(a.program, a.in_place_kills, 40 << 20)
    full_disks(a.program, a.full_disks)


if __name__ == "__main__":
    main()
