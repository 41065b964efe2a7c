// The window a device shows the text area in: where the 25x80 area stands,
// and the request to enlarge a window too small for it. The terminal and the
// Windows console place and word it alike.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace tavo {

// Shown when the window is smaller than the text area needs.
inline const char* const kEnlargeRequest = "ENLARGE THE WINDOW TO 80 COLUMNS BY 24 ROWS - CTRL-C LEAVES WITHOUT SAVING";

// Where the text area stands in a window of rows x cols: centred in a larger
// one; at 24 rows row 24 is left out (it only ever holds the legend's rule)
// and row 25 takes the window's last row; below 80x24 it does not fit.
struct AreaLayout {
    int rows = kRows;
    int cols = kCols;
    bool tooSmall = false;
    bool dropRow24 = false;
    int top = 0;  // window row and column (from 0) of the area's first cell
    int left = 0;
};

AreaLayout PlanArea(int rows, int cols);
// The window row (from 0) that shows text row row (1 to 25); -1 where none does.
int AreaWindowRow(const AreaLayout& layout, int row);

// One line of the request and where it stands, row and column from 0.
struct RequestLine {
    int row = 0;
    int col = 0;
    std::string text;
};

// The request in whole words on lines of at most width characters (a word
// longer than a line is cut over as many lines as it needs), each centred in
// a window of cols columns and the block centred in its rows; lines that
// find no row are left off.
[[nodiscard]] std::vector<RequestLine> LayOutEnlargeRequest(int rows, int cols, int width);

}  // namespace tavo
