// The screen writer: turns console frames into the fewest bytes that make
// the terminal show them, remembering what the terminal already shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/frame.h"
#include "devices/window.h"
#include "platform/colours.h"

namespace tavo {

// What the terminal can do, from its terminfo entry and the locale.
struct TerminalCaps {
    bool utf8 = true;
    int colours = 8;
    bool backColourErase = false;  // erasing fills with the current background
    bool sgrOffCodes = true;       // bold and blink can be turned off alone
    // Line-drawing set for terminals without UTF-8: the byte to send in
    // line-drawing mode for each CP437 byte, 0 where there is none.
    std::array<char, 256> lineDrawing{};
    std::string lineDrawingOn, lineDrawingOff;
    std::string cursorHide, cursorShow;
    // Cursor shapes: insert (start line 5 or above) and overwrite; empty
    // where the terminal cannot shape its cursor.
    std::string shapeInsert, shapeOverwrite;
    // The entry lists the repeat code (rep); many terminals that claim an
    // entry with it do not implement it, so the writer uses it only once the
    // terminal has shown that it works (Writer::repeat).
    bool repeatListed = false;
};

// Fills caps.lineDrawing from the terminfo acsc pairs.
void MapLineDrawing(const char* acsc, TerminalCaps& caps);

// What the writer knows of the terminal's own state, beyond its cells.
struct TermState {
    // The cursor, 0-based; -1 when not known (after the last column).
    int row = -1;
    int col = -1;
    Rendition sgr{};
    bool sgrKnown = false;
    bool lineDrawing = false;  // the line-drawing set is switched in
    int cursorVisible = -1;    // -1 unknown
    int cursorInsert = -1;
};

struct Writer {
    TerminalCaps caps;
    int termRows = 25;
    int termCols = 80;
    // The terminal's content is known (cells below are what it shows).
    bool valid = false;
    bool tooSmall = false;
    // What each cell of the text area shows; kUnknownCell where not known.
    std::array<std::uint32_t, kCells> shown{};
    int shownBorder = -1;
    TermState term;
    Frame last{};
    bool haveLast = false;
    // The terminal has shown that CSI n b repeats the glyph before it:
    // runs of one glyph are sent with it.
    bool repeat = false;
    // What turns the cursor on again once the whole show sequence and a
    // shape have gone out; empty where the whole sequence goes each time.
    std::string cursorReshow;
};

// What the device sends, once, to see whether the terminal repeats a glyph:
// a blank at column 1 of the cursor's row, repeated twenty times, then a
// cursor position request. The terminal that repeats reports column
// kRepeatProbeColumn; one that does not, column 2. Sent before the first
// frame, which clears the screen.
inline const char* const kRepeatProbe = "\r \x1b[20b\x1b[6n";
constexpr int kRepeatProbeColumn = 22;

constexpr std::uint32_t kUnknownCell = 0xFFFFFFFFu;

void InitWriter(Writer& w, const TerminalCaps& caps, int rows, int cols);
// A new window size: everything is drawn again on the next frame.
void ResizeWriter(Writer& w, int rows, int cols);
// The terminal may show anything, in any colours and cursor state (after a
// stop, say): the next frame draws everything and sets every state again.
void ForgetTerminal(Writer& w, int rows, int cols);
// Appends to out the bytes that bring the terminal from what it shows to
// frame, in parts: stops before a changed cell once about budget bytes
// (-1: no limit) are appended, and the writer knows exactly what the
// terminal will then show, so the next part, of this frame or of a newer
// one, goes on from there. True once the whole frame and its cursor are sent.
[[nodiscard]] bool RenderFramePart(Writer& w, const Frame& frame, long long budget, std::string& out);

}  // namespace tavo
