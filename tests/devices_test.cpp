// What both devices share about their window: where the text area stands,
// and how the request to enlarge a small window is laid out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/window.h"

namespace tavo {
namespace {

TEST(AreaLayout, ForEveryWindowSize) {
    struct Case {
        int rows, cols;
        bool tooSmall, dropRow24;
        int top, left;
        int row1, row24, row25;  // the window rows of text rows 1, 24 and 25
    };
    const Case cases[] = {
        {25, 80, false, false, 0, 0, 0, 23, 24}, {30, 100, false, false, 2, 10, 2, 25, 26},
        {26, 81, false, false, 0, 0, 0, 23, 24}, {27, 80, false, false, 1, 0, 1, 24, 25},
        {24, 80, false, true, 0, 0, 0, -1, 23},  {24, 120, false, true, 0, 20, 0, -1, 23},
        {25, 79, true, false, 0, 0, 0, 0, 0},    {23, 80, true, false, 0, 0, 0, 0, 0},
        {5, 20, true, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        const AreaLayout l = PlanArea(c.rows, c.cols);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.cols, c.cols);
        EXPECT_EQ(l.tooSmall, c.tooSmall);
        if (c.tooSmall) continue;
        EXPECT_EQ(l.dropRow24, c.dropRow24);
        EXPECT_EQ(l.top, c.top);
        EXPECT_EQ(l.left, c.left);
        EXPECT_EQ(AreaWindowRow(l, 1), c.row1);
        EXPECT_EQ(AreaWindowRow(l, 23), c.row1 + 22);
        EXPECT_EQ(AreaWindowRow(l, 24), c.row24);
        EXPECT_EQ(AreaWindowRow(l, 25), c.row25);
    }
}

// Whole words on lines no wider than asked, each centred in the window and
// the block centred in its rows; a word wider than a line goes over as many
// lines as it needs, and a window too short shows the first lines.
TEST(EnlargeRequest, WrapsInWholeWordsAndCentres) {
    struct Case {
        int rows, cols, width;
        int top;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {24, 79, 78, 11, {"ENLARGE THE WINDOW TO 80 COLUMNS BY 24 ROWS - CTRL-C LEAVES WITHOUT SAVING"}},
        {10, 40, 39, 4, {"ENLARGE THE WINDOW TO 80 COLUMNS BY 24", "ROWS - CTRL-C LEAVES WITHOUT SAVING"}},
        {6, 33, 32, 1, {"ENLARGE THE WINDOW TO 80 COLUMNS", "BY 24 ROWS - CTRL-C LEAVES", "WITHOUT SAVING"}},
        {5, 20, 19, 0, {"ENLARGE THE WINDOW", "TO 80 COLUMNS BY 24", "ROWS - CTRL-C", "LEAVES WITHOUT", "SAVING"}},
        {5, 20, 18, 0, {"ENLARGE THE WINDOW", "TO 80 COLUMNS BY", "24 ROWS - CTRL-C", "LEAVES WITHOUT", "SAVING"}},
        {3, 20, 19, 0, {"ENLARGE THE WINDOW", "TO 80 COLUMNS BY 24", "ROWS - CTRL-C"}},
        {14,
         8,
         7,
         1,
         {"ENLARGE", "THE", "WINDOW", "TO 80", "COLUMNS", "BY 24", "ROWS -", "CTRL-C", "LEAVES", "WITHOUT", "SAVING"}},
        {21, 6, 4, 0, {"ENLA", "RGE", "THE",  "WIND", "OW",   "TO", "80",   "COLU", "MNS",  "BY", "24",
                       "ROWS", "-",   "CTRL", "-C",   "LEAV", "ES", "WITH", "OUT",  "SAVI", "NG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " width " + std::to_string(c.width));
        const std::vector<std::string>& want = c.lines;
        const std::vector<RequestLine> lines = LayOutEnlargeRequest(c.rows, c.cols, c.width);
        ASSERT_EQ(lines.size(), want.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, want[i]);
            EXPECT_EQ(lines[i].row, c.top + static_cast<int>(i));
            EXPECT_EQ(lines[i].col, (c.cols - static_cast<int>(want[i].size())) / 2);
        }
    }
}

}  // namespace
}  // namespace tavo
