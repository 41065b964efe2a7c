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
void DrawWindow(const CodePage& cp, const Frame& frame, const AreaLayout& layout, std::vector<CHAR_INFO>& cells);

// First and last window row where the two differ; first is -1 when none.
void ChangedRows(const std::vector<CHAR_INFO>& shown, const std::vector<CHAR_INFO>& next, int cols, int& first,
                 int& last);

// The console cursor for frame: window position, size in percent, visibility.
void PlaceCursor(const Frame& frame, const AreaLayout& layout, COORD& at, CONSOLE_CURSOR_INFO& info);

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
// Re-reads the window size; changed is true when the layout moved (the next
// Show draws every cell).
void CheckWindow(ConsoleScreen& s, bool& changed);
void ShowFrame(ConsoleScreen& s, const Frame& frame);

}  // namespace tavo
