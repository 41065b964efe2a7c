// Terminal modes and the way back: raw mode while the program runs, and the
// terminal put back as it was on every way out, exactly once.
#pragma once

#include <string>

namespace tavo {

// Exit status after the terminal went away (end of input, an I/O error).
constexpr int kHangUpStatus = 1;

// Puts the terminal on fd into raw mode (no echo, no signals from keys, no
// flow control, no line-end translation) and remembers restore, the bytes
// that undo what was sent to it. ok is false when the modes cannot be set.
void EnterRawMode(int fd, int outFd, const std::string& restore, bool& ok);
// Sends the restore bytes and the old modes back. Async-signal-safe; only
// the first call does anything.
void RestoreTerminal();
// Handlers that restore before SIGTERM, SIGQUIT, SIGHUP, SIGINT or a fatal
// signal takes the process, a resize note written to wakeFd, and SIGXFSZ
// ignored so a full disk fails a write instead of killing the program.
void InstallSignalHandlers(int wakeFd);
// Puts back the dispositions a started program should begin with.
void ResetSignalsForChild();
// The terminal is gone: restore what can be restored and leave, saving nothing.
void HangUp();
// Writes all of data to fd; a failure is a hang-up.
void WriteTerminal(int fd, const std::string& data);

}  // namespace tavo
