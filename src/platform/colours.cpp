/*
 * Maps PC colour attributes to ANSI renditions and writes the SGR text that takes a terminal from
 * one rendition to another. AppendSgr compares two renditions and appends to the caller's string.
 * Nothing is remembered between calls, so the caller must keep what the terminal last got.
 */
#include "platform/colours.h"

namespace tavo {

namespace {
// The PC's colour bits are blue, green, red; ANSI's are red, green, blue.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One SGR sequence, its parameters added one at a time.
struct Sgr {
    std::string Text = "\x1b[";
    bool Empty = true;

    void Param(int n) {
        if (!Empty) Text += ';';
        Empty = false;
        AppendDecimal(Text, n);
    }
    // With bases 30 and 90, colour 4 gives 34 and colour 12 gives 94.
    void Colour(int colour, int base, int brightBase) {
        Param(colour >= 8 ? brightBase + (colour - 8) : base + colour);
    }
};
}  // namespace

void AppendDecimal(std::string& out, int n) {
    char buf[12];
    int len = 0;
    unsigned v = n < 0 ? 0u : static_cast<unsigned>(n);
    do {
        buf[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (len > 0) out += buf[--len];
}

AnsiColour PcToAnsi(int pc) { return AnsiColour{kPcToAnsi[pc & 7], (pc & 8) != 0}; }

Rendition AttributeRendition(std::uint8_t attr, int colours) {
    Rendition r;
    const AnsiColour fg = PcToAnsi(attr & 15);
    r.fg = fg.Ansi;
    if (fg.Bright) {
        if (colours >= 16)
            r.fg = fg.Ansi + 8;
        else
            r.bold = true;
    }
    // Bit 7 is blink, leaving three bits here: 0x9E blinks on background 4, its foreground 11, or
    // bold 3 below 16 colours.
    r.bg = PcToAnsi((attr >> 4) & 7).Ansi;
    r.blink = (attr & 0x80) != 0;
    return r;
}

Rendition BackgroundRendition(int pc, int colours) {
    const AnsiColour bg = PcToAnsi(pc);
    Rendition r;
    r.bg = (bg.Bright && colours >= 16) ? bg.Ansi + 8 : bg.Ansi;
    return r;
}

void AppendSgr(std::string& out, const Rendition& from, bool fromKnown, const Rendition& to, bool offCodes) {
    // Past here a known state differs somewhere, so change is never a bare ESC [ m, which would
    // reset everything.
    if (fromKnown && from == to) return;
    Sgr reset;
    // A reset brings the terminal's own default colours, not 7 on 0, so
    // both colours follow it.
    reset.Param(0);
    if (to.bold) reset.Param(1);
    if (to.blink) reset.Param(5);
    reset.Colour(to.fg, 30, 90);
    reset.Colour(to.bg, 40, 100);
    reset.Text += 'm';
    const bool off = fromKnown && ((from.bold && !to.bold) || (from.blink && !to.blink));
    if (!fromKnown || (off && !offCodes)) {
        out += reset.Text;
        return;
    }
    Sgr change;
    if (from.bold != to.bold) change.Param(to.bold ? 1 : 22);
    if (from.blink != to.blink) change.Param(to.blink ? 5 : 25);
    if (to.fg != from.fg) change.Colour(to.fg, 30, 90);
    if (to.bg != from.bg) change.Colour(to.bg, 40, 100);
    change.Text += 'm';
    // Dropping bold and blink while changing both colours can make the reset shorter: 0;37;40
    // against 22;25;37;40.
    out += change.Text.size() <= reset.Text.size() ? change.Text : reset.Text;
}

}  // namespace tavo
