// The scripted device: keys from a list instead of a keyboard, and a record
// of what the program showed, sounded, printed and started. The tests, the
// key-storm fuzzer and the screen pictures all drive the program with it.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/frame.h"

namespace tavo::scripted {

// Thrown to unwind a run out of the program when no hook ends it otherwise:
// the keys are used up and the program waits for more, it asked to start
// another program, or it polled for keys again and again without waiting.
struct ScriptEnded {};
struct HandedOver {};
struct Spinning {};

// Empty polls in a row, with no wait between them, that count as spinning.
constexpr long kSpinLimit = 10000;

// Where a user of the device looks in. A hook that ends the run itself
// (exits the process) may; one that returns lets the device go on as above.
struct Hooks {
    std::function<void(const Console& con)> beforeKey;  // each key, before it is given
    std::function<void(const Console& con)> present;
    std::function<void()> show;  // a wait until what was presented is in view
    std::function<void()> dropTypedAhead;
    std::function<void(int frequency, int ticks)> tone;
    std::function<void()> outOfKeys;
    std::function<void(const std::string& file)> runProgram;
    std::function<void()> spinning;
};

struct Script {
    std::deque<KeyPress> keys;
    bool recordFrames = true;
    // frames[i] is the screen as it stood when key i was taken: what the
    // program showed while it waited for that key.
    std::vector<Frame> frames;
    Frame lastPresented;
    int presents = 0;
    int shows = 0;
    // Keys at the front of the script that were typed before the screen
    // came into view: the next drop of typed-ahead keys takes them.
    std::size_t typedAhead = 0;
    int drops = 0;
    std::vector<std::pair<int, int>> tones;
    int bells = 0;
    std::string printed;
    PrintOutcome printOutcome = PrintQueued;
    std::vector<std::string> started;
    int keysTaken = 0;
    const Console* console = nullptr;
    long emptyPolls = 0;
    Hooks hooks;
};

// Makes con's device the script; script must outlive the run.
void Attach(Console& con, Script& script);

}  // namespace tavo::scripted
