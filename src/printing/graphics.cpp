#include "console/toolkit.h"
#include "printing/printing.h"

namespace tavo {

namespace {
// The characters a style gives the headings of printed forms.
struct DrawingStyle {
    char letter;
    char lineChar;
    char leftFiller;
    char rightFiller;
};

// Graphic styles A..C, then text styles D..F; F is the settings' default.
const DrawingStyle kStyles[6] = {
    {'A', '\xC4', '\xB1', '\xB1'}, {'B', '\xC4', '\xDB', '\xDB'}, {'C', '\xC4', '\xF0', '\xF0'},
    {'D', '=', '\\', '/'},         {'E', '-', '<', '>'},          {'F', '-', '|', '|'},
};

const ScreenLine kInfoLines[] = {
    {5, " This routine configures 'TAVO.EXE' for printouts with Extended "},
    {6, " Graphic characters or with Non-Graphic (Text) characters.      "},
    {8, " WARNING: Some Printers/Computers are NOT capable of printing   "},
    {9, " Graphic Characters. If you choose one of the Graphic Character "},
    {10, " selections, and afterwards 'TAVO' won't run or print properly, "},
    {11, " then come back to here and choose a 'TEXT' selection.          "},
    {13, " TAVO's  default setting is to  print using 'TEXT' Characters.  "},
    {14, " To reset 'TAVO' to ALL original defaults, simply erase the file"},
    {15, " called 'TAVO.CNF' which this program either creates or modifys."},
};

// One of a style's three sample rows (0 top, 1 middle, 2 bottom), with the
// letter label on the middle row.
std::string SampleHalf(const DrawingStyle& style, int sampleRow) {
    if (sampleRow == 1)
        return std::string(1, style.letter) + " - " + std::string(14, style.leftFiller) +
               std::string(14, style.rightFiller);
    // 4 blanks and 28 line characters make 32, the same as 1 + 3 + 14 + 14 on the middle row, so
    // the three rows stay aligned when centred.
    return std::string(4, ' ') + std::string(28, style.lineChar);
}

// Shows the explanation; true for C or Esc, which go on to the choice.
bool ShowInfo(Console& con) {
    OpenScreen(con, {.Border = ColourLightBlue,
                     .TitleBox = {2, 3, 17, 78},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {},
                     .TitleColour = ColourWhite,
                     .TitleRow = 3,
                     .Title = "SET UP 'TAVO.EXE' TO USE GRAPHIC OR TEXT CHARACTERS"});
    con.SetColor(ColourYellow, ColourBlack);
    CentreLines(con, kInfoLines);
    ShowNotice(con, " CONTINUE OR QUIT (C/Q): ");
    ReadChoiceKey(con, "CQ");
    return con.ChoiceKey == "C" || con.ChoiceKey == KeyEsc;
}

void DrawChoice(Console& con) {
    OpenScreen(con, {.Border = -1,
                     .TitleBox = {2, 10, 7, 70},
                     .TitleBoxBack = ColourBlack,
                     .BodyBox = {},
                     .TitleColour = ColourYellow,
                     .TitleRow = 3,
                     .Title = "PRINT USING GRAPHIC CHARACTERS - A, B, or C"});
    CenterText(con, 4, "PRINT USING 'TEXT'  CHARACTERS - D, E, or F");
    con.SetColor(ColourBlack, ColourLightGray);
    // The samples fill rows 12 to 22: the last is 12 + 4 * 2 + 2 = 22, just above the box's bottom
    // edge at 23. Each line is 32 + 10 + 32 = 74 wide, so it fits between the sides.
    DrawBox(con, 9, 1, 23, 80);
    CenterText(con, 10, "    GRAPHICS" + std::string(32, ' ') + "NORMAL TEXT");
    // Graphic style k sits beside text style k + 3, four rows per pair.
    for (int k = 0; k < 3; ++k)
        for (int sampleRow = 0; sampleRow < 3; ++sampleRow)
            CenterText(
                con, 12 + 4 * k + sampleRow,
                SampleHalf(kStyles[k], sampleRow) + std::string(10, ' ') + SampleHalf(kStyles[k + 3], sampleRow));
    // Back to the colours of the upper box, which spans rows 2 to 7 and holds this prompt.
    con.SetColor(ColourWhite, ColourBlack);
    CenterText(con, 6, "MAKE YOUR SELECTION (A/B/C/D/E/F): ");
}
}  // namespace

bool ApplyDrawingStyle(SettingsTable& table, char letter) {
    for (const DrawingStyle& style : kStyles) {
        if (style.letter != letter) continue;
        table[LineChar] = std::string(1, style.lineChar);
        table[LeftFiller] = std::string(1, style.leftFiller);
        table[RightFiller] = std::string(1, style.rightFiller);
        return true;
    }
    return false;
}

std::optional<char> FindDrawingStyle(const SettingsTable& table) {
    for (const DrawingStyle& style : kStyles) {
        if (table[LineChar] == std::string(1, style.lineChar) &&
            table[LeftFiller] == std::string(1, style.leftFiller) &&
            table[RightFiller] == std::string(1, style.rightFiller))
            return style.letter;
    }
    return std::nullopt;
}

ScreenOutcome GraphicsScreen(App& app) {
    Console& con = app.Con;
    if (!ShowInfo(con)) return BackToMenu;

    DrawChoice(con);
    ReadChoiceKey(con, "ABCDEF");
    // Esc, F1 and F10 (a NUL and a scan code) are no style letter: nothing is stored.
    if (con.ChoiceKey.size() == 1) static_cast<void>(ApplyDrawingStyle(app.Settings, con.ChoiceKey[0]));
    return BackToMenu;
}

}  // namespace tavo
