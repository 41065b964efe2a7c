// A small terminal model that understands what the writer sends, and a
// driver that runs the real program in a pseudo-terminal in front of it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavo::test {

struct ModelCell {
    char32_t ch = U' ';
    int fg = -1;  // ANSI 0..15, -1 the terminal's default
    int bg = -1;
    bool bold = false;
    bool blink = false;
};

// The cursor colour the model starts with, as rxvt-unicode reports black.
inline const char* const kModelCursorColour = "rgb:0000/0000/0000";

struct TermModel {
    int rows = 25;
    int cols = 80;
    std::vector<ModelCell> cells;
    int row = 0;  // cursor, 0-based
    int col = 0;
    bool pendingWrap = false;
    bool cursorVisible = true;
    int cursorStyle = 0;  // last DECSCUSR value; the user's own style before the program
    // The terminal answers the cursor style request (DECRQSS SP q) and the
    // cursor colour's (OSC 12;?); rxvt-unicode 9.30 answers neither.
    bool answersStyle = true;
    bool answersColour = true;
    bool altScreen = false;
    bool bracketedPaste = false;
    // G0 and G1 each hold ASCII or the line set; SO and SI choose between them.
    bool g0Lines = false;     // ESC ( 0
    bool g1Lines = false;     // ESC ) 0
    bool shiftedOut = false;  // SO until SI
    // Whether the glyphs are drawn from the line set now: G1 after SO, else G0.
    [[nodiscard]] bool DrawsLines() const { return shiftedOut ? g1Lines : g0Lines; }
    // CSI n b repeats the glyph last printed; a model without it ignores it
    // and counts it: beyond the one probe, a writer must send it only where
    // the terminal has shown it works.
    bool repeats = false;
    int repeatsIgnored = 0;
    char32_t lastGlyph = 0;
    bool keypadTransmit = false;  // ESC = (application keypad) until ESC >
    bool cursorKeysApp = false;   // CSI ?1h
    // The cursor colour (OSC 12), as the terminal reports it when asked.
    std::string cursorColour = kModelCursorColour;
    int bells = 0;
    // Some terminals answer a status request but never a cursor position
    // request.
    bool reportsCursor = true;
    // The kitty keyboard protocol: a model that has it answers the query
    // for its flags and keeps a stack of them for each screen; one without
    // ignores the query, as terminals do, and takes no push or pop.
    bool kittyKeys = false;
    std::vector<int> keyboardMain;
    std::vector<int> keyboardAlt;
    std::string answers;  // what the terminal owes the program for its requests
    ModelCell pen;
    std::string partial;  // an incomplete sequence waiting for more bytes
    // Bytes the model does not understand: a control byte in text, or an
    // unknown sequence. The writer must never send any.
    std::vector<std::string> unknown;
};

void InitModel(TermModel& m, int rows, int cols);
void FeedModel(TermModel& m, const std::string& bytes);
void ResizeModel(TermModel& m, int rows, int cols);
const ModelCell& CellOf(const TermModel& m, int row, int col);
// A terminal row as UTF-8 text (0-based).
std::string ModelRow(const TermModel& m, int row);
// The PC attribute a model cell shows, by the common reading of ANSI colours.
int ModelAttribute(const ModelCell& c);
std::string DumpModel(const TermModel& m);

// The real program in a pseudo-terminal.
struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    std::string output;  // every byte the program sent
    TermModel screen;
    bool answer = true;  // the terminal answers status requests, as terminals do
    // Over a link that cuts them: each answer's last byte comes this much later.
    int answerCutMs = 0;
    std::string late;  // the rest of an answer still on its way, and keys sent behind it
    long long lateAtMs = 0;
    // Over a far link: each answer comes whole this much later (keys sent
    // meanwhile overtake it).
    int answerDelayMs = 0;
    std::vector<std::pair<long long, std::string>> delayed;  // when due, and what
    int status = -1;                                         // wait status once it ended
    bool ended = false;
};

// Runs /bin/sh -c command in dir with the environment env (NAME=value).
void StartInPty(PtyRun& run, const std::string& command, const std::string& dir, const std::vector<std::string>& env,
                int rows, int cols);
void SendBytes(PtyRun& run, const std::string& bytes);
// Reads what comes for up to timeoutMs or until found(run) holds.
template <typename F>
void ReadUntil(PtyRun& run, int timeoutMs, F&& found, bool& ok);
void ReadSome(PtyRun& run, int timeoutMs);
void ResizePty(PtyRun& run, int rows, int cols);
// Waits for the process to end, reading its output meanwhile.
void WaitEnd(PtyRun& run, int timeoutMs);
void StopRun(PtyRun& run);
// Test expectations for the fixtures that drive a run: text on a screen row
// (0-based), or a file in the working directory, within timeoutMs.
void ExpectRowText(PtyRun& run, int timeoutMs, int row, const std::string& text);
void ExpectFileAppears(PtyRun& run, int timeoutMs, const std::string& name);
// The terminal's modes as `stty -a` prints them, read from outside.
std::string PtyModes(const PtyRun& run);
long long MonotonicMs();

template <typename F>
void ReadUntil(PtyRun& run, int timeoutMs, F&& found, bool& ok) {
    const long long end = MonotonicMs() + timeoutMs;
    ok = found(run);
    while (!ok && !run.ended) {
        const long long left = end - MonotonicMs();
        if (left <= 0) break;
        ReadSome(run, static_cast<int>(left < 20 ? left : 20));
        ok = found(run);
    }
}

}  // namespace tavo::test
