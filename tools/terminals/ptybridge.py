# For xtermjs.mjs: runs a command on a pseudo-terminal of 25 rows by 80
# columns and relays its bytes: standard input to the terminal, the terminal's
# output to standard output. Ends when the command's terminal closes.
import os
import pty
import select
import struct
import sys
import fcntl
import termios

pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm-256color"
    os.execvp(sys.argv[1], sys.argv[1:])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
os.kill(pid, 28)  # SIGWINCH: the size is set after the fork
while True:
    ready, _, _ = select.select([fd, 0], [], [])
    try:
        if fd in ready:
            data = os.read(fd, 65536)
            if not data:
                break
            os.write(1, data)
        if 0 in ready:
            data = os.read(0, 65536)
            if not data:
                break
            os.write(fd, data)
    except OSError:
        break
