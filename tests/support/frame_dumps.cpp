/*
 * Lays a frame's cells out as text, with a newline after every kCols cells. A cell holds its
 * character in the low byte and its attribute in the byte above, so one dump masks the cell and
 * the other shifts it.
 */
#include "frame_dumps.h"

#include <cstdio>

namespace tavo {

std::string DumpText(const Frame& frame) {
    std::string text;
    text.reserve(kCells + kRows);
    for (int i = 0; i < kCells; ++i) {
        text += static_cast<char>(frame.cells[static_cast<std::size_t>(i)] & 0xff);
        if (i % kCols == kCols - 1) text += '\n';
    }
    return text;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The legend's letter for an attribute; 0 where it has none.
char LegendLetter(const std::string& legend, std::uint8_t attribute) {
    // An entry is three characters, a letter and two hex digits, and an incomplete tail is passed
    // over. With "w17y1E", 0x1E misses at i = 0 and matches at i = 3, giving 'y'. The first match
    // wins.
    for (std::size_t i = 0; i + 2 < legend.size(); i += 3) {
        const int high = HexDigit(legend[i + 1]);
        const int low = HexDigit(legend[i + 2]);
        if (high >= 0 && low >= 0 && high * 16 + low == attribute) return legend[i];
    }
    return 0;
}
}  // namespace

std::string DumpAttributes(const Frame& frame, const std::string& legend) {
    std::string layer;
    for (int i = 0; i < kCells; ++i) {
        const auto attribute = static_cast<std::uint8_t>(frame.cells[static_cast<std::size_t>(i)] >> 8);
        if (legend.empty()) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", attribute);
            layer += hex;
        } else {
            const char letter = LegendLetter(legend, attribute);
            layer += letter != 0 ? letter : '?';
        }
        if (i % kCols == kCols - 1) layer += '\n';
    }
    return layer;
}

}  // namespace tavo
