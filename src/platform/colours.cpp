#include "platform/colours.h"

namespace tavo {

namespace {
// The PC's colour bits are blue, green, red; ANSI's are red, green, blue.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) {
    if (n >= 100) out += static_cast<char>('0' + n / 100);
    if (n >= 10) out += static_cast<char>('0' + (n / 10) % 10);
    out += static_cast<char>('0' + n % 10);
}

void AppendParam(std::string& out, bool& first, int n) {
    if (!first) out += ';';
    first = false;
    AppendNumber(out, n);
}

void AppendColour(std::string& out, bool& first, int colour, int base, int brightBase) {
    AppendParam(out, first, colour >= 8 ? brightBase + (colour - 8) : base + colour);
}
}  // namespace

void PcToAnsi(int pc, int& ansi, bool& bright) {
    ansi = kPcToAnsi[pc & 7];
    bright = (pc & 8) != 0;
}

void AnsiToPc(int ansi, bool bright, int& pc) {
    pc = kPcToAnsi[ansi & 7] | (bright ? 8 : 0);  // the map is its own inverse
}

void AttributeRendition(std::uint8_t attr, int colours, Rendition& r) {
    int ansi = 0;
    bool bright = false;
    PcToAnsi(attr & 15, ansi, bright);
    r.bold = false;
    r.fg = ansi;
    if (bright) {
        if (colours >= 16)
            r.fg = ansi + 8;
        else
            r.bold = true;
    }
    PcToAnsi((attr >> 4) & 7, ansi, bright);
    r.bg = ansi;
    r.blink = (attr & 0x80) != 0;
}

void BackgroundRendition(int pc, int colours, Rendition& r) {
    int ansi = 0;
    bool bright = false;
    PcToAnsi(pc, ansi, bright);
    r = Rendition{};
    r.bg = (bright && colours >= 16) ? ansi + 8 : ansi;
}

void AppendSgr(std::string& out, const Rendition& from, bool fromKnown, const Rendition& to) {
    if (fromKnown && from == to) return;
    out += "\x1b[";
    bool first = true;
    // Bold and blink can only be switched off all together with a reset.
    const bool reset = !fromKnown || (from.bold && !to.bold) || (from.blink && !to.blink);
    if (reset) {
        AppendParam(out, first, 0);
        if (to.bold) AppendParam(out, first, 1);
        if (to.blink) AppendParam(out, first, 5);
        // A reset brings the terminal's own default colours, not 7 on 0.
        AppendColour(out, first, to.fg, 30, 90);
        AppendColour(out, first, to.bg, 40, 100);
    } else {
        if (to.bold && !from.bold) AppendParam(out, first, 1);
        if (to.blink && !from.blink) AppendParam(out, first, 5);
        if (to.fg != from.fg) AppendColour(out, first, to.fg, 30, 90);
        if (to.bg != from.bg) AppendColour(out, first, to.bg, 40, 100);
    }
    out += 'm';
}

}  // namespace tavo
