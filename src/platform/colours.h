// PC colour numbers to the terminal's ANSI colours.
#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// A PC colour 0..15 as the ANSI colour 0..7 and whether it is the bright half.
struct AnsiColour {
    int Ansi = 0;
    bool Bright = false;
};
[[nodiscard]] AnsiColour PcToAnsi(int pc);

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
[[nodiscard]] Rendition AttributeRendition(std::uint8_t attr, int colours);
// The rendition of a plain background of PC colour pc (the border).
[[nodiscard]] Rendition BackgroundRendition(int pc, int colours);
// Appends the SGR sequence that changes from to to; with !fromKnown the
// terminal's state is not known, so everything is set. offCodes: the
// terminal takes bold and blink back alone (SGR 22 and 25, which came after
// the VT100); without them only a full reset turns either off.
void AppendSgr(std::string& out, const Rendition& from, bool fromKnown, const Rendition& to, bool offCodes);
// The decimal digits of n (0 and up), as control sequences take numbers.
void AppendDecimal(std::string& out, int n);

}  // namespace tavo
