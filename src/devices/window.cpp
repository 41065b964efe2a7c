/*
 * Computes positions only and draws nothing: one part places the text area and maps its rows to
 * window rows, the other wraps and centres the request for a window too small.
 */
#include "devices/window.h"

namespace tavo {

AreaLayout PlanArea(int rows, int cols) {
    AreaLayout l;
    l.rows = rows;
    l.cols = cols;
    l.tooSmall = cols < kCols || rows < kRows - 1;
    if (l.tooSmall) return l;
    l.dropRow24 = rows == kRows - 1;
    // A window of 30 rows by 100 columns gives top 2 and left 10; an odd spare row or column falls
    // below or to the right.
    l.top = rows > kRows ? (rows - kRows) / 2 : 0;
    l.left = (cols - kCols) / 2;
    return l;
}

int AreaWindowRow(const AreaLayout& l, int row) {
    if (l.dropRow24) return row < 24 ? row - 1 : (row == 24 ? -1 : 23);
    return l.top + row - 1;
}

std::vector<RequestLine> LayOutEnlargeRequest(int rows, int cols, int width) {
    std::vector<RequestLine> lines;
    // At least 1, since a width of 0 would keep the cutting loop below from ever shortening a
    // word.
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 1;
    std::vector<std::string> text;
    const std::string words = kEnlargeRequest;
    std::size_t at = 0;
    while (at < words.size()) {
        while (at < words.size() && words[at] == ' ') ++at;
        if (at == words.size()) break;
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        std::string word = words.substr(at, end - at);
        at = end;
        // At width 6, ENLARGE becomes ENLARG and E; the full piece has no room for the rest, which
        // starts a line that THE then joins as E THE.
        while (word.size() > w) {
            text.push_back(word.substr(0, w));
            word.erase(0, w);
        }
        if (!text.empty() && text.back().size() + 1 + word.size() <= w)
            text.back() += " " + word;
        else
            text.push_back(word);
    }
    const int count = static_cast<int>(text.size());
    const int top = rows > count ? (rows - count) / 2 : 0;
    for (int i = 0; i < count && top + i < rows; ++i) {
        RequestLine line;
        line.row = top + i;
        line.col = (cols - static_cast<int>(text[static_cast<std::size_t>(i)].size())) / 2;
        line.text = text[static_cast<std::size_t>(i)];
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tavo
