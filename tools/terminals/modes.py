# Run inside an emulator by tools/test-terminals, before the program and after
# each way out of it: asks the terminal for the modes the program changes
# (DECRQM: cursor keys ?1, bracketed paste ?2004, the alternate screen ?1049)
# and for its cursor style (DECRQSS SP q), and writes one line of what it
# answered to the file named, "-" for a question it left unanswered. A status
# request behind the questions tells when all answers are in.
import os
import re
import select
import sys
import termios
import time
import tty

QUESTIONS = b"\x1b[?1$p\x1b[?2004$p\x1b[?1049$p\x1bP$q q\x1b\\\x1b[5n"

fd = os.open("/dev/tty", os.O_RDWR | os.O_NOCTTY)
saved = termios.tcgetattr(fd)
tty.setraw(fd)
got = b""
try:
    os.write(fd, QUESTIONS)
    end = time.monotonic() + 3
    while b"\x1b[0n" not in got and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if ready:
            got += os.read(fd, 1024)
finally:
    termios.tcsetattr(fd, termios.TCSADRAIN, saved)
modes = {m.group(1).decode(): m.group(2).decode() for m in re.finditer(rb"\x1b\[\?([0-9]+);([0-9]+)\$y", got)}
style = re.search(rb"\x1bP([01])\$r([0-9]*) q\x1b\\", got)
words = ["?%s=%s" % (n, modes.get(n, "-")) for n in ("1", "2004", "1049")]
words.append("style=%s" % (style.group(2).decode() or "none" if style else "-"))
with open(sys.argv[1], "w") as f:
    f.write(" ".join(words) + "\n")
