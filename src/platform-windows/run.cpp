#include "platform-windows/run.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "devices/dos_program.h"
#include "platform-windows/modes.h"

namespace tavo {

void SystemReason(unsigned long error, std::string& text) {
    const DWORD err = error;
    char* msg = nullptr;
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, err, 0, reinterpret_cast<LPSTR>(&msg), 0, nullptr);
    text = n > 0 && msg != nullptr ? std::string(msg, n) : "error " + std::to_string(err);
    if (msg != nullptr) LocalFree(msg);
    // One line: the system's text ends with a line end and often a stop.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
}

namespace {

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
    std::wstring command = L"\"" + name + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (err == 0) {
        LeaveControlToChild();
        if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
            err = GetLastError();
    }
    if (err != 0) {
        std::string reason;
        SystemReason(err, reason);
        bool dos = false;
        if (FormatRefused(err)) ProbeDosProgram(file, dos);
        if (dos) reason = DosProgramReason(file);
        std::fprintf(stderr, "tavo-config: cannot start %s: %s\n", file.c_str(), reason.c_str());
        std::fflush(stderr);
        ExitProcess(kCannotStartStatus);
    }
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(pi.hProcess, &code)) code = 1;
    std::fflush(nullptr);
    ExitProcess(code);
}

}  // namespace tavo
