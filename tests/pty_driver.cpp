#include "pty_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavo::test {

namespace {
// Cells lie row after row, counted from zero: with 80 columns, row 2 and column 5 is cell 165.
// Nothing is checked here, so the cursor has to be clamped before it is used.
ModelCell& At(TermModel& m, int row, int col) { return m.cells[static_cast<std::size_t>(row * m.cols + col)]; }

// Clears from up to but not including to, and stops at the right edge, so callers may pass a count
// that runs past it.
void Erase(TermModel& m, int row, int from, int to) {
    for (int c = from; c < to && c < m.cols; ++c) {
        ModelCell blank;
        blank.bg = m.pen.bg;  // erasing fills with the current background
        At(m, row, c) = blank;
    }
}

// The line-drawing set as the vt100 defines it.
char32_t LineDrawing(char c) {
    switch (c) {
        case 'l': return U'┌';
        case 'k': return U'┐';
        case 'm': return U'└';
        case 'j': return U'┘';
        case 'q': return U'─';
        case 'x': return U'│';
        case 't': return U'├';
        case 'u': return U'┤';
        case 'w': return U'┬';
        case 'v': return U'┴';
        case 'n': return U'┼';
        case 'a': return U'▒';
        case '0': return U'█';
        case 'h': return U'░';
        case 'f': return U'°';
        case 'g': return U'±';
        case '~': return U'·';
        // Characters with no drawing form, such as the space, stay as they are while the set is
        // switched on.
        default: return static_cast<char32_t>(c);
    }
}

// Only the shell's own screen may scroll; the program's never does.
void LineFeed(TermModel& m) {
    // Moves down without touching the column; a caller that wants the start of the line sets it
    // itself.
    if (m.row + 1 < m.rows) {
        ++m.row;
        return;
    }
    if (m.altScreen) m.unknown.push_back("scroll");
    // Dropping the first row's cells moves the others up by one, and the resize adds a default
    // blank row at the bottom. The cursor row stays the last one.
    m.cells.erase(m.cells.begin(), m.cells.begin() + m.cols);
    m.cells.resize(static_cast<std::size_t>(m.rows * m.cols));
}

void Put(TermModel& m, char32_t ch) {
    if (m.pendingWrap) {
        m.col = 0;
        LineFeed(m);
        m.pendingWrap = false;
    }
    m.lastGlyph = ch;
    if (m.DrawsLines() && ch < 128) ch = LineDrawing(static_cast<char>(ch));
    ModelCell c = m.pen;
    c.ch = ch;
    At(m, m.row, m.col) = c;
    if (m.col + 1 < m.cols)
        ++m.col;
    else
        m.pendingWrap = true;
}

// Brings the cursor back inside the screen after a move. It also drops a wrap that was due, since
// the next glyph belongs at the new position.
void Clamp(TermModel& m) {
    m.row = m.row < 0 ? 0 : (m.row >= m.rows ? m.rows - 1 : m.row);
    m.col = m.col < 0 ? 0 : (m.col >= m.cols ? m.cols - 1 : m.col);
    m.pendingWrap = false;
}

void Sgr(TermModel& m, const std::vector<int>& p) {
    if (p.empty()) {
        m.pen = ModelCell{};
        return;
    }
    // Codes apply from left to right, so 0;1;33 first resets the pen, then sets bold, then
    // foreground 3.
    for (int v : p) {
        if (v == 0) {
            m.pen = ModelCell{};
        } else if (v == 1) {
            m.pen.bold = true;
        } else if (v == 5) {
            m.pen.blink = true;
        } else if (v == 22) {
            m.pen.bold = false;
        } else if (v == 25) {
            m.pen.blink = false;
        } else if (v >= 30 && v <= 37) {
            m.pen.fg = v - 30;
        } else if (v >= 90 && v <= 97) {
            // Bright colours take the numbers 8 to 15, so 93 becomes 11.
            m.pen.fg = v - 90 + 8;
        } else if (v >= 40 && v <= 47) {
            m.pen.bg = v - 40;
        } else if (v >= 100 && v <= 107) {
            m.pen.bg = v - 100 + 8;
        } else if (v == 39) {
            // -1 stands for the terminal's default colour, which ModelAttribute later turns into a
            // real one.
            m.pen.fg = -1;
        } else if (v == 49) {
            m.pen.bg = -1;
        } else {
            m.unknown.push_back("sgr " + std::to_string(v));
        }
    }
}

void Csi(TermModel& m, const std::string& seq) {
    // seq: the bytes after ESC [ up to and including the final byte
    const char final = seq.back();
    std::string body = seq.substr(0, seq.size() - 1);
    if (final == 'u' && !body.empty() && std::strchr("?><", body[0]) != nullptr) {
        std::vector<int>& flags = m.altScreen ? m.keyboardAlt : m.keyboardMain;
        if (body == "?") {
            if (m.kittyKeys) m.answers += "\x1b[?" + std::to_string(flags.empty() ? 0 : flags.back()) + "u";
        } else if (m.kittyKeys && body[0] == '>') {
            flags.push_back(std::atoi(body.c_str() + 1));
        } else if (m.kittyKeys && body == "<") {
            if (!flags.empty()) flags.pop_back();
        } else {
            m.unknown.push_back("CSI " + seq);
        }
        return;
    }
    const bool priv = !body.empty() && body[0] == '?';
    if (priv) body.erase(0, 1);
    std::string inter;
    while (!body.empty() && body.back() >= 0x20 && body.back() <= 0x2F) {
        inter.insert(inter.begin(), body.back());
        body.pop_back();
    }
    std::vector<int> p;
    if (!body.empty()) {
        std::size_t at = 0;
        while (at <= body.size()) {
            const std::size_t semi = body.find(';', at);
            const std::string part = body.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
            p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
            if (semi == std::string::npos) break;
            at = semi + 1;
        }
    }
    auto arg = [&p](std::size_t i, int def) { return i < p.size() && p[i] != 0 ? p[i] : def; };
    if (priv) {
        for (int v : p) {
            if (v == 25) m.cursorVisible = final == 'h';
            if (v == 2004) m.bracketedPaste = final == 'h';
            if (v == 1) m.cursorKeysApp = final == 'h';
            if (v == 1049) {
                m.altScreen = final == 'h';
                if (final == 'h')
                    for (int r = 0; r < m.rows; ++r) Erase(m, r, 0, m.cols);
            }
        }
        if (final != 'h' && final != 'l') m.unknown.push_back("CSI ?" + seq);
        return;
    }
    if (inter == " " && final == 'q') {
        m.cursorStyle = arg(0, 0);
        return;
    }
    if (!inter.empty()) {
        m.unknown.push_back("CSI " + seq);
        return;
    }
    switch (final) {
        case 'H':
            m.row = arg(0, 1) - 1;
            m.col = arg(1, 1) - 1;
            Clamp(m);
            break;
        case 'A':
            m.row -= arg(0, 1);
            Clamp(m);
            break;
        case 'B':
            m.row += arg(0, 1);
            Clamp(m);
            break;
        case 'C':
            m.col += arg(0, 1);
            Clamp(m);
            break;
        case 'D':
            m.col -= arg(0, 1);
            Clamp(m);
            break;
        case 'G':
            m.col = arg(0, 1) - 1;
            Clamp(m);
            break;
        case 'X':
            Erase(m, m.row, m.col, m.col + arg(0, 1));
            m.pendingWrap = false;
            break;
        case 'K':
            if (arg(0, 0) == 0)
                Erase(m, m.row, m.col, m.cols);
            else if (p[0] == 2)
                Erase(m, m.row, 0, m.cols);
            else
                Erase(m, m.row, 0, m.col + 1);
            m.pendingWrap = false;
            break;
        case 'J':
            if (arg(0, 0) == 2)
                for (int r = 0; r < m.rows; ++r) Erase(m, r, 0, m.cols);
            else
                m.unknown.push_back("CSI " + seq);
            break;
        case 'm': Sgr(m, p); break;
        case 'n':
            // A status request: the answer goes back once all before it is taken.
            if (arg(0, 0) == 5)
                m.answers += "\x1b[0n";
            else if (arg(0, 0) == 6 && m.reportsCursor)
                m.answers += "\x1b[" + std::to_string(m.row + 1) + ";" + std::to_string(m.col + 1) + "R";
            else if (arg(0, 0) != 6)
                m.unknown.push_back("CSI " + seq);
            break;
        case 't': break;  // window title stack: no effect on the cells
        case 'h':
        case 'l':
            // screen's cursor visibility, a part of its cnorm
            if (arg(0, 0) != 34) m.unknown.push_back("CSI " + seq);
            break;
        case 'b':
            // The repeat code, where the model has it.
            if (!m.repeats) {
                ++m.repeatsIgnored;
                break;
            }
            if (m.lastGlyph == 0) {
                m.unknown.push_back("CSI " + seq);
                break;
            }
            for (int n = arg(0, 1); n > 0; --n) Put(m, m.lastGlyph);
            break;
        default: m.unknown.push_back("CSI " + seq);
    }
}

// Length of the escape sequence at the start of s, 0 if incomplete.
std::size_t EscLength(const std::string& s) {
    if (s.size() < 2) return 0;
    if (s[1] == '[') {
        for (std::size_t i = 2; i < s.size(); ++i)
            if (s[i] >= 0x40 && s[i] <= 0x7E) return i + 1;
        return 0;
    }
    if (s[1] == '(' || s[1] == ')') return s.size() >= 3 ? 3 : 0;
    if (s[1] == 'P') {  // a device control string, ended by ST
        const std::size_t st = s.find("\x1b\\", 2);
        return st == std::string::npos ? 0 : st + 2;
    }
    if (s[1] == ']') {  // an operating system command, ended by BEL or ST
        for (std::size_t i = 2; i < s.size(); ++i) {
            if (s[i] == '\a') return i + 1;
            if (s[i] == '\x1b') return i + 1 < s.size() ? (s[i + 1] == '\\' ? i + 2 : i) : 0;
        }
        return 0;
    }
    return 2;
}

// OSC 12: the cursor colour set, asked for (answered as a terminal does) or reset.
void Osc(TermModel& m, const std::string& body) {
    if (body == "12;?") {
        if (m.answersColour) m.answers += "\x1b]12;" + m.cursorColour + "\a";
    } else if (body.compare(0, 3, "12;") == 0) {
        m.cursorColour = body.substr(3);
    } else if (body == "112") {
        m.cursorColour = kModelCursorColour;
    } else {
        m.unknown.push_back("OSC " + body);
    }
}

// DECRQSS for the cursor style: answered with the style in use.
void Dcs(TermModel& m, const std::string& body) {
    if (body != "$q q")
        m.unknown.push_back("DCS " + body);
    else if (m.answersStyle)
        m.answers += "\x1bP1$r" + std::to_string(m.cursorStyle) + " q\x1b\\";
}

void Designate(TermModel& m, char set, bool lines) { (set == '(' ? m.g0Lines : m.g1Lines) = lines; }
}  // namespace

// Resets every field, the repeats setting included, so a caller that wants to keep one has to save
// it first.
void InitModel(TermModel& m, int rows, int cols) {
    m = TermModel{};
    m.rows = rows;
    m.cols = cols;
    m.cells.assign(static_cast<std::size_t>(rows * cols), ModelCell{});
}

void ResizeModel(TermModel& m, int rows, int cols) {
    // The old cells are copied because the width is part of each index: going from 80 to 100
    // columns moves row 1, column 0 from cell 80 to cell 100. The top left part that fits both
    // sizes is kept and the rest is blank.
    std::vector<ModelCell> old = m.cells;
    const int oldCols = m.cols;
    const int oldRows = m.rows;
    m.cells.assign(static_cast<std::size_t>(rows * cols), ModelCell{});
    for (int r = 0; r < rows && r < oldRows; ++r)
        for (int c = 0; c < cols && c < oldCols; ++c)
            m.cells[static_cast<std::size_t>(r * cols + c)] = old[static_cast<std::size_t>(r * oldCols + c)];
    m.rows = rows;
    m.cols = cols;
    Clamp(m);
}

void FeedModel(TermModel& m, const std::string& bytes) {
    std::string s = m.partial + bytes;
    m.partial.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == 0x1b) {
            const std::size_t len = EscLength(s.substr(i));
            if (len == 0) {
                m.partial = s.substr(i);
                return;
            }
            const std::string seq = s.substr(i, len);
            if (seq[1] == '[')
                Csi(m, seq.substr(2));
            else if (seq[1] == ']' && (seq.back() == '\a' || seq.back() == '\\'))
                Osc(m, seq.substr(2, seq.size() - 2 - (seq.back() == '\a' ? 1 : 2)));
            else if (seq[1] == 'P')
                Dcs(m, seq.substr(2, seq.size() - 4));
            else if (seq == "\x1b(0" || seq == "\x1b(B" || seq == "\x1b)0" || seq == "\x1b)B")
                Designate(m, seq[1], seq[2] == '0');
            else if (seq == "\x1b=" || seq == "\x1b>")
                m.keypadTransmit = seq == "\x1b=";
            else
                m.unknown.push_back("ESC " + seq.substr(1));
            i += len;
            continue;
        }
        if (b < 0x20 || b == 0x7f) {
            switch (b) {
                case '\r':
                    m.col = 0;
                    m.pendingWrap = false;
                    break;
                case '\n':
                    LineFeed(m);
                    m.pendingWrap = false;
                    break;
                case '\b':
                    if (m.col > 0) --m.col;
                    m.pendingWrap = false;
                    break;
                case '\a': ++m.bells; break;
                case 0x0e: m.shiftedOut = true; break;
                case 0x0f: m.shiftedOut = false; break;
                default: m.unknown.push_back("control " + std::to_string(b));
            }
            ++i;
            continue;
        }
        if (b < 0x80) {
            Put(m, b);
            ++i;
            continue;
        }
        std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        if (i + len > s.size()) {
            m.partial = s.substr(i);
            return;
        }
        char32_t code = len == 1 ? 0xFFFD : (b & (0x7F >> len));
        for (std::size_t k = 1; k < len; ++k) code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (code >= 0x80 && code < 0xA0) m.unknown.push_back("C1 control");
        Put(m, code);
        i += len;
    }
}

const ModelCell& CellOf(const TermModel& m, int row, int col) {
    return m.cells[static_cast<std::size_t>(row * m.cols + col)];
}

// The text is UTF-8, so behind a line-drawing glyph a byte offset in it is no longer the column
// number.
std::string ModelRow(const TermModel& m, int row) {
    std::string out;
    for (int c = 0; c < m.cols; ++c) {
        const char32_t ch = CellOf(m, row, c).ch;
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else if (ch < 0x800) {
            out += static_cast<char>(0xC0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (ch >> 12));
            out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

int ModelAttribute(const ModelCell& c) {
    // ANSI red, green, blue bits against the PC's blue, green, red.
    static const int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Default colours count as light grey on black, attribute 0x07.
    const int fg = c.fg < 0 ? 7 : c.fg;
    const int bg = c.bg < 0 ? 0 : c.bg;
    // Bold and the bright colours both set the intensity bit. Bold foreground 3 on background 4
    // becomes 14 on 1, attribute 0x1E.
    int pcFg = kAnsiToPc[fg & 7] | (fg >= 8 || c.bold ? 8 : 0);
    // Only the lower three bits of the background are used, since bit 7 of the attribute means
    // blinking.
    int pcBg = kAnsiToPc[bg & 7];
    return pcFg | (pcBg << 4) | (c.blink ? 0x80 : 0);
}

std::string DumpModel(const TermModel& m) {
    std::string out;
    for (int r = 0; r < m.rows; ++r) out += ModelRow(m, r) + "\n";
    return out;
}

// This clock does not jump when the system time is set, so time limits worked out from it hold.
long long MonotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void StartInPty(PtyRun& run, const std::string& command, const std::string& dir, const std::vector<std::string>& env,
                int rows, int cols) {
    // What the test set of the terminal's own ways stays.
    const TermModel own = run.screen;
    InitModel(run.screen, rows, cols);
    run.screen.repeats = own.repeats;
    run.screen.reportsCursor = own.reportsCursor;
    run.screen.kittyKeys = own.kittyKeys;
    run.screen.cursorStyle = own.cursorStyle;
    run.screen.answersStyle = own.answersStyle;
    run.screen.answersColour = own.answersColour;
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    std::vector<std::string> envCopy = env;
    const pid_t pid = forkpty(&run.master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> envp;
        for (std::string& e : envCopy) envp.push_back(e.data());
        envp.push_back(nullptr);
        execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), envp.data());
        _exit(126);
    }
    run.pid = pid;
    run.ended = pid < 0;
}

namespace {
void WriteAll(const PtyRun& run, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(run.master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}
}  // namespace

void SendBytes(PtyRun& run, const std::string& bytes) {
    // A link that cuts an answer still keeps its bytes in order: a key
    // typed meanwhile comes behind the answer's rest.
    if (!run.late.empty()) {
        run.late += bytes;
        return;
    }
    WriteAll(run, bytes);
}

namespace {
void SendLateBytes(PtyRun& run) {
    if (!run.late.empty() && MonotonicMs() >= run.lateAtMs) {
        WriteAll(run, run.late);
        run.late.clear();
    }
    while (!run.delayed.empty() && MonotonicMs() >= run.delayed.front().first) {
        WriteAll(run, run.delayed.front().second);
        run.delayed.erase(run.delayed.begin());
    }
}

void SendAnswers(PtyRun& run) {
    std::string& a = run.screen.answers;
    if (run.answer && !a.empty()) {
        if (run.answerDelayMs > 0) {
            run.delayed.emplace_back(MonotonicMs() + run.answerDelayMs, a);
        } else if (run.answerCutMs == 0) {
            WriteAll(run, a);
        } else if (!run.late.empty()) {
            run.late += a;  // behind the rest still on its way
        } else {
            WriteAll(run, a.substr(0, a.size() - 1));
            run.late = a.substr(a.size() - 1);
            run.lateAtMs = MonotonicMs() + run.answerCutMs;
        }
    }
    a.clear();
}
}  // namespace

void ReadSome(PtyRun& run, int timeoutMs) {
    SendLateBytes(run);
    const long long due = !run.late.empty() ? run.lateAtMs : !run.delayed.empty() ? run.delayed.front().first : -1;
    if (due >= 0) {
        const long long left = due - MonotonicMs();
        if (left < timeoutMs) timeoutMs = left > 0 ? static_cast<int>(left) : 0;
    }
    struct pollfd fd = {run.master, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) > 0) {
        char buf[8192];
        const ssize_t n = read(run.master, buf, sizeof buf);
        if (n > 0) {
            const std::string bytes(buf, static_cast<std::size_t>(n));
            run.output += bytes;
            FeedModel(run.screen, bytes);
            SendAnswers(run);
            SendLateBytes(run);
            return;
        }
    }
    SendLateBytes(run);
    if (!run.ended && waitpid(run.pid, &run.status, WNOHANG) == run.pid) run.ended = true;
}

void ResizePty(PtyRun& run, int rows, int cols) {
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // The model changes size before the program is told, so what it redraws on the signal lands in
    // cells of the new size.
    ResizeModel(run.screen, rows, cols);
    ioctl(run.master, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
}

// Running out of time is not an error here and does not stop the child: ended stays false and the
// caller decides what follows.
void WaitEnd(PtyRun& run, int timeoutMs) {
    const long long end = MonotonicMs() + timeoutMs;
    while (!run.ended && MonotonicMs() < end) ReadSome(run, 20);
    // Drain what is left once it ended.
    for (int k = 0; k < 5; ++k) {
        // At most five reads, ending early after 10 ms of silence, so a process that still holds
        // the terminal cannot keep the loop going.
        struct pollfd fd = {run.master, POLLIN, 0};
        if (poll(&fd, 1, 10) <= 0) break;
        char buf[8192];
        const ssize_t n = read(run.master, buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, static_cast<std::size_t>(n));
        FeedModel(run.screen, std::string(buf, static_cast<std::size_t>(n)));
    }
}

void StopRun(PtyRun& run) {
    if (!run.ended && run.pid > 0) {
        // SIGKILL cannot be caught or ignored, so the blocking wait that follows can rely on the
        // child ending.
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &run.status, 0);
        run.ended = true;
    }
    if (run.master >= 0) close(run.master);
    // With ended set and master at -1, a second call does nothing.
    run.master = -1;
}

// Asks stty for the settings of the program's side of the terminal, found through the master,
// which must still be open. An empty string means that the name or the command could not be had.
std::string PtyModes(const PtyRun& run) {
    const char* slave = ptsname(run.master);
    if (slave == nullptr) return "";
    FILE* p = popen((std::string("stty -a -F ") + slave).c_str(), "r");
    if (p == nullptr) return "";
    std::string text;
    char buf[512];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
    return text;
}

// The row counts from zero and is shown from one in the message. A failed ASSERT leaves only this
// helper, so the calling test runs on unless it checks for the failure itself.
void ExpectRowText(PtyRun& run, int timeoutMs, int row, const std::string& text) {
    bool ok = false;
    ReadUntil(
        run, timeoutMs, [&](PtyRun& r) { return ModelRow(r.screen, row).find(text) != std::string::npos; }, ok);
    ASSERT_TRUE(ok) << "no \"" << text << "\" on row " << row + 1 << ":\n" << DumpModel(run.screen);
}

void ExpectFileAppears(PtyRun& run, int timeoutMs, const std::string& name) {
    bool ok = false;
    ReadUntil(
        run, timeoutMs,
        [&](PtyRun&) {
            // lstat does not follow links, so a link whose target is missing counts too. That the
            // name exists says nothing about the contents being complete.
            struct stat st {};
            return ::lstat(name.c_str(), &st) == 0;
        },
        ok);
    ASSERT_TRUE(ok) << name << " did not appear";
}

}  // namespace tavo::test
