"""The fewest bytes a writer could send to turn one screen into another.

The model, and so what the bound means:
- The terminal starts with the screen, cursor and pen it had; it must end
  showing the new cells, with the cursor where the new frame has it (when
  shown), its visibility and shape.
- A writer may print glyphs (a cell's UTF-8 bytes; 1 byte for the glyphs of
  the VT100 line-drawing set, not counting the shifts into it, so the bound
  stays below a writer that uses it), move the cursor (CUP, CHA, VPA,
  CUU/CUD/CUF/CUB, CR, LF, BS, each at its shortest form, vertical and
  horizontal moves combined), erase (ECH over a run of blanks, EL to the end
  of the line, ED of the whole screen once at the start) in the background
  of its pen, reprint up to 8 unchanged cells to bridge a gap, and change
  colours with the shortest SGR (changing only what differs, or a reset with
  what is needed).
- Cells are written in reading order, with the pen and cursor carried from
  one change to the next; within that order the cost is minimised exactly
  (a search over the pen and cursor after each changed cell).
- With rep=True, a glyph may be followed by the repeat code (CSI n b, what
  terminfo's rep gives on xterm-256color) to write it again over the next n
  cells of its row, for 3 bytes and the digits of n.
- With any_pen=True the writer may start with any pen the new frame uses:
  the bound for any writer, which could have left the colours right, beside
  the one from the pen the program itself left.
Glyph, move, erase and colour costs are those of xterm-256color. The model
leaves out tricks no writer here uses (scrolling, insert/delete lines), so a
writer using them could go below it.
"""

import bisect

from termmodel import ACS_GLYPHS, DEFAULT_PEN

BRIDGE = 8


def norm(cell):
    """A cell as the eye sees it: a plain blank shows only its background."""
    ch, (fg, bg, bold, dim, ul, blink, rev) = cell
    if ch == " " and not ul and not rev:
        return (bg,)
    return cell


def glyph_cost(ch):
    if ch in ACS_GLYPHS:
        return 1
    return len(ch.encode("utf-8"))


def _colour(n, base):
    if n < 0:
        return str(base + 9)
    if n < 8:
        return str(base + n)
    if n < 16:
        return str(base + 60 + n - 8)
    return "%d;5;%d" % (base + 8, n)


def _params(a, b):
    """SGR parameters taking pen a to pen b without a reset."""
    out = []
    if (a[2] and not b[2]) or (a[3] and not b[3]):
        out.append("22")
        a = (a[0], a[1], False, False) + a[4:]
    if b[2] and not a[2]:
        out.append("1")
    if b[3] and not a[3]:
        out.append("2")
    for i, on, off in ((4, "4", "24"), (5, "5", "25"), (6, "7", "27")):
        if a[i] != b[i]:
            out.append(on if b[i] else off)
    if a[0] != b[0]:
        out.append(_colour(b[0], 30))
    if a[1] != b[1]:
        out.append(_colour(b[1], 40))
    return out


_sgr_memo = {}


def sgr_cost(a, b):
    if a == b:
        return 0
    key = (a, b)
    if key not in _sgr_memo:
        plain = 3 + len(";".join(_params(a, b)))
        reset_params = _params(DEFAULT_PEN, b)
        reset = 3 + (len(";" + ";".join(reset_params)) if reset_params else 0)
        _sgr_memo[key] = min(plain, reset)
    return _sgr_memo[key]


def _num(n):
    return "" if n == 1 else str(n)


def _horizontal(c0, c1):
    if c0 == c1:
        return 0
    d = c1 - c0
    options = [3 + len(_num(c1 + 1))]  # CHA
    if d > 0:
        options.append(3 + len(_num(d)))  # CUF
    else:
        options.append(3 + len(_num(-d)))  # CUB
        options.append(-d)  # BS
    if c1 == 0:
        options.append(1)  # CR
    else:
        options.append(1 + 3 + len(_num(c1)))  # CR, CUF
    return min(options)


def move_cost(r0, c0, r1, c1, rows=25):
    if (r0, c0) == (r1, c1):
        return 0
    cup = 3 + (len(str(r1 + 1)) if (r1, c1) != (0, 0) else 0) + (1 + len(str(c1 + 1)) if c1 > 0 else 0)
    if r1 > 0 and c1 == 0:
        cup = 3 + len(str(r1 + 1))
    if r0 == r1:
        return min(cup, _horizontal(c0, c1))
    d = r1 - r0
    vertical = [3 + len(_num(r1 + 1))]  # VPA
    if d > 0:
        vertical.append(3 + len(_num(d)))  # CUD
        vertical.append(d)  # LF
    else:
        vertical.append(3 + len(_num(-d)))  # CUU
        vertical.append(2 * -d)  # RI
    return min(cup, min(vertical) + _horizontal(c0, c1))


def _erase_pens(pen, bg):
    """Pens that erase in bg: the one in force with only bg changed, or a
    reset to plain bg (an erase shows nothing of the foreground)."""
    return {(pen[0], bg) + pen[2:], (-1, bg, False, False, False, False, False)}


def _search(before, after, pen, cursor, rows, cols, rep=False, pens=()):
    """Exact minimum, in the model, of writing the changed cells in order;
    pens: more pens the writer may start with."""
    changed = [(r, c) for r in range(rows) for c in range(cols) if norm(before[r][c]) != norm(after[r][c])]
    # run_end[r][c]: the end of the run of blanks in one background from (r, c).
    run_end = []
    for r in range(rows):
        ends = [0] * (cols + 1)
        ends[cols] = cols
        for c in range(cols - 1, -1, -1):
            n = norm(after[r][c])
            ends[c] = c
            if len(n) == 1:
                ends[c] = ends[c + 1] if c + 1 < cols and norm(after[r][c + 1]) == n else c + 1
        run_end.append(ends)
    frontier = {0: {(p, cursor[0], cursor[1], False): 0 for p in set(pens) | {pen}}}
    best_end = {}

    def offer(j, key, cost):
        bucket = frontier.setdefault(j, {})
        if cost < bucket.get(key, 1 << 60):
            bucket[key] = cost

    while frontier:
        i = min(frontier)
        states = frontier.pop(i)
        if i == len(changed):
            best_end = states
            break
        r, c = changed[i]
        ch, look = target = after[r][c]
        n = norm(target)
        blank_here = len(n) == 1
        if blank_here:
            end = run_end[r][c]
            j = bisect.bisect_left(changed, (r, end), i)
            k = end - c
            erase = 3 if end == cols else 3 + len(_num(k))
        for (p, cr, cc, wrap), cost in states.items():
            # Reach (r, c): a move, or reprinting the unchanged cells between.
            ways = [(move_cost(cr, cc, r, c, rows), p)]
            if wrap and (cr + 1, 0) == (r, c):
                ways.append((0, p))
            if not wrap and cr == r and 0 < c - cc <= BRIDGE:
                bp, b = p, 0
                for x in range(cc, c):
                    bch, blook = after[r][x]
                    b += sgr_cost(bp, blook) + glyph_cost(bch)
                    bp = blook
                ways.append((b, bp))
            for mv, p2 in ways:
                total = cost + mv + sgr_cost(p2, look) + glyph_cost(ch)
                if c == cols - 1:
                    offer(i + 1, (look, r, c, True), total)
                else:
                    offer(i + 1, (look, r, c + 1, False), total)
                # The glyph again over the next m cells, up to a changed one.
                m = 1
                while rep and c + m < cols and after[r][c + m] == target:
                    if norm(before[r][c + m]) != norm(after[r][c + m]):
                        end = c + m
                        j2 = bisect.bisect_left(changed, (r, end + 1), i)
                        key = (look, r, end, True) if end == cols - 1 else (look, r, end + 1, False)
                        offer(j2, key, total + 3 + len(_num(m)))
                    m += 1
                if blank_here:
                    for ep in _erase_pens(p2, n[0]):
                        offer(j, (ep, r, c, False), cost + mv + sgr_cost(p2, ep) + erase)
            # Or erase from where the cursor stands, over blanks that are
            # already right, instead of moving first.
            if blank_here and not wrap and cr == r and cc < c and norm(after[r][cc]) == n and run_end[r][cc] > c:
                k = end - cc
                for ep in _erase_pens(p, n[0]):
                    offer(j, (ep, r, cc, False), cost + sgr_cost(p, ep) + (3 if end == cols else 3 + len(_num(k))))
    return best_end


def frame_bound(before, after, rep=False, any_pen=False):
    """before/after: snapshots of termmodel.Terminal taken with snapshot()."""
    b_cells, b_cursor, b_vis, b_style, pen = before
    a_cells, a_cursor, a_vis, a_style, _ = after
    rows, cols = len(a_cells), len(a_cells[0])

    def finish(ends, extra):
        best = 1 << 60
        for (_, r, c, _), cost in ends.items():
            tail = move_cost(r, c, a_cursor[0], a_cursor[1], rows) if a_vis else 0
            best = min(best, extra + cost + tail)
        return best + (6 if a_vis != b_vis else 0) + (5 if a_vis and a_style != b_style else 0)

    pens = {cell[1] for line in a_cells for cell in line} if any_pen else ()
    best = finish(_search(b_cells, a_cells, pen, b_cursor, rows, cols, rep, pens), 0)
    # Clearing the whole screen first, in a background the new frame uses:
    # tried only where it could win, since it must print every glyph after.
    glyphs = sum(glyph_cost(cell[0]) for line in a_cells for cell in line if len(norm(cell)) != 1)
    if rep or 4 + glyphs < best:
        for bg in sorted({norm(cell)[0] for line in a_cells for cell in line if len(norm(cell)) == 1}):
            cleared = [[(" ", (-1, bg, False, False, False, False, False))] * cols for _ in range(rows)]
            for p in _erase_pens(pen, bg):
                best = min(best, finish(_search(cleared, a_cells, p, b_cursor, rows, cols, rep), sgr_cost(pen, p) + 4))
    return best


def snapshot(term):
    return (
        [list(line) for line in term.cells],
        (term.row, min(term.col, term.cols - 1)),
        term.cursor_visible,
        term.cursor_style,
        term.pen,
    )


def blank_snapshot(rows=25, cols=80):
    """A terminal's screen as it starts: all blank, the cursor home."""
    return ([[(" ", DEFAULT_PEN)] * cols for _ in range(rows)], (0, 0), True, 0, DEFAULT_PEN)
