# Run inside an emulator by tools/test-terminals --record: turns keypad-transmit
# mode on as the program does (terminfo smkx of TERM), puts the terminal in raw
# mode and writes each read, as hex, to the log file, one line a read.
import os
import subprocess
import sys
import termios
import tty

log = open(sys.argv[1], "a", buffering=1)
smkx = subprocess.run(["tput", "smkx"], capture_output=True).stdout
saved = termios.tcgetattr(0)
tty.setraw(0)
os.write(1, smkx + b"recording keys\r\n")
log.write("ready\n")
try:
    while True:
        data = os.read(0, 1024)
        if not data:
            break
        log.write(data.hex() + "\n")
finally:
    termios.tcsetattr(0, termios.TCSANOW, saved)
