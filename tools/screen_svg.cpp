#include "screen_svg.h"

#include <cstdio>

#include "console/cp437.h"

namespace tavo {

namespace {

// The colours of the PC's colour text mode.
const char* const kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                  "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                  "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

constexpr int kCellW = 10;
constexpr int kCellH = 20;
constexpr int kMargin = 12;  // the border colour around the text area
// DejaVu Sans Mono's advance is 0.602 em: 16.6 px fills a 10 px cell.
const char* const kFontSize = "16.6px";
constexpr int kBaseline = 15;

int CellChar(const Frame& s, int row, int col) { return s.cells[static_cast<std::size_t>(row * kCols + col)] & 0xff; }
int CellAttr(const Frame& s, int row, int col) { return s.cells[static_cast<std::size_t>(row * kCols + col)] >> 8; }

void Append(std::string& out, const char* format, int a, int b = 0, int c = 0, int d = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b, c, d);
    out += buf;
}

void AppendEscaped(std::string& out, char32_t code) {
    if (code == '&')
        out += "&amp;";
    else if (code == '<')
        out += "&lt;";
    else if (code == '>')
        out += "&gt;";
    else
        AppendUtf8(out, code);
}

void AppendText(std::string& out, const std::string& text) {
    for (char c : text) AppendEscaped(out, static_cast<unsigned char>(c));
}

// Blank cells draw no glyph, only their background.
bool Blank(int ch) { return ch == 0 || ch == ' ' || ch == 255; }

}  // namespace

void RenderScreenSvg(const Frame& s, const std::string& title, std::string& svg) {
    const int width = kCols * kCellW + 2 * kMargin;
    const int height = kRows * kCellH + 2 * kMargin;
    svg.clear();
    Append(svg,
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" width=\"%d\" height=\"%d\" viewBox=\"0 0 "
           "%d %d\">\n",
           width, height, width, height);
    svg += "<title>";
    AppendText(svg, title);
    svg += "</title>\n";
    // Blinking text blinks where the viewer runs CSS animations and is shown
    // lighter where it does not.
    svg += "<style>text{font-family:'DejaVu Sans Mono','Liberation Mono',Consolas,monospace;font-size:";
    svg += kFontSize;
    svg += ";white-space:pre}";
    svg +=
        ".b{opacity:.7;animation:blink 1.07s steps(1) infinite}"
        "@keyframes blink{50%{opacity:0}}</style>\n";
    Append(svg, "<rect width=\"%d\" height=\"%d\" fill=\"", width, height);
    svg += kPalette[s.border & 15];
    svg += "\"/>\n";
    Append(svg, "<g transform=\"translate(%d %d)\">\n", kMargin, kMargin);

    // Backgrounds: one rectangle for each run of a colour within a row.
    for (int r = 0; r < kRows; ++r) {
        int c = 0;
        while (c < kCols) {
            const int bg = (CellAttr(s, r, c) >> 4) & 7;
            int end = c + 1;
            while (end < kCols && ((CellAttr(s, r, end) >> 4) & 7) == bg) ++end;
            Append(svg, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"", c * kCellW, r * kCellH,
                   (end - c) * kCellW, kCellH);
            svg += kPalette[bg];
            svg += "\"/>\n";
            c = end;
        }
    }

    // Glyphs: one text element for each run of one colour, blanks trimmed
    // off its ends, every glyph placed on its own cell so that box lines
    // line up whatever the font's own advance.
    for (int r = 0; r < kRows; ++r) {
        int c = 0;
        while (c < kCols) {
            const int fg = CellAttr(s, r, c) & 0x8f;
            int end = c + 1;
            while (end < kCols && (CellAttr(s, r, end) & 0x8f) == fg) ++end;
            int first = c;
            int last = end;
            c = end;
            while (first < last && Blank(CellChar(s, r, first))) ++first;
            while (last > first && Blank(CellChar(s, r, last - 1))) --last;
            if (first == last) continue;
            svg += "<text x=\"";
            for (int k = first; k < last; ++k) Append(svg, k == first ? "%d" : " %d", k * kCellW);
            Append(svg, "\" y=\"%d\" fill=\"", r * kCellH + kBaseline);
            svg += kPalette[fg & 15];
            svg += (fg & 0x80) ? "\" class=\"b\">" : "\">";
            for (int k = first; k < last; ++k) {
                char32_t code = ' ';
                const int ch = CellChar(s, r, k);
                if (!Blank(ch)) code = Cp437ToUnicode(static_cast<std::uint8_t>(ch));
                AppendEscaped(svg, code);
            }
            svg += "</text>\n";
        }
    }

    // The cursor, as the scan lines of its shape (8 to a cell).
    if (s.shape.visible && s.row >= 1 && s.row <= kRows && s.col >= 1 && s.col <= kCols) {
        const int first = s.shape.start < 0 ? 0 : (s.shape.start > 7 ? 7 : s.shape.start);
        const int last = s.shape.end < first ? first : (s.shape.end > 7 ? 7 : s.shape.end);
        const int fg = CellAttr(s, s.row - 1, s.col - 1) & 15;
        Append(svg, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"", (s.col - 1) * kCellW,
               (s.row - 1) * kCellH + first * kCellH / 8, kCellW, (last - first + 1) * kCellH / 8);
        svg += kPalette[fg];
        svg += "\" class=\"b\"/>\n";
    }
    svg += "</g>\n</svg>\n";
}

}  // namespace tavo
