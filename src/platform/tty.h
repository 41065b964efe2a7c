// Terminal modes and the way back: raw mode while the program runs, and the
// terminal put back as it was on every way out, exactly once.
#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// Exit status after the terminal went away (end of input, an I/O error).
constexpr int kHangUpStatus = 1;

enum class RawMode : std::uint8_t {
    Entered,
    Refused,  // the modes could not be read or set (errno says why)
};
// Puts the terminal on fd into raw mode (no echo, no signals from keys, no
// flow control, no line-end translation) and remembers restore, the bytes
// that undo what was sent to it.
[[nodiscard]] RawMode EnterRawMode(int fd, int outFd, const std::string& restore);
// The bytes that take the terminal over again when the program is continued
// after a stop.
void SetResumeBytes(const std::string& resume);
// Replaces the restore bytes, once more is known of what to put back.
void SetRestoreBytes(const std::string& restore);
// A keyboard mode taken on the alternate screen once the terminal said it
// has it: push goes out after the take-over bytes when the program is
// continued, pop before the restore bytes on every way out.
void SetKeyboardModeBytes(const std::string& push, const std::string& pop);
// Sends the restore bytes and the old modes back. Async-signal-safe; only
// the first call does anything.
void RestoreTerminal();
// Handlers that restore before any signal whose default action ends the
// process takes it; SIGTSTP restores and stops, SIGCONT takes the terminal
// back; resize and continue notes are written to wakeFd (the whole screen is
// drawn again); SIGXFSZ ignored so a full disk fails a write instead of
// killing the program. A signal the caller had ignored stays ignored.
void InstallSignalHandlers(int wakeFd);
// Puts back the dispositions a started program should begin with: those the
// program itself was started with.
void ResetSignalsForChild();
// Ctrl-C where nothing can be seen: restore the terminal and end as SIGINT
// ends the program (status 130), saving nothing.
void LeaveWithoutSaving();
// The terminal is gone: restore what can be restored and leave, saving nothing.
void HangUp();

}  // namespace tavo
