// Boxes, centred text, the error tone, the key legend, choice keys, notices
// and pop-up messages: the common look of every screen.
#pragma once

#include <span>
#include <string>

#include "console/console.h"

namespace tavo {

// The PC colours of the screens, as SetColor takes them; ColourBlink added to
// a foreground makes it blink.
enum PcColour : int {
    ColourBlack = 0,
    ColourBlue = 1,
    ColourRed = 4,
    ColourLightGray = 7,
    ColourLightBlue = 9,
    ColourYellow = 14,
    ColourWhite = 15,
    ColourBlink = 16,
};

// A cell attribute of these colours, as PrintAt takes it.
constexpr int Attribute(int fore, int back) { return fore | (back << 4); }

// Rows top..bottom, columns left..right-1, as DrawBox frames them.
struct Box {
    int Top;
    int Left;
    int Bottom;
    int Right;
};

// How a screen opens: cleared white on blue with the key legend, its title
// box, the box of its body where it has one (Top 0: none), and its title in
// TitleColour on black, the colour the screen goes on in.
struct ScreenOpening {
    int Border;  // the border colour, -1 to keep it
    Box TitleBox;
    int TitleBoxBack;  // the title box's background; its frame is white
    Box BodyBox;
    int TitleColour;
    int TitleRow;
    const char* Title;
};
void OpenScreen(Console& con, const ScreenOpening& opening);

// Double-line frame on rows top..bottom, columns left..right-1.
void DrawBox(Console& con, int top, int left, int bottom, int right);
void DrawBox(Console& con, const Box& box);
// Column of a centred text of the given length (halves go to the even neighbour).
int CentreColumn(int length);
void CenterText(Console& con, int row, const std::string& text);
// One line of a screen's text and the row it is centred on.
struct ScreenLine {
    int Row;
    const char* Text;
};
// Centres each line on its row, in the current colours.
void CentreLines(Console& con, std::span<const ScreenLine> lines);
void Beep(Console& con);
void ShowKeyLegend(Console& con);

// Waits for a key of valid (upper-case letters; Enter allowed only in the
// yes/no set "YN\r") or Esc, F1, F10; leaves the outcome in con.ChoiceKey
// and con.KeyStatus.
void ReadChoiceKey(Console& con, const std::string& valid);

// The red notice box on rows 19..21; returns at once.
void ShowNotice(Console& con, const std::string& text);
// A red box around text, answered with Y, N, Enter, Esc, F1 or F10; what it
// covered is put back before it returns.
void ShowMessage(Console& con, int row, int column, const std::string& text);
// The system's own one-line messages: row 8, centred frame.
void ShowCentredMessage(Console& con, const std::string& text);
// The same for a message that decides something: keys typed before it was
// in view are dropped, never taken as its answer.
void ShowCentredDecision(Console& con, const std::string& text);
// Waits for any key and throws it away.
void WaitAnyKey(Console& con);

}  // namespace tavo
