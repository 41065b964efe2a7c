/*
 * Fills a console's device callbacks with lambdas that all work on one Script: input comes off the
 * front of its key list, and output goes into its records and counters. Polling and waiting share
 * the count of empty polls, which a key or a wait sets back to 0. Where a run cannot go on, the
 * matching hook is called first, and an exception unwinds the program if that hook returns.
 */
#include "scripted.h"

namespace tavo::scripted {

void Attach(Console& con, Script& script) {
    script.console = &con;
    Script* s = &script;
    con.Dev.PollKey = [s]() -> std::optional<KeyPress> {
        if (s->keys.empty()) {
            // Polling again and again without asking to wait would spin a real CPU.
            if (++s->emptyPolls > kSpinLimit) {
                if (s->hooks.spinning) s->hooks.spinning();
                throw Spinning{};
            }
            return std::nullopt;
        }
        s->emptyPolls = 0;
        // Hook and frame come before the pop, so both still see the state from before this key is
        // given.
        if (s->hooks.beforeKey) s->hooks.beforeKey(*s->console);
        if (s->recordFrames) {
            s->frames.push_back(TakeFrame(*s->console));
        }
        const KeyPress key = s->keys.front();
        s->keys.pop_front();
        ++s->keysTaken;
        return key;
    };
    con.Dev.WaitInput = [s]() {
        if (s->keys.empty()) {
            if (s->hooks.outOfKeys) s->hooks.outOfKeys();
            throw ScriptEnded{};
        }
        s->emptyPolls = 0;
    };
    con.Dev.Present = [s](const Frame& frame) {
        ++s->presents;
        s->lastPresented = frame;
        if (s->hooks.present) s->hooks.present(*s->console);
    };
    con.Dev.Show = [s]() {
        ++s->shows;
        if (s->hooks.show) s->hooks.show();
    };
    con.Dev.DropTypedAhead = [s]() {
        ++s->drops;
        // Ends at whichever runs out first: 3 typed ahead with 2 keys left drops 2.
        for (; s->typedAhead > 0 && !s->keys.empty(); --s->typedAhead) s->keys.pop_front();
        s->typedAhead = 0;
        if (s->hooks.dropTypedAhead) s->hooks.dropTypedAhead();
    };
    con.Dev.Tone = [s](int frequency, int ticks) {
        s->tones.emplace_back(frequency, ticks);
        if (s->hooks.tone) s->hooks.tone(frequency, ticks);
    };
    con.Dev.Bell = [s]() { ++s->bells; };
    con.Dev.PrintPage = [s](const std::string& page, PrintOutcome& outcome) {
        s->printed += page;
        outcome = s->printOutcome;
    };
    con.Dev.RunProgram = [s](const std::string& file) {
        s->started.push_back(file);
        if (s->hooks.runProgram) s->hooks.runProgram(file);
        // Thrown even after a hook that returns, so the caller never runs on.
        throw HandedOver{};
    };
}

}  // namespace tavo::scripted
