"""A small model of an xterm-like terminal, enough to follow what this program,
dialog and whiptail send: cursor moves, erases, insert/delete, scroll regions,
the alternate screen, SGR colours and the VT100 line-drawing set.

The benchmarks judge what the user sees from it: a reaction is over when the
visible state (cells, cursor) has reached its final value.
"""
import codecs

# The VT100 special graphics set, as ESC ( 0 selects it.
ACS = {
    "`": "\u25c6", "a": "\u2592", "f": "\u00b0", "g": "\u00b1", "h": "\u2424", "i": "\u240b",
    "j": "\u2518", "k": "\u2510", "l": "\u250c", "m": "\u2514", "n": "\u253c", "o": "\u23ba",
    "p": "\u23bb", "q": "\u2500", "r": "\u23bc", "s": "\u23bd", "t": "\u251c", "u": "\u2524",
    "v": "\u2534", "w": "\u252c", "x": "\u2502", "y": "\u2264", "z": "\u2265", "{": "\u03c0",
    "|": "\u2260", "}": "\u00a3", "~": "\u00b7",
}
ACS_GLYPHS = frozenset(ACS.values())

# A pen and a cell's look: fg, bg (-1 the terminal's default, 0..255), bold,
# dim, underline, blink, reverse.
DEFAULT_PEN = (-1, -1, False, False, False, False, False)


def blank(pen):
    """What an erase leaves: a blank in the pen's background, nothing else."""
    return (" ", (-1, pen[1], False, False, False, False, False))


def _look(cell):
    ch, pen = cell
    if ch == " " and not pen[4] and not pen[6]:
        return (" ", pen[1])
    return cell


class Terminal:
    def __init__(self, rows=25, cols=80):
        self.rows = rows
        self.cols = cols
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.reset()

    def reset(self):
        self.main = self._grid(DEFAULT_PEN)
        self.alt = self._grid(DEFAULT_PEN)
        self.cells = self.main
        self.in_alt = False
        self.row = self.col = 0
        self.pending_wrap = False
        self.pen = DEFAULT_PEN
        self.g = ["B", "B"]
        self.gl = 0
        self.top, self.bottom = 0, self.rows - 1
        self.cursor_visible = True
        self.cursor_style = 0
        self.autowrap = True
        self.insert_mode = False
        self.app_cursor = False
        self.saved = None
        self.bells = 0
        self.replies = b""  # what the terminal answers, for its owner to send
        self.answer_status = True
        self.last_char = " "
        self.unknown = []
        self.state = "text"
        self.seq = ""

    def _grid(self, pen):
        return [[blank(pen) for _ in range(self.cols)] for _ in range(self.rows)]

    # What the user sees: the cells (a plain blank shows only its
    # background), and the cursor and its shape where it is shown.
    def visible(self):
        cursor = (self.row, min(self.col, self.cols - 1)) if self.cursor_visible else None
        style = self.cursor_style if self.cursor_visible else None
        return (tuple(tuple(map(_look, r)) for r in self.cells), cursor, style)

    def arrow(self, letter):
        """The bytes an arrow key sends in the cursor-key mode now set."""
        return ("\x1bO" if self.app_cursor else "\x1b[").encode() + letter.encode()

    def text(self, row):
        return "".join(c[0] for c in self.cells[row])

    def screen_text(self):
        return "\n".join(self.text(r) for r in range(self.rows))

    def feed(self, data):
        for ch in self.decoder.decode(data):
            self._char(ch)

    # -- parsing ----------------------------------------------------------
    def _char(self, ch):
        st = self.state
        if st == "text":
            o = ord(ch)
            if o == 0x1B:
                self.state, self.seq = "esc", ""
            elif o < 0x20 or o == 0x7F:
                self._control(o)
            else:
                self._print(ch)
        elif st == "esc":
            if ch == "[":
                self.state, self.seq = "csi", ""
            elif ch == "]":
                self.state, self.seq = "osc", ""
            elif ch in "()*+":
                self.state, self.seq = "charset", ch
            elif ch in " #%":
                self.state, self.seq = "esc2", ch
            else:
                self.state = "text"
                self._esc(ch)
        elif st == "charset":
            self.g[0 if self.seq == "(" else 1] = ch
            self.state = "text"
        elif st == "esc2":
            self.state = "text"
        elif st == "csi":
            if 0x40 <= ord(ch) <= 0x7E:
                self.state = "text"
                self._csi(self.seq, ch)
            else:
                self.seq += ch
        elif st == "osc":
            if ch == "\x07":
                self.state = "text"
            elif ch == "\x1b":
                self.state = "osc_esc"
            else:
                self.seq += ch
        elif st == "osc_esc":
            self.state = "text"

    def _control(self, o):
        if o == 7:
            self.bells += 1
        elif o == 8:
            self.pending_wrap = False
            if self.col > 0:
                self.col -= 1
        elif o == 9:
            self.col = min(self.cols - 1, (self.col // 8 + 1) * 8)
        elif o in (10, 11, 12):
            self._index()
        elif o == 13:
            self.pending_wrap = False
            self.col = 0
        elif o == 14:
            self.gl = 1
        elif o == 15:
            self.gl = 0
        else:
            self.unknown.append("ctl %d" % o)

    def _esc(self, ch):
        if ch == "7":
            self._save()
        elif ch == "8":
            self._restore()
        elif ch == "M":
            self._reverse_index()
        elif ch == "D":
            self._index()
        elif ch == "E":
            self._index()
            self.col = 0
        elif ch == "c":
            self.reset()
        elif ch in "=><":
            pass
        else:
            self.unknown.append("esc " + ch)

    def _params(self, s, default):
        out = []
        for p in s.split(";") if s else [""]:
            p = p.split(":")[0]
            out.append(int(p) if p.isdigit() else default)
        return out

    def _csi(self, seq, final):
        private = seq[:1] in ("?", ">", "=", "<")
        body = seq[1:] if private else seq
        if body.endswith(" "):
            if final == "q":
                self.cursor_style = self._params(body[:-1], 0)[0]
            return
        if private:
            if final in "hl":
                for p in self._params(body, 0):
                    self._dec_mode(p, final == "h")
            return
        p = self._params(body, 0)
        n = max(1, p[0])
        r, c = self.row, self.col
        if final in "Hf":
            self._goto(max(1, p[0]) - 1, max(1, p[1] if len(p) > 1 else 1) - 1)
        elif final == "A":
            self._goto(max(self.top if r >= self.top else 0, r - n), c)
        elif final in "Be":
            self._goto(min(self.bottom if r <= self.bottom else self.rows - 1, r + n), c)
        elif final in "Ca":
            self._goto(r, c + n)
        elif final == "D":
            self._goto(r, c - n)
        elif final == "E":
            self._goto(r + n, 0)
        elif final == "F":
            self._goto(r - n, 0)
        elif final in "G`":
            self._goto(r, n - 1)
        elif final == "d":
            self._goto(n - 1, c)
        elif final == "J":
            self._erase_display(p[0])
        elif final == "K":
            self._erase_line(p[0])
        elif final == "X":
            self.pending_wrap = False
            for x in range(c, min(self.cols, c + n)):
                self.cells[r][x] = blank(self.pen)
        elif final == "@":
            line = self.cells[r]
            line[c:c] = [blank(self.pen)] * n
            del line[self.cols:]
        elif final == "P":
            line = self.cells[r]
            del line[c:c + n]
            line.extend([blank(self.pen)] * (self.cols - len(line)))
        elif final == "L":
            if self.top <= r <= self.bottom:
                for _ in range(n):
                    del self.cells[self.bottom]
                    self.cells.insert(r, [blank(self.pen) for _ in range(self.cols)])
                self.col = 0
        elif final == "M":
            if self.top <= r <= self.bottom:
                for _ in range(n):
                    del self.cells[r]
                    self.cells.insert(self.bottom, [blank(self.pen) for _ in range(self.cols)])
                self.col = 0
        elif final == "S":
            for _ in range(n):
                self._scroll_up()
        elif final == "T":
            for _ in range(n):
                self._scroll_down()
        elif final == "b":
            for _ in range(n):
                self._print(self.last_char)
        elif final == "m":
            self._sgr(self._params(body, 0))
        elif final == "r":
            top = max(1, p[0]) - 1
            bottom = (p[1] if len(p) > 1 and p[1] else self.rows) - 1
            if top < bottom < self.rows:
                self.top, self.bottom = top, bottom
            self._goto(0, 0)
        elif final == "s":
            self._save()
        elif final == "u":
            self._restore()
        elif final == "h" or final == "l":
            if 4 in p:
                self.insert_mode = final == "h"
        elif final == "n":
            # Status and cursor reports, answered as a terminal does.
            if p[0] == 5 and self.answer_status:
                self.replies += b"\x1b[0n"
            elif p[0] == 6:
                self.replies += b"\x1b[%d;%dR" % (self.row + 1, min(self.col, self.cols - 1) + 1)
        elif final in "tc":
            pass
        else:
            self.unknown.append("csi %s%s" % (seq, final))

    def _dec_mode(self, p, on):
        if p == 25:
            self.cursor_visible = on
        elif p == 1:
            self.app_cursor = on
        elif p == 7:
            self.autowrap = on
        elif p in (47, 1047, 1049):
            if on == self.in_alt:
                return
            if p == 1049 and on:
                self._save()
            self.in_alt = on
            if on:
                self.alt = self._grid(self.pen)
                self.cells = self.alt
            else:
                self.cells = self.main
            if p == 1049 and not on:
                self._restore()

    def _sgr(self, ps):
        fg, bg, bold, dim, ul, blink, rev = self.pen
        i = 0
        while i < len(ps):
            p = ps[i]
            if p == 0:
                fg, bg, bold, dim, ul, blink, rev = DEFAULT_PEN
            elif p == 1:
                bold = True
            elif p == 2:
                dim = True
            elif p == 4:
                ul = True
            elif p == 5:
                blink = True
            elif p == 7:
                rev = True
            elif p == 22:
                bold = dim = False
            elif p == 24:
                ul = False
            elif p == 25:
                blink = False
            elif p == 27:
                rev = False
            elif 30 <= p <= 37:
                fg = p - 30
            elif p == 39:
                fg = -1
            elif 40 <= p <= 47:
                bg = p - 40
            elif p == 49:
                bg = -1
            elif 90 <= p <= 97:
                fg = p - 90 + 8
            elif 100 <= p <= 107:
                bg = p - 100 + 8
            elif p in (38, 48) and i + 2 < len(ps) and ps[i + 1] == 5:
                if p == 38:
                    fg = ps[i + 2]
                else:
                    bg = ps[i + 2]
                i += 2
            i += 1
        self.pen = (fg, bg, bold, dim, ul, blink, rev)

    # -- actions ----------------------------------------------------------
    def _goto(self, r, c):
        self.pending_wrap = False
        self.row = max(0, min(self.rows - 1, r))
        self.col = max(0, min(self.cols - 1, c))

    def _save(self):
        self.saved = (self.row, self.col, self.pen, list(self.g), self.gl)

    def _restore(self):
        if self.saved:
            self.row, self.col, self.pen, g, self.gl = self.saved
            self.g = list(g)
        self.pending_wrap = False

    def _print(self, ch):
        if self.g[self.gl] == "0" and ch in ACS:
            ch = ACS[ch]
        self.last_char = ch
        if self.pending_wrap and self.autowrap:
            self.pending_wrap = False
            self.col = 0
            self._index()
        line = self.cells[self.row]
        if self.insert_mode:
            line.insert(self.col, blank(self.pen))
            del line[self.cols:]
        line[self.col] = (ch, self.pen)
        if self.col == self.cols - 1:
            self.pending_wrap = True
        else:
            self.col += 1

    def _index(self):
        self.pending_wrap = False
        if self.row == self.bottom:
            self._scroll_up()
        elif self.row < self.rows - 1:
            self.row += 1

    def _reverse_index(self):
        self.pending_wrap = False
        if self.row == self.top:
            self._scroll_down()
        elif self.row > 0:
            self.row -= 1

    def _scroll_up(self):
        del self.cells[self.top]
        self.cells.insert(self.bottom, [blank(self.pen) for _ in range(self.cols)])

    def _scroll_down(self):
        del self.cells[self.bottom]
        self.cells.insert(self.top, [blank(self.pen) for _ in range(self.cols)])

    def _erase_line(self, mode):
        self.pending_wrap = False
        line = self.cells[self.row]
        span = {0: range(self.col, self.cols), 1: range(0, self.col + 1)}.get(mode, range(self.cols))
        for x in span:
            line[x] = blank(self.pen)

    def _erase_display(self, mode):
        self.pending_wrap = False
        if mode == 0:
            self._erase_line(0)
            rows = range(self.row + 1, self.rows)
        elif mode == 1:
            self._erase_line(1)
            rows = range(0, self.row)
        else:
            rows = range(self.rows)
        for r in rows:
            self.cells[r] = [blank(self.pen) for _ in range(self.cols)]
