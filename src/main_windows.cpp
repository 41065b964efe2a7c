// tavo-config for the Windows console: edits TAVO.CNF in the current
// directory, then starts TAVO.EXE; with options, reads, sets, checks or
// reports the settings without a console screen.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform-windows/device.h"
#include "platform-windows/run.h"
#include "shell/shell.h"

namespace {
// The arguments as the user typed them, in UTF-8 as the command line takes
// them, whatever the system's ANSI code page.
void Arguments(std::vector<std::string>& args) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return;
    for (int i = 1; i < count; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
        args.push_back(arg);
    }
    LocalFree(wide);
}

// A console shows the text as its characters; a file or a pipe takes the
// UTF-8 bytes as they are. False when not all of it went.
[[nodiscard]] bool WriteAll(DWORD which, const char* data, std::size_t size) {
    if (size == 0) return true;
    HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), nullptr, 0);
        std::wstring text(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), text.data(), n);
        DWORD written = 0;
        return WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
               written == text.size();
    }
    std::size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!WriteFile(h, data + done, static_cast<DWORD>(size - done), &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}
}  // namespace

int main() {
    tavo::App app;
    // The arguments are settled before the console is taken over, so a
    // mistake in them touches neither its modes nor a file.
    std::vector<std::string> args;
    Arguments(args);
    tavo::CommandResult result;
    DWORD outError = 0;
    // Output goes out as it is made: a listing of a big value is never held
    // whole beside the table.
    result.Emit = [&outError](const char* data, std::size_t size) {
        const bool ok = WriteAll(STD_OUTPUT_HANDLE, data, size);
        if (!ok) outError = GetLastError();
        return ok;
    };
    tavo::RunCommandLine(app, args, result);
    bool written = !result.OutFailed;
    if (written) written = result.Emit(result.Out.data(), result.Out.size());
    // A script that keeps --list or --report must not take a cut one for a
    // whole one: a full disk or a closed output is a failure.
    if (!written) {
        result.Err += "tavo-config: cannot write standard output: " + tavo::SystemReason(outError) + "\n";
        if (result.Status == tavo::CommandDone) result.Status = tavo::CommandFailed;
    }
    static_cast<void>(WriteAll(STD_ERROR_HANDLE, result.Err.data(), result.Err.size()));
    if (!result.FullScreen) return result.Status;
    const int status = tavo::OpenConsoleDevice(app.Con.Dev);
    if (status != 0) return status;
    tavo::MainMenu(app);
    return 127;  // the hand-over did not take place
}
