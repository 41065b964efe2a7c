// Boxes, centred text, the error tone, the key legend, choice keys, notices
// and pop-up messages: the common look of every screen.
#pragma once

#include <span>
#include <string>

#include "console/console.h"

namespace tavo {

// Double-line frame on rows top..bottom, columns left..right-1.
void DrawBox(Console& con, int top, int left, int bottom, int right);
// Column of a centred text of the given length (halves go to the even neighbour).
int CenterColumn(int length);
void CenterText(Console& con, int row, const std::string& text);
// One line of a screen's text and the row it is centred on.
struct ScreenLine {
    int row;
    const char* text;
};
// Centres each line on its row, in the current colours.
void CenterLines(Console& con, std::span<const ScreenLine> lines);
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
// Waits for any key and throws it away.
void WaitAnyKey(Console& con);

}  // namespace tavo
