// The console screen buffer: frames to cells, only the rows that changed
// in one write, the text area placed in the window, the cursor.
#pragma once

#include <windows.h>

#include <vector>

#include "console/frame.h"
#include "devices/window.h"
#include "platform-windows/codepage.h"

namespace tavo {

// The whole window's cells for frame: the text area with the border colour
// around it, or the request to enlarge the window.
[[nodiscard]] std::vector<CHAR_INFO> DrawWindow(const CodePage& cp, const Frame& frame, const AreaLayout& layout);

// First and last window row where the two differ; First is -1 when none.
struct RowBand {
    int First = -1;
    int Last = -1;
};
[[nodiscard]] RowBand ChangedRows(const std::vector<CHAR_INFO>& shown, const std::vector<CHAR_INFO>& next, int cols);

// The console cursor for frame: window position, size in percent, visibility.
struct ConsoleCursor {
    COORD At{0, 0};
    CONSOLE_CURSOR_INFO Info{0, FALSE};
};
[[nodiscard]] ConsoleCursor PlaceCursor(const Frame& frame, const AreaLayout& layout);

struct ConsoleScreen {
    HANDLE buffer = INVALID_HANDLE_VALUE;
    CodePage cp;
    AreaLayout layout;
    COORD origin{0, 0};            // buffer position of the window's top-left cell
    std::vector<CHAR_INFO> shown;  // what the window shows; empty when unknown
    COORD cursorAt{-1, -1};
    CONSOLE_CURSOR_INFO cursor{0, FALSE};
    Frame last{};
    bool haveLast = false;
};

// Makes the buffer 80x25 where the console lets it, else as large as its
// window, and plans the layout for what it got.
void FitScreen(ConsoleScreen& s);
// Re-reads the window size; true when the layout moved (the next Show draws
// every cell).
bool CheckWindow(ConsoleScreen& s);
void ShowFrame(ConsoleScreen& s, const Frame& frame);

}  // namespace tavo
