/*
 * Draws the parts the screens share on a Console and reads the answers given there. SetColor and
 * MoveCursor set state that the following writes use, so the order of calls decides the result,
 * while PrintAt takes its place and attribute as arguments. MessageBox joins both halves: it saves
 * the cells, draws the box, reads a key through ReadChoiceKey and restores the cells. The outcome
 * is left in con.KeyStatus and con.ChoiceKey, not in a return value.
 */
#include "console/toolkit.h"

#include <vector>

#include "console/cp437.h"

namespace tavo {

namespace {
// Code page 437 frame glyphs.
constexpr char kTopLeft = '\xC9';
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xBA';

// The result is inner + 2 characters long; a zero or negative inner leaves just the two end
// glyphs.
std::string Edge(char left, char fill, char right, int inner) {
    std::string s(1, left);
    s.append(static_cast<std::size_t>(inner > 0 ? inner : 0), fill);
    s += right;
    return s;
}

// The notice's frame, white on red.
constexpr int kNoticeFrame = Attribute(ColourWhite, ColourRed);

// 19 + 42 + 19 characters fill the 80 columns exactly.
const std::string kLegend = std::string(" F1 = Previous Menu") + std::string(42, ' ') + "F10 = Exit Program ";
}  // namespace

void DrawBox(Console& con, int top, int left, int bottom, int right) {
    // The two side glyphs take the other two columns: left 10 and right 20 give 8 inner cells, so
    // the frame covers columns 10 to 19.
    const int n = right - left - 2;
    con.MoveCursor(top, left, 0);
    con.WriteText(Edge(kTopLeft, kHorizontal, kTopRight, n));
    // The sides are drawn on the bottom row too; the bottom edge then overwrites them.
    for (int r = top + 1; r <= bottom; ++r) {
        con.MoveCursor(r, left);
        con.WriteText(Edge(kVertical, ' ', kVertical, n));
    }
    con.MoveCursor(bottom > top ? bottom : top, left);
    con.WriteText(Edge(kBottomLeft, kHorizontal, kBottomRight, n));
}

void DrawBox(Console& con, const Box& box) { DrawBox(con, box.Top, box.Left, box.Bottom, box.Right); }

void OpenScreen(Console& con, const ScreenOpening& opening) {
    con.SetColor(ColourWhite, ColourBlue, opening.Border);
    con.ClearScreen();
    ShowKeyLegend(con);
    // ShowKeyLegend leaves white on black behind, so the title box's colour has to be set after
    // it.
    con.SetColor(ColourWhite, opening.TitleBoxBack);
    DrawBox(con, opening.TitleBox);
    con.SetColor(ColourWhite, ColourBlack);
    if (opening.BodyBox.Top != 0) DrawBox(con, opening.BodyBox);
    con.SetColor(opening.TitleColour, ColourBlack);
    CenterText(con, opening.TitleRow, opening.Title);
}

int CentreColumn(int length) {
    // Twice the exact column (80 - L) / 2 + 1; an odd value is a half, which
    // goes to the even neighbour.
    const int twice = 80 - length + 2;
    // Length 11 gives 71, a column of 35.5, and goes to 36; length 13 gives 69, a column of 34.5,
    // and stays at 34.
    int col = twice / 2;
    if (twice % 2 != 0 && col % 2 != 0) ++col;
    return col < 1 ? 1 : col;
}

void CenterText(Console& con, int row, const std::string& text) {
    con.MoveCursor(row, CentreColumn(static_cast<int>(text.size())), 0);
    con.WriteText(text);
    con.MoveCursor(0, 1);
}

void CentreLines(Console& con, std::span<const ScreenLine> lines) {
    for (const ScreenLine& line : lines) CenterText(con, line.Row, line.Text);
}

void Beep(Console& con) { con.PlayTone(100, 1); }

void ShowKeyLegend(Console& con) {
    con.PrintAt(std::string(80, '_'), 24, 1, Attribute(ColourLightGray, ColourBlue));
    con.PrintAt(kLegend, 25, 1, Attribute(ColourLightGray, ColourBlack));
    con.SetColor(ColourWhite, ColourBlack);
}

void ReadChoiceKey(Console& con, const std::string& valid) {
    // Holds unless one of the leaving keys below replaces it; those return without an echo.
    con.KeyStatus = StatusAccepted;
    for (;;) {
        const std::optional<Key> key = con.ReadKey();
        con.ChoiceKey = key ? ChoiceText(*key) : std::string();
        if (!key) {
            con.AwaitInput();
            continue;
        }
        if (*key == Key::Esc) {
            con.KeyStatus = StatusEsc;
            return;
        }
        if (*key == Key::F1) {
            con.KeyStatus = StatusF1;
            return;
        }
        if (*key == Key::F10) {
            con.KeyStatus = StatusF10;
            return;
        }
        // Lets a typed y match the upper-case Y in valid.
        MakeAsciiUpper(con.ChoiceKey);
        // An extended key is two characters and never part of a set.
        if (con.ChoiceKey.size() == 1 && valid.find(con.ChoiceKey[0]) != std::string::npos) break;
        Beep(con);
    }
    // Enter stands for Y in exactly this set; in another set that holds it, it stays a carriage
    // return.
    if (con.ChoiceKey == "\r" && valid == "YN\r") con.ChoiceKey = "Y";
    con.WriteText(con.ChoiceKey);
}

void ShowNotice(Console& con, const std::string& text) {
    con.PrintAt(Edge(kTopLeft, kHorizontal, kTopRight, 46), 19, 17, kNoticeFrame);
    con.PrintAt(Edge(kVertical, ' ', kVertical, 46), 20, 17, kNoticeFrame);
    con.PrintAt(Edge(kBottomLeft, kHorizontal, kBottomRight, 46), 21, 17, kNoticeFrame);
    con.SetColor(ColourWhite, ColourLightGray);
    // The frame covers columns 17 to 64. These 44 blanks start at column 19 and end at 62, leaving
    // one red cell inside each side, and they clear the field before the text is centred on it.
    CenterText(con, 20, std::string(44, ' '));
    con.SetColor(ColourWhite, ColourBlack);
    CenterText(con, 20, text);
}

namespace {
enum class Answer { AnyKey, KeysOnceInView };

void MessageBox(Console& con, int row, int column, const std::string& text, Answer answer) {
    const int length = static_cast<int>(text.size());
    // One past the frame's last column, as DrawBox takes it: column 5 and length 10 give 17, so
    // the frame covers 5 to 16 and the text 6 to 15.
    const int right = column + length + 2;
    const int top = row - 1;
    const int bottom = row + 1;
    // The saved rectangle is sized from the arguments, whatever the text's length.
    const std::vector<std::uint16_t> buffer = con.SaveRegion(top, column, bottom, right);
    con.SetColor(ColourWhite, ColourRed);
    DrawBox(con, top, column, bottom, right);
    con.SetColor(ColourWhite, ColourBlack);
    con.MoveCursor(row, column + 1);
    con.WriteLine(text);
    // This is the cell of the text's last character, and ReadChoiceKey echoes the answer there.
    con.MoveCursor(row, column + length, 1);
    // Has to come after the box is drawn and before the key is read; earlier, a key typed while
    // the box was still being drawn could answer it.
    if (answer == Answer::KeysOnceInView) con.DropTypedAhead();
    ReadChoiceKey(con, "YN\r");
    // The caller's colours are not saved; it goes on in yellow on black.
    con.SetColor(ColourYellow, ColourBlack);
    con.RestoreRegion(buffer.data(), top, column, bottom, right);
}

// The frame adds two columns: length 20 gives (80 - 22) / 2 + 1 = 30, a box over columns 30 to 51.
// Halves are cut off here, not sent to the even neighbour as in CentreColumn.
int CentredColumn(const std::string& text) { return (80 - (static_cast<int>(text.size()) + 2)) / 2 + 1; }
}  // namespace

void ShowMessage(Console& con, int row, int column, const std::string& text) {
    MessageBox(con, row, column, text, Answer::AnyKey);
}

void ShowCentredMessage(Console& con, const std::string& text) { ShowMessage(con, 8, CentredColumn(text), text); }

void ShowCentredDecision(Console& con, const std::string& text) {
    MessageBox(con, 8, CentredColumn(text), text, Answer::KeysOnceInView);
}

void WaitAnyKey(Console& con) {
    while (!con.ReadKey()) con.AwaitInput();
}

}  // namespace tavo
