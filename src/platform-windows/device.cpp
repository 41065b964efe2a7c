#include "platform-windows/device.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "console/frame.h"
#include "devices/typeahead.h"
#include "platform-windows/codepage.h"
#include "platform-windows/keys.h"
#include "platform-windows/modes.h"
#include "platform-windows/printer.h"
#include "platform-windows/run.h"
#include "platform-windows/screen.h"

namespace tavo {

namespace {
struct ConsoleDevice {
    ConsoleModes modes;
    ConsoleScreen screen;
    TypedAhead queue;
};

void Bell(ConsoleDevice& d) {
    // The console sounds the bell character itself and moves no cursor.
    DWORD written = 0;
    WriteConsoleW(d.screen.buffer, L"\a", 1, &written, nullptr);
}

void Repaint(ConsoleDevice& d) {
    if (CheckWindow(d.screen) && d.screen.haveLast) {
        const Frame last = d.screen.last;
        ShowFrame(d.screen, last);
    }
}

void TakeKey(ConsoleDevice& d, const KEY_EVENT_RECORD& k) {
    ConsoleKey key;
    key.down = k.bKeyDown != 0;
    key.vk = k.wVirtualKeyCode;
    key.scan = k.wVirtualScanCode;
    key.ch = k.uChar.UnicodeChar;
    key.state = k.dwControlKeyState;
    const TranslatedKey translated = TranslateKey(key);
    const KeyPress& press = translated.Press;
    const KeyOutcome outcome = translated.Outcome;
    if (outcome == KeyIgnored) return;
    // Keys typed while the screen cannot be seen must not answer anything;
    // Ctrl-C leaves, nothing saved.
    if (d.screen.layout.tooSmall) {
        if (outcome == KeyDelivered && press.ch == 3) LeaveNow(kInterruptStatus);
        Bell(d);
        return;
    }
    if (outcome == KeyRefused) {
        Bell(d);
        return;
    }
    const int times = k.wRepeatCount > 0 ? k.wRepeatCount : 1;
    for (int i = 0; i < times; ++i)
        if (TypeAhead(d.queue, press, false) == TypeAheadOutcome::DroppedRing) Bell(d);
}

// Takes every waiting event, so a wait that follows blocks until new ones.
void ReadEvents(ConsoleDevice& d) {
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(d.modes.in, &waiting)) LeaveNow(kHangUpStatus);
        if (waiting == 0) return;
        INPUT_RECORD recs[64];
        DWORD got = 0;
        if (!ReadConsoleInputW(d.modes.in, recs, 64, &got)) LeaveNow(kHangUpStatus);
        bool resized = false;
        for (DWORD i = 0; i < got; ++i) {
            if (recs[i].EventType == KEY_EVENT) TakeKey(d, recs[i].Event.KeyEvent);
            if (recs[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
        }
        if (resized) Repaint(d);
    }
}

std::optional<KeyPress> PollKey(ConsoleDevice& d) {
    if (d.queue.entries.empty()) ReadEvents(d);
    const auto entry = TakeTypedAhead(d.queue);
    if (!entry) return std::nullopt;
    return entry->key;
}

void WaitInput(ConsoleDevice& d) {
    if (!d.queue.entries.empty()) return;
    // The input handle is signalled while events wait: no timer, no polling.
    if (WaitForSingleObject(d.modes.in, INFINITE) == WAIT_FAILED) LeaveNow(kHangUpStatus);
}

void Present(ConsoleDevice& d, const Frame& frame) { ShowFrame(d.screen, frame); }

void Tone(int frequency, int ticks) {
    const DWORD ms = ticks > 0 ? static_cast<DWORD>(static_cast<long long>(ticks) * 10000 / 182) : 0;
    // Beep holds the program for the tone's length, as the speaker did.
    if (frequency >= 37 && frequency <= 32767 && Beep(static_cast<DWORD>(frequency), ms)) return;
    if (ms > 0) Sleep(ms);
}
}  // namespace

int OpenConsoleDevice(Device& dev) {
    constexpr int kCannotOpen = 2;
    auto d = std::make_shared<ConsoleDevice>();
    d->modes.in = GetStdHandle(STD_INPUT_HANDLE);
    d->modes.shell = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(d->modes.in, &mode) || !GetConsoleMode(d->modes.shell, &mode)) {
        std::fputs("tavo-config: standard input and output must be a console\n", stderr);
        return kCannotOpen;
    }
    // A screen buffer of its own keeps the shell's screen, its size, cursor
    // and colours as they were for afterwards.
    d->modes.screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (d->modes.screen == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "tavo-config: cannot make a console screen buffer (error %lu)\n", GetLastError());
        return kCannotOpen;
    }
    if (!TakeConsole(d->modes)) {
        std::fprintf(stderr, "tavo-config: cannot set the console modes (error %lu)\n", GetLastError());
        CloseHandle(d->modes.screen);
        return kCannotOpen;
    }
    d->screen.buffer = d->modes.screen;
    d->screen.cp = LoadCodePage();
    FitScreen(d->screen);

    dev.PollKey = [d]() { return PollKey(*d); };
    dev.WaitInput = [d]() { WaitInput(*d); };
    dev.Present = [d](const Frame& frame) { Present(*d, frame); };
    // A console write is on the screen when it returns: Show has nothing to wait for.
    dev.Show = [] {};
    // Keys typed before are forgotten, those the console still holds as well.
    dev.DropTypedAhead = [d] {
        ReadEvents(*d);
        DropTypedKeys(d->queue);
    };
    dev.Tone = [](int frequency, int ticks) { Tone(frequency, ticks); };
    dev.Bell = [d]() { Bell(*d); };
    dev.PrintPage = [d](const std::string& page, PrintOutcome& outcome) { outcome = PrintPage(d->screen.cp, page); };
    dev.RunProgram = [](const std::string& file) { StartProgram(file); };
    return 0;
}

}  // namespace tavo
