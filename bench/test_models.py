"""The benchmark's terminal model and frame bound: the figures are only as
true as these two."""
import os
import random
import sys
import unittest

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import workdir  # noqa: E402
from frame_bound import frame_bound, move_cost, sgr_cost, snapshot  # noqa: E402
from ptyrun import Session  # noqa: E402
from termmodel import DEFAULT_PEN, Terminal  # noqa: E402

BLUE_WHITE = (15, 4, False, False, False, False, False)


def fed(data, rows=5, cols=20):
    t = Terminal(rows, cols)
    t.feed(data)
    return t


class TerminalModelTest(unittest.TestCase):
    def test_sequences(self):
        # (bytes, row, text expected there, cursor row, cursor col)
        cases = [
            (b"\x1b[2;3Hab", 1, "  ab", 1, 4),
            (b"abc\x1b[2D\x1b[1X", 0, "a c", 0, 1),  # ECH does not move
            (b"abc\n", 1, "", 1, 3),  # LF keeps the column in raw mode
            (b"abc\x1b[2G\x1b[K", 0, "a", 0, 1),
            (b"\x1b[1;19Habcd", 1, "cd", 1, 2),  # the wrap happens at the next glyph
            (b"\x1b[1;20Hz", 0, " " * 19 + "z", 0, 19),
            (b"\x1b(0lqk\x1b(B", 0, "\u250c\u2500\u2510", 0, 3),
            (b"abcd\x1b[1;2H\x1b[2P", 0, "ad", 0, 1),
            (b"abcd\x1b[1;2H\x1b[2@", 0, "a  bcd", 0, 1),
            (b"\xc3\xa9\xe2\x95\x90", 0, "\u00e9\u2550", 0, 2),
            (b"top\x1b[2;3r\x1b[3;1Hx\ny", 2, " y", 2, 2),  # scrolled inside the region
            (b"\x1b[5;1Hlast\x1b[1;1H\x1bMup", 0, "up", 0, 2),
        ]
        for data, row, text, cr, cc in cases:
            with self.subTest(data=data):
                t = fed(data)
                self.assertEqual(t.text(row).rstrip(), text)
                self.assertEqual((t.row, t.col), (cr, cc))
                self.assertEqual(t.unknown, [])

    def test_erase_takes_the_pen_background(self):
        t = fed(b"\x1b[44mab\x1b[1;1H\x1b[K")
        self.assertEqual(t.cells[0][0][1][1], 4)
        self.assertEqual(t.cells[0][19][1][1], 4)

    def test_alternate_screen_is_left_as_it_was(self):
        t = fed(b"main\x1b[?1049h\x1b[2J\x1b[3;3Halt\x1b[?1049l")
        self.assertEqual(t.text(0).rstrip(), "main")
        self.assertEqual((t.row, t.col), (0, 4))

    def test_a_blank_looks_the_same_in_any_foreground(self):
        self.assertEqual(fed(b"\x1b[31;44m \x1b[1;1H").visible(), fed(b"\x1b[44m\x1b[X").visible())
        self.assertNotEqual(fed(b"\x1b[31;44m ").visible(), fed(b"\x1b[31;40m ").visible())

    def test_the_repeat_code_repeats_the_last_glyph(self):
        self.assertEqual(fed(b"x\x1b[3b").text(0).rstrip(), "xxxx")
        self.assertEqual(fed(b"\r \x1b[20b\x1b[6n", cols=80).replies, b"\x1b[1;22R")

    def test_status_requests_are_answered(self):
        t = fed(b"ab\x1b[5n\x1b[6n")
        self.assertEqual(t.replies, b"\x1b[0n\x1b[1;3R")

    def test_cursor_mode_and_visibility(self):
        t = fed(b"\x1b[?1h\x1b[?25l\x1b[4 q")
        self.assertEqual(t.arrow("B"), b"\x1bOB")
        self.assertIsNone(t.visible()[1])
        self.assertEqual(t.visible(), fed(b"\x1b[?25l").visible())  # a hidden cursor has no shape
        t.feed(b"\x1b[?25h")
        self.assertEqual(t.visible()[2], 4)
        self.assertEqual(fed(b"").arrow("B"), b"\x1b[B")


class FrameBoundTest(unittest.TestCase):
    def bound(self, setup, change, rows=5, cols=20):
        t = fed(setup, rows, cols)
        before = snapshot(t)
        t.feed(change)
        return frame_bound(before, snapshot(t))

    def test_known_cheapest_changes(self):
        # (screen first, then the change, the fewest bytes for it)
        cases = [
            (b"", b"", 0),
            (b"", b"a", 1),  # at the cursor, in the pen in force
            (b"", b"\x1b[31ma", 6),  # a new colour first
            (b"", b"\x1b[3;1Ha", 1 + 2),  # two line feeds beat any sequence
            (b"ab", b"\x08z", 2),  # back one, then the glyph
            (b"", b"\xe2\x95\x90", 3),  # a glyph outside ASCII costs its UTF-8
            (b"", b"\x1b(0q\x1b(B", 1),  # a line-drawing glyph is 1 byte
            (b"", b"\x1b[?25l", 6),
        ]
        for setup, change, want in cases:
            with self.subTest(change=change):
                self.assertEqual(self.bound(setup, change), want)

    def test_the_repeat_code_and_any_pen(self):
        t = fed(b"")
        before = snapshot(t)
        t.feed(b"\x1b[31m" + "\u2550".encode() * 10)
        after = snapshot(t)
        self.assertEqual(frame_bound(before, after), 5 + 30)
        self.assertEqual(frame_bound(before, after, rep=True), 5 + 3 + 4)  # the glyph, then ESC [ 9 b
        self.assertEqual(frame_bound(before, after, any_pen=True), 30)  # the pen may be left right
        self.assertEqual(frame_bound(before, after, rep=True, any_pen=True), 3 + 4)
        # Repeating only pays for a run: a glyph with different ones between does not.
        t = fed(b"")
        before = snapshot(t)
        t.feed(b"abab")
        self.assertEqual(frame_bound(before, snapshot(t), rep=True), 4)

    def test_blank_in_another_foreground_is_no_change(self):
        # A blank shows only its background: repainting it is not a change.
        self.assertEqual(self.bound(b"\x1b[44m   \x1b[1;1H", b"\x1b[31;44m   \x1b[1;1H"), 0)

    def test_erasing_from_the_cursor_over_blanks_that_are_right(self):
        # Erase across a box row: after the left border the cursor erases
        # the old inner borders at once, then jumps to the right border.
        setup = b"\x1b[1;6Hx\x1b[1;12Hx\x1b[1;1H"
        change = b"|\x1b[18X\x1b[18C|"
        self.assertLessEqual(self.bound(setup, change, cols=40), len(change))

    def test_never_above_a_writer_in_reading_order(self):
        # Random frames written by plain means, each piece after the one
        # before in reading order and none over another, as the bound assumes: it may never exceed
        # the bytes that made them.
        rng = random.Random(7)
        pens = [b"\x1b[0m", b"\x1b[97;44m", b"\x1b[93;40m", b"\x1b[37;44m", b"\x1b[1;31m"]
        texts = ["x", "ab", "\u2551\u2551", "  ", "\u00e9t\u00e9", "abcdefgh"]
        rows, cols = 8, 30

        def frame():
            starts = sorted(rng.sample(range(rows * cols - 10), rng.randint(1, 10)))
            out = []
            for k, start in enumerate(starts):
                room = (starts[k + 1] if k + 1 < len(starts) else rows * cols) - start
                r, c = divmod(start, cols)
                out.append(b"\x1b[%d;%dH" % (r + 1, c + 1))
                out.append(rng.choice(pens))
                kind = rng.randrange(4)
                if kind == 1 and room < cols - c:
                    kind = 0  # an erase to the end would reach the next piece
                if kind == 0:
                    out.append(b"\x1b[%dX" % rng.randint(1, min(room, cols - c)))
                elif kind == 1:
                    out.append(b"\x1b[K")
                else:
                    out.append(rng.choice(texts)[:room].encode())
            return b"".join(out)

        for case in range(400):
            setup, change = frame(), frame()
            with self.subTest(case=case, setup=setup, change=change):
                plain = self.bound(setup, change, rows=rows, cols=cols)
                self.assertLessEqual(plain, len(change))
                if case % 10 == 0:  # repeating can only help
                    t = fed(setup, rows, cols)
                    before = snapshot(t)
                    t.feed(change)
                    self.assertLessEqual(frame_bound(before, snapshot(t), rep=True), plain)

    def test_costs_are_the_shortest_forms(self):
        self.assertEqual(move_cost(0, 0, 0, 0), 0)
        self.assertEqual(move_cost(3, 5, 0, 0), 3)  # ESC [ H
        self.assertEqual(move_cost(3, 5, 3, 0), 1)  # CR
        self.assertEqual(move_cost(3, 5, 4, 5), 1)  # LF
        self.assertEqual(move_cost(3, 5, 3, 30), 5)  # ESC [ 2 5 C
        self.assertEqual(move_cost(0, 0, 9, 39), 8)  # ESC [ 1 0 ; 4 0 H
        self.assertEqual(sgr_cost(DEFAULT_PEN, DEFAULT_PEN), 0)
        self.assertEqual(sgr_cost(DEFAULT_PEN, BLUE_WHITE), 8)  # ESC [ 9 7 ; 4 4 m
        bold = (15, 4, True, False, False, False, False)
        self.assertEqual(sgr_cost(bold, DEFAULT_PEN), 3)  # ESC [ m


class SessionTest(unittest.TestCase):
    def test_a_status_request_split_over_reads_is_answered_once(self):
        # The program asks in two pieces, then shows what came back.
        script = "stty raw -echo; printf '\\033['; sleep 0.2; printf '5n'; head -c 4 | od -An -c | tr -s ' '"
        work = workdir.make()
        s = Session(["/bin/sh", "-c", script], work)
        try:
            s.read_quiet(3000, 500)
            s.read_quiet(3000, 300)
            self.assertIn("033 [ 0 n", s.term.screen_text())
        finally:
            s.stop()
            workdir.remove(work)


if __name__ == "__main__":
    unittest.main()
