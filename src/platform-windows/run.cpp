#include "platform-windows/run.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "devices/dos_program.h"
#include "devices/emulator.h"
#include "platform-windows/modes.h"

namespace tavo {

std::string SystemReason(unsigned long error) {
    const DWORD err = error;
    std::string text;
    char* msg = nullptr;
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, err, 0, reinterpret_cast<LPSTR>(&msg), 0, nullptr);
    text = n > 0 && msg != nullptr ? std::string(msg, n) : "error " + std::to_string(err);
    if (msg != nullptr) LocalFree(msg);
    // One line: the system's text ends with a line end and often a stop.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::wstring CommandLineOf(const std::vector<std::wstring>& argv) {
    std::wstring line;
    for (const auto& arg : argv) {
        if (!line.empty()) line += L' ';
        if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
            line += arg;
            continue;
        }
        // Backslashes are plain except before a quote, where each one is
        // doubled and the quote itself escaped; the closing quote counts.
        line += L'"';
        std::size_t slashes = 0;
        for (wchar_t c : arg) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            if (c == L'"')
                line.append(slashes * 2 + 1, L'\\');
            else
                line.append(slashes, L'\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

bool InAnsiCodePage(const std::wstring& text) {
    if (text.empty()) return true;
    BOOL lost = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                                      0, nullptr, &lost);
    return n > 0 && !lost;
}

namespace {

std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& text) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::wstring> Variable(const wchar_t* name) {
    SetLastError(0);
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return value;
}

// The refusals of a program file's format, among them a 16-bit program on
// a 64-bit system; and a file not found where the system hands a DOS
// program to a helper of its own that is not there (Wine without its
// 32-bit part): the header tells, for TAVO.EXE itself may be missing.
bool FormatRefused(DWORD err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_BAD_FORMAT:
        case ERROR_CHILD_NOT_COMPLETE:
        case ERROR_INVALID_EXE_SIGNATURE:
        case ERROR_EXE_MARKED_INVALID:
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH: return true;
        default: return false;
    }
}

[[noreturn]] void CannotStart(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "tavo-config: cannot start %s: %s\n", file.c_str(), reason.c_str());
    std::fflush(stderr);
    ExitProcess(kCannotStartStatus);
}

// Starts path with the command line, waits for it and ends the process with
// its exit code; comes back only when it cannot be started, with the error.
DWORD RunAndLeave(const std::wstring& path, std::wstring command) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    LeaveControlToChild();
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return GetLastError();
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(pi.hProcess, &code)) code = 1;
    std::fflush(nullptr);
    ExitProcess(code);
}

// A word with a path in it names its file; any other is looked for on the
// PATH, with ".exe" added where it has no extension.
std::optional<std::string> FindProgram(const std::string& word, const std::string& pathList) {
    if (word.find_first_of("\\/:") != std::string::npos) return word;
    if (auto found = FindOnPath(word, pathList, ';', false)) return found;
    if (word.find('.') == std::string::npos) return FindOnPath(word + ".exe", pathList, ';', false);
    return std::nullopt;
}

// The emulator started, waited for and its exit code passed on, running
// the DOS program file of the current directory.
[[noreturn]] void StartThroughEmulator(const std::string& file) {
    EmulatorSystem system;
    if (auto value = Variable(Wide(kEmulatorVariable).c_str())) system.Variable = Narrow(*value);
    system.DefaultName = kDefaultEmulator;
    const std::string pathList = Narrow(Variable(L"PATH").value_or(L""));
    if (!system.Variable) system.DefaultFound = FindOnPath(system.DefaultName, pathList, ';', false);
    std::wstring dir(MAX_PATH, L'\0');
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
    if (n >= dir.size()) {
        dir.resize(n + 1);
        n = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
    }
    dir.resize(n);
    system.Directory = Narrow(dir);
    const EmulatorStart start = PlanEmulatorStart(system, file);
    if (start.Argv.empty()) CannotStart(file, start.Reason);
    // The emulator takes its arguments in the system's ANSI code page, where
    // another character would become some other one: never a wrong mount.
    if (!InAnsiCodePage(dir))
        CannotStart(file, file + " is a DOS program and the DOS emulator cannot mount its directory \"" +
                              system.Directory +
                              "\" as drive C: its name holds characters outside the system's "
                              "code page; move it to a directory whose name the emulator can take");
    const auto program = start.Program ? start.Program : FindProgram(start.Argv[0], pathList);
    if (!program) CannotStart(file, start.Argv[0] + " (" + kEmulatorVariable + "): not found on the PATH");
    std::vector<std::wstring> argv;
    for (const auto& word : start.Argv) argv.push_back(Wide(word));
    const DWORD err = RunAndLeave(Wide(*program), CommandLineOf(argv));
    CannotStart(file, *program + ": " + SystemReason(err));
}

}  // namespace

void StartProgram(const std::string& file) {
    RestoreConsole();
    const std::wstring name(file.begin(), file.end());
    // The full name in the current directory: CreateProcessW then looks
    // nowhere else.
    DWORD err = 0;
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(path.size()), path.data(), nullptr);
    if (n >= path.size()) {
        path.resize(n + 1);
        n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(path.size()), path.data(), nullptr);
    }
    if (n == 0) err = GetLastError();
    path.resize(n);
    if (err == 0) err = RunAndLeave(path, L"\"" + name + L"\"");
    if (FormatRefused(err) && ProbeDosProgram(file)) StartThroughEmulator(file);
    CannotStart(file, SystemReason(err));
}

}  // namespace tavo
