#include "platform/writer.h"

#include <cstring>
#include <vector>

#include "console/cp437.h"

namespace tavo {

namespace {
using Layout = AreaLayout;

// The writer counts rows from 0; -1 where the row is not shown.
int TermRow(const Layout& l, int row) { return AreaWindowRow(l, row + 1); }

// A count of 1 is the terminal's default and is left out: n = 1 with 'C' gives ESC [ C, n = 12
// gives ESC [ 12 C. Callers pass n above 0, since a move by 0 is taken as a move by 1.
void AppendCsi(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) AppendDecimal(out, n);
    out += final;
}

// Takes 0-based positions, sends 1-based ones and leaves out what defaults to 1: (0, 0) gives ESC
// [ H, (4, 0) gives ESC [ 5 H and (0, 9) gives ESC [ 1 ; 10 H.
void AppendCup(std::string& out, int row, int col) {
    out += "\x1b[";
    if (row != 0 || col != 0) AppendDecimal(out, row + 1);
    if (col != 0) {
        out += ';';
        AppendDecimal(out, col + 1);
    }
    out += 'H';
}

// Leaves in best the shortest move along the row, empty when there is none to make. From 40 to 5
// the relative ESC [ 35 D takes 5 bytes and the absolute ESC [ 6 G only 4, so the absolute one
// wins; a tie keeps the relative move.
void Horizontal(int from, int to, std::string& best) {
    best.clear();
    if (from == to) return;
    if (to == 0) {
        best = "\r";
        return;
    }
    if (to > from) {
        AppendCsi(best, to - from, 'C');
    } else if (from - to <= 3) {
        best.assign(static_cast<std::size_t>(from - to), '\b');
    } else {
        AppendCsi(best, from - to, 'D');
    }
    std::string other;
    AppendCsi(other, to + 1, 'G');
    if (other.size() < best.size()) best = other;
}

// The cheapest of an absolute move and the relative ones.
void MoveString(const Writer& w, int row, int col, std::string& best) {
    best.clear();
    if (w.term.row == row && w.term.col == col) return;
    AppendCup(best, row, col);
    // Without a known starting point a relative move could land anywhere, so the absolute one
    // stands.
    if (w.term.row < 0 || w.term.col < 0) return;
    std::string rel;
    const int dr = row - w.term.row;
    // Line feeds keep the column and, as row lies inside the window, never go past the bottom
    // line, where they would scroll. From (10, 40) to (11, 40) this is 1 byte against 8 for ESC [
    // 12 ; 41 H.
    if (dr > 0 && dr <= 3)
        rel.assign(static_cast<std::size_t>(dr), '\n');  // output is raw: LF only moves down
    else if (dr > 0)
        AppendCsi(rel, dr, 'B');
    else if (dr < 0)
        AppendCsi(rel, -dr, 'A');
    std::string h;
    Horizontal(w.term.col, col, h);
    rel += h;
    if (rel.size() < best.size()) best = rel;
}

void AppendGlyph(Writer& w, std::uint8_t ch, std::string& out) {
    if (w.caps.utf8) {
        if (w.term.lineDrawing) {
            out += w.caps.lineDrawingOff;
            w.term.lineDrawing = false;
        }
        AppendUtf8(out, Cp437ToUnicode(ch));
        return;
    }
    const char drawn = w.caps.lineDrawing[ch];
    if (drawn != 0) {
        if (!w.term.lineDrawing) out += w.caps.lineDrawingOn;
        w.term.lineDrawing = true;
        out += drawn;
        return;
    }
    if (w.term.lineDrawing) {
        out += w.caps.lineDrawingOff;
        w.term.lineDrawing = false;
    }
    out += Cp437ToAscii(ch);
}

// AppendSgr works from the rendition recorded last, so the record must change with every call or
// the next difference starts from the wrong colours.
void SetRendition(Writer& w, const Rendition& r, std::string& out) {
    AppendSgr(out, w.term.sgr, w.term.sgrKnown, r, w.caps.sgrOffCodes);
    w.term.sgr = r;
    w.term.sgrKnown = true;
}

void Advance(Writer& w, int n) {
    w.term.col += n;
    // At the last column the terminal waits to wrap: where the cursor then
    // is differs between terminals, so the next move is absolute.
    if (w.term.col >= w.termCols) w.term.row = w.term.col = -1;
}

void AppendCell(Writer& w, std::uint16_t cell, std::string& out) {
    Rendition r;
    r = AttributeRendition(static_cast<std::uint8_t>(cell >> 8), w.caps.colours);
    SetRendition(w, r, out);
    AppendGlyph(w, static_cast<std::uint8_t>(cell & 0xff), out);
    Advance(w, 1);
}

// Blanks n cells in the rendition the caller has set. toEnd promises that the run reaches the
// window's last column.
void Spaces(Writer& w, int row, int col, int n, bool toEnd, std::string& out) {
    if (n <= 0) return;
    std::string move;
    MoveString(w, row, col, move);
    out += move;
    w.term.row = row;
    w.term.col = col;
    if (w.caps.backColourErase) {
        if (toEnd)
            out += "\x1b[K";
        else
            AppendCsi(out, n, 'X');
        // Both erase codes leave the cursor where it is, so the recorded column stays at the start
        // of the run.
        return;
    }
    if (w.term.lineDrawing) {
        out += w.caps.lineDrawingOff;
        w.term.lineDrawing = false;
    }
    out.append(static_cast<std::size_t>(n), ' ');
    Advance(w, n);
}

void PaintMargins(Writer& w, const Layout& l, int border, std::string& out) {
    Rendition r;
    r = BackgroundRendition(border, w.caps.colours);
    SetRendition(w, r, out);
    const int areaRows = l.dropRow24 ? kRows - 1 : kRows;
    for (int tr = 0; tr < w.termRows; ++tr) {
        if (tr >= l.top && tr < l.top + areaRows) {
            Spaces(w, tr, 0, l.left, false, out);
            Spaces(w, tr, l.left + kCols, w.termCols - l.left - kCols, true, out);
        } else {
            Spaces(w, tr, 0, w.termCols, true, out);
        }
    }
}

bool Margins(const Writer& w) { return w.termRows > kRows || w.termCols > kCols; }

void FullRepaint(Writer& w, const Layout& l, const Frame& f, std::string& out) {
    if (w.term.lineDrawing || !w.caps.utf8) out += w.caps.lineDrawingOff;
    w.term.lineDrawing = false;
    w.shown.fill(kUnknownCell);
    if (Margins(w)) {
        Rendition r;
        r = BackgroundRendition(f.border, w.caps.colours);
        SetRendition(w, r, out);
        out += "\x1b[H\x1b[2J";
        w.term.row = w.term.col = 0;
        if (!w.caps.backColourErase) PaintMargins(w, l, f.border, out);
    } else {
        // The clear paints the commonest blank, so those cells cost nothing.
        int count[256] = {};
        for (std::uint16_t cell : f.cells)
            if ((cell & 0xff) == ' ') ++count[cell >> 8];
        int best = 0;
        for (int a = 1; a < 256; ++a)
            if (count[a] > count[best]) best = a;
        Rendition r;
        r = AttributeRendition(static_cast<std::uint8_t>(best), w.caps.colours);
        SetRendition(w, r, out);
        // The erase leaves the cursor where it is: only an unknown one goes home.
        if (w.term.row < 0 || w.term.col < 0) {
            out += "\x1b[H";
            w.term.row = w.term.col = 0;
        }
        out += "\x1b[2J";
        if (w.caps.backColourErase) w.shown.fill(static_cast<std::uint32_t>((best << 8) | ' '));
    }
    w.shownBorder = f.border;
    w.valid = true;
}

void ShowEnlargeRequest(Writer& w, std::string& out) {
    if (w.term.lineDrawing) out += w.caps.lineDrawingOff;
    w.term.lineDrawing = false;
    out += "\x1b[0m\x1b[H\x1b[2J";
    w.term.sgrKnown = false;
    // The last column stays empty, so no terminal wraps or scrolls.
    const int width = w.termCols > 1 ? w.termCols - 1 : 1;
    for (const RequestLine& line : LayOutEnlargeRequest(w.termRows, w.termCols, width)) {
        AppendCup(out, line.row, line.col);
        out += line.text;
    }
    w.term.row = w.term.col = -1;
    if (w.term.cursorVisible != 0) out += w.caps.cursorHide;
    w.term.cursorVisible = 0;
    w.valid = true;
    w.tooSmall = true;
}

// The cells after c (just written) that hold the same glyph and colours,
// up to the last of them that is changed, in one repeat code where that is
// shorter than writing the changed ones; c ends on the last cell covered.
void RepeatRun(Writer& w, const Frame& f, std::size_t base, int& c, std::string& out) {
    const std::uint16_t want = f.cells[base + static_cast<std::size_t>(c)];
    int run = 0;
    int changed = 0;
    for (int n = 1; c + n < kCols && f.cells[base + static_cast<std::size_t>(c + n)] == want; ++n) {
        // run stops at the last changed cell, so the repeat covers unchanged cells only in
        // between; changed counts those that would otherwise have to be written.
        if (w.shown[base + static_cast<std::size_t>(c + n)] != want) {
            run = n;
            ++changed;
        }
    }
    if (run == 0) return;
    // AppendGlyph is called only to measure the glyph and may switch the character set in the
    // record, so the record is put back.
    const TermState before = w.term;
    std::string glyph;
    AppendGlyph(w, static_cast<std::uint8_t>(want & 0xff), glyph);
    w.term = before;
    std::string code;
    AppendCsi(code, run, 'b');
    // Ten changed cells of a 3-byte UTF-8 glyph cost 30 bytes against 5 for ESC [ 10 b. Three
    // ASCII cells cost 3 against 4 and are written singly.
    if (code.size() >= glyph.size() * static_cast<std::size_t>(changed)) return;
    out += code;
    Advance(w, run);
    for (int n = 1; n <= run; ++n) w.shown[base + static_cast<std::size_t>(c + n)] = want;
    c += run;
}

// Stops before a changed cell once out has reached limit; false then.
bool RenderRow(Writer& w, const Layout& l, const Frame& f, int row, std::size_t limit, std::string& out) {
    const int tr = TermRow(l, row);
    if (tr < 0) return true;
    const std::size_t base = static_cast<std::size_t>(row * kCols);
    int c = 0;
    while (c < kCols) {
        const std::uint16_t want = f.cells[base + static_cast<std::size_t>(c)];
        if (w.shown[base + static_cast<std::size_t>(c)] == want) {
            ++c;
            continue;
        }
        if (out.size() >= limit) {
            return false;
        }
        std::string move;
        MoveString(w, tr, l.left + c, move);
        const int from = w.term.col - l.left;
        if (!move.empty() && w.term.row == tr && from >= 0 && from < c &&
            static_cast<std::size_t>(c - from) <= move.size()) {
            // Writing the few unchanged cells in between may beat a move.
            const TermState before = w.term;
            std::string fill;
            for (int k = from; k < c; ++k) AppendCell(w, f.cells[base + static_cast<std::size_t>(k)], fill);
            if (fill.size() <= move.size() && w.term.row == tr) {
                out += fill;
                move.clear();
            } else {
                w.term = before;
            }
        }
        out += move;
        w.term.row = tr;
        w.term.col = l.left + c;
        if (w.caps.backColourErase && (want & 0xff) == ' ') {
            int n = 1;
            while (c + n < kCols && f.cells[base + static_cast<std::size_t>(c + n)] == want) ++n;
            const bool toEnd = c + n == kCols && l.left + kCols == w.termCols;
            // A blank and its repeat leave the cursor after the run, where
            // an erase leaves it at the run's start: where something changed
            // follows in the row, the repeat saves the move to it.
            bool changedAfter = false;
            for (int k = c + n; w.repeat && !toEnd && k < kCols && !changedAfter; ++k)
                changedAfter =
                    w.shown[base + static_cast<std::size_t>(k)] != f.cells[base + static_cast<std::size_t>(k)];
            if (n >= 8 && !changedAfter) {
                Rendition r;
                r = AttributeRendition(static_cast<std::uint8_t>(want >> 8), w.caps.colours);
                SetRendition(w, r, out);
                if (toEnd)
                    out += "\x1b[K";
                else
                    AppendCsi(out, n, 'X');
                for (int k = 0; k < n; ++k) w.shown[base + static_cast<std::size_t>(c + k)] = want;
                c += n;
                continue;
            }
        }
        AppendCell(w, want, out);
        w.shown[base + static_cast<std::size_t>(c)] = want;
        if (w.repeat) RepeatRun(w, f, base, c, out);
        ++c;
    }
    return true;
}

void PlaceCursor(Writer& w, const Layout& l, const Frame& f, std::string& out) {
    const int row = f.row < 1 ? 0 : (f.row > kRows ? kRows - 1 : f.row - 1);
    const int col = f.col < 1 ? 0 : (f.col > kCols ? kCols - 1 : f.col - 1);
    const int tr = TermRow(l, row);
    const bool visible = f.shape.visible && tr >= 0;
    if (!visible) {
        if (w.term.cursorVisible != 0) out += w.caps.cursorHide;
        w.term.cursorVisible = 0;
        return;
    }
    std::string move;
    MoveString(w, tr, l.left + col, move);
    out += move;
    w.term.row = tr;
    w.term.col = l.left + col;
    if (w.term.cursorVisible != 1) {
        if (w.term.cursorInsert >= 0 && !w.cursorReshow.empty()) {
            out += w.cursorReshow;
        } else {
            // Some terminals' show sequence resets the shape, so the shape follows it.
            out += w.caps.cursorShow;
            w.term.cursorInsert = -1;
        }
        w.term.cursorVisible = 1;
    }
    const int insert = f.shape.start <= 5 ? 1 : 0;
    const std::string& shape = insert ? w.caps.shapeInsert : w.caps.shapeOverwrite;
    if (insert != w.term.cursorInsert) out += shape;
    w.term.cursorInsert = insert;
}

// The margins, the changed cells and the cursor; false where the cells were
// cut short at limit.
bool DrawFrame(Writer& w, const Layout& l, const Frame& f, std::size_t limit, std::string& out) {
    if (f.border != w.shownBorder && Margins(w)) PaintMargins(w, l, f.border, out);
    w.shownBorder = f.border;
    for (int row = 0; row < kRows; ++row)
        if (!RenderRow(w, l, f, row, limit, out)) return false;
    PlaceCursor(w, l, f, out);
    return true;
}

// Where most of the screen changes, clearing it and drawing the frame's
// cells on the blank may take fewer bytes than changing cell by cell: both
// are drawn on copies of the writer and the shorter wins. A change of fewer
// cells than a row is never worth the trial.
bool ClearingIsShorter(const Writer& w, const Layout& l, const Frame& f) {
    int changed = 0;
    for (std::size_t i = 0; i < kCells; ++i)
        if (w.shown[i] != f.cells[i]) ++changed;
    if (changed < kCols) return false;
    std::string kept;
    Writer keeping = w;
    DrawFrame(keeping, l, f, kept.max_size(), kept);
    std::string cleared;
    Writer clearing = w;
    FullRepaint(clearing, l, f, cleared);
    DrawFrame(clearing, l, f, cleared.max_size(), cleared);
    return cleared.size() < kept.size();
}
}  // namespace

// acsc is a list of pairs, a line-drawing letter and the byte this terminal wants for it. "qqxx"
// maps 0xC4 and 0xCD to 'q', and 0xB3 and 0xBA to 'x'. Bytes without a pair stay 0, as all do when
// acsc is null.
void MapLineDrawing(const char* acsc, TerminalCaps& caps) {
    caps.lineDrawing.fill(0);
    if (acsc == nullptr) return;
    // Which line-drawing character stands for each CP437 byte; doubled lines
    // have no line-drawing form of their own and take the single ones.
    struct Pair {
        char vt;
        const char* bytes;
    };
    static const Pair kPairs[] = {
        {'l', "\xDA\xC9\xD6\xD5"},
        {'k', "\xBF\xBB\xB7\xB8"},
        {'m', "\xC0\xC8\xD3\xD4"},
        {'j', "\xD9\xBC\xBD\xBE"},
        {'q', "\xC4\xCD"},
        {'x', "\xB3\xBA"},
        {'t', "\xC3\xCC\xC6\xC7"},
        {'u', "\xB4\xB9\xB5\xB6"},
        {'w', "\xC2\xCB\xD1\xD2"},
        {'v', "\xC1\xCA\xCF\xD0"},
        {'n', "\xC5\xCE\xD8\xD7"},
        {'0', "\xDB"},
        {'a', "\xB1\xB2"},
        {'h', "\xB0"},
        {'f', "\xF8"},
        {'g', "\xF1"},
        {'y', "\xF3"},
        {'z', "\xF2"},
        {'{', "\xE3"},
        {'}', "\x9C"},
        {'~', "\xF9\xFA"},
        {'`', "\x04"},
    };
    // Testing both characters drops an odd one at the end and keeps the step of two from passing
    // the terminator.
    for (std::size_t i = 0; acsc[i] != '\0' && acsc[i + 1] != '\0'; i += 2) {
        for (const Pair& p : kPairs) {
            if (p.vt != acsc[i]) continue;
            for (const char* b = p.bytes; *b != '\0'; ++b)
                caps.lineDrawing[static_cast<unsigned char>(*b)] = acsc[i + 1];
        }
    }
}

void InitWriter(Writer& w, const TerminalCaps& caps, int rows, int cols) {
    w = Writer{};
    w.caps = caps;
    // A show sequence that sets more than the visibility (a blink mode, say)
    // needs sending whole only once: after the hide that only turns the
    // cursor off, turning it on again leaves the shape and modes as set.
    const std::string hide = "\x1b[?25l";
    const std::string show = "\x1b[?25h";
    const std::string& full = caps.cursorShow;
    if (caps.cursorHide == hide && full.size() > show.size() &&
        full.compare(full.size() - show.size(), show.size(), show) == 0)
        w.cursorReshow = show;
    if (caps.lineDrawingOn.empty() || caps.lineDrawingOff.empty()) w.caps.lineDrawing.fill(0);
    ResizeWriter(w, rows, cols);
}

// Beyond what a resize does, this drops the recorded colours, cursor visibility and shape, so each
// is sent again. The capabilities and the repeat flag are kept.
void ForgetTerminal(Writer& w, int rows, int cols) {
    ResizeWriter(w, rows, cols);
    w.term = TermState{};
    w.shownBorder = -1;
}

// Keeps the recorded colours and modes but not the cursor position. Clearing valid makes the next
// frame start with FullRepaint or the enlarge request.
void ResizeWriter(Writer& w, int rows, int cols) {
    w.termRows = rows;
    w.termCols = cols;
    w.valid = false;
    w.tooSmall = false;
    w.term.row = w.term.col = -1;
}

bool RenderFramePart(Writer& w, const Frame& frame, long long budget, std::string& out) {
    w.last = frame;
    w.haveLast = true;
    const Layout l = PlanArea(w.termRows, w.termCols);
    if (l.tooSmall) {
        if (!w.valid) ShowEnlargeRequest(w, out);
        return true;
    }
    if (!w.valid || ClearingIsShorter(w, l, frame)) FullRepaint(w, l, frame, out);
    const std::size_t limit = budget < 0 ? out.max_size() : out.size() + static_cast<std::size_t>(budget);
    return DrawFrame(w, l, frame, limit, out);
}

}  // namespace tavo
