// PC colour numbers to the terminal's ANSI colours.
#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// The ANSI colour 0..7 of a PC colour 0..15 and whether it is the bright half.
void PcToAnsi(int pc, int& ansi, bool& bright);
void AnsiToPc(int ansi, bool bright, int& pc);

// How a terminal shows a cell attribute: colours as ANSI numbers, plus the
// bold and blink renditions.
struct Rendition {
    int fg = 7;  // 0..7, or 8..15 where the terminal has bright colours
    int bg = 0;  // 0..7, or 8..15 for a bright border
    bool bold = false;
    bool blink = false;
    bool operator==(const Rendition&) const = default;
};

// colours is the terminal's colour count: below 16 a bright foreground is
// shown bold and a bright background as its dark half.
void AttributeRendition(std::uint8_t attr, int colours, Rendition& r);
// The rendition of a plain background of PC colour pc (the border).
void BackgroundRendition(int pc, int colours, Rendition& r);
// Appends the SGR sequence that changes from to to; from.fg < 0 means the
// terminal's state is not known, so everything is set.
void AppendSgr(std::string& out, const Rendition& from, bool fromKnown, const Rendition& to);

}  // namespace tavo
