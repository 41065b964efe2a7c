#include "platform-windows/modes.h"

namespace tavo {

namespace {
// The control handler and the crash filter take no argument, so what the
// restore needs lives here, written before either goes in.
ConsoleModes gModes;
volatile LONG gArmed = 0;
volatile LONG gChildRuns = 0;

void PostCtrlC() {
    // Where the console still sends Ctrl-C as a signal, it becomes the key
    // it is on the keyboard, for the line editor.
    INPUT_RECORD rec{};
    rec.EventType = KEY_EVENT;
    rec.Event.KeyEvent.bKeyDown = TRUE;
    rec.Event.KeyEvent.wRepeatCount = 1;
    rec.Event.KeyEvent.wVirtualKeyCode = 'C';
    rec.Event.KeyEvent.wVirtualScanCode = 46;
    rec.Event.KeyEvent.uChar.UnicodeChar = 3;
    rec.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    WriteConsoleInputW(gModes.in, &rec, 1, &written);
}

BOOL WINAPI OnControl(DWORD type) {
    if (gChildRuns) return TRUE;
    if (type == CTRL_C_EVENT) {
        PostCtrlC();
        return TRUE;
    }
    // Ctrl-Break, a closed window, a log-off or a shut-down.
    LeaveNow(kBreakStatus);
    return TRUE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
    RestoreConsole();
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

bool TakeConsole(ConsoleModes& modes) {
    if (!GetConsoleMode(modes.in, &modes.inMode)) return false;
    gModes = modes;
    // Key and window-size events only: no processed or line input, no echo,
    // no mouse, and no terminal sequences in place of the scan codes. The
    // quick-edit setting is left as the user has it.
    if (!SetConsoleMode(modes.in, ENABLE_WINDOW_INPUT)) return false;
    InterlockedExchange(&gArmed, 1);
    SetConsoleCtrlHandler(OnControl, TRUE);
    SetUnhandledExceptionFilter(OnCrash);
    if (modes.screen != INVALID_HANDLE_VALUE) SetConsoleActiveScreenBuffer(modes.screen);
    return true;
}

void RestoreConsole() {
    if (InterlockedExchange(&gArmed, 0) == 0) return;
    if (gModes.shell != INVALID_HANDLE_VALUE) SetConsoleActiveScreenBuffer(gModes.shell);
    SetConsoleMode(gModes.in, gModes.inMode);
}

void LeaveControlToChild() { InterlockedExchange(&gChildRuns, 1); }

void LeaveNow(DWORD status) {
    RestoreConsole();
    ExitProcess(status);
}

}  // namespace tavo
