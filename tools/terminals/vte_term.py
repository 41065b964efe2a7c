# A terminal of VTE, the engine of GNOME Terminal, for tools/test-terminals:
# 80x25 with a palette of its own so that each cell's colours read back as
# indexes. When the file dump-request appears in $TAVO_MATRIX_DIR it writes
# every cell (text, colour indexes) and the cursor to cells.txt there; each
# bell adds a line to bells.txt.
#
#   python3 vte_term.py COMMAND [ARG...]
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import Gdk, GLib, Gtk, Vte  # noqa: E402

# The 16 colours of the xterm palette, as the terminal is given them.
PALETTE = [
    "#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5",
    "#7f7f7f", "#ff0000", "#00ff00", "#ffff00", "#5c5cff", "#ff00ff", "#00ffff", "#ffffff",
]
DEFAULT_FG = "#aaaaab"
DEFAULT_BG = "#010101"

directory = os.environ["TAVO_MATRIX_DIR"]


def rgba(colour):
    c = Gdk.RGBA()
    c.parse(colour)
    return c


def index_of(color, default):
    # CharAttributes carry 16-bit channels.
    key = "#%02x%02x%02x" % (color.red >> 8, color.green >> 8, color.blue >> 8)
    if key in PALETTE:
        return PALETTE.index(key)
    return default


def dump(term):
    path = os.path.join(directory, "dump-request")
    if not os.path.exists(path):
        return True
    os.unlink(path)
    rows, cols = term.get_row_count(), term.get_column_count()
    col, row = term.get_cursor_position()
    # Rows count from the start of the terminal's history, and the screen
    # (the alternate one above all) need not start where the view says: the
    # visible text's first cell tells.
    _, shown = term.get_text_include_trailing_spaces(None)
    top = shown[0].row if shown else 0
    lines = ["size %d %d" % (rows, cols), "cursor %d %d" % (row - top + 1, col + 1)]
    for r in range(rows):
        text, attrs = term.get_text_range(top + r, 0, top + r, cols, None)
        cells = {}
        at = 0  # the attributes come one a byte of the UTF-8 text
        for ch in text:
            a = attrs[at] if at < len(attrs) else None
            at += len(ch.encode("utf-8"))
            if ch == "\n" or a is None:
                continue
            cells[a.column] = (ch, index_of(a.fore, -1), index_of(a.back, -2))
        for c in range(cols):
            # VTE leaves the blanks at a line's end out: their colours are unknown.
            ch, fg, bg = cells.get(c, (" ", "-", "-"))
            lines.append("%d %d %x %s %s 0 0 0" % (r + 1, c + 1, ord(ch), fg, bg))
    with open(os.path.join(directory, "cells.tmp"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.rename(os.path.join(directory, "cells.tmp"), os.path.join(directory, "cells.txt"))
    return True


def bell(_term):
    with open(os.path.join(directory, "bells.txt"), "a") as f:
        f.write("bell\n")


def main():
    win = Gtk.Window(title="tavo-vte")
    term = Vte.Terminal()
    term.set_colors(rgba(DEFAULT_FG), rgba(DEFAULT_BG), [rgba(p) for p in PALETTE])
    term.set_size(80, 25)
    term.set_audible_bell(False)
    term.connect("bell", bell)
    term.connect("child-exited", lambda *_: Gtk.main_quit())
    win.add(term)
    win.connect("destroy", Gtk.main_quit)
    term.spawn_async(Vte.PtyFlags.DEFAULT, os.getcwd(), sys.argv[1:], None, GLib.SpawnFlags.DEFAULT,
                     None, None, -1, None, None, None)
    win.show_all()
    GLib.timeout_add(50, dump, term)
    Gtk.main()


main()
