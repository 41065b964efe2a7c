// How much output may go to the terminal now. A pty holds some 20 KB and a
// network far more, and neither tells the program how much of it still
// waits (TIOCOUTQ counts only a real serial line's queue), so on a slow link
// everything written early would reach the screen long after it went stale.
// The terminal itself says when it has taken all before a status request;
// from its answers the pacing keeps about a quarter second of output in
// flight, and the writer holds the rest back as a frame not yet drawn.
// Pure, with the time as an argument, so every case is a test row.
#pragma once

#include <cstddef>
#include <deque>

namespace tavo {

// Device status request, and the answer "all is well" a terminal gives once
// it has processed every byte before the request.
inline const char* const kStatusRequest = "\x1b[5n";
inline const char* const kStatusAnswer = "\x1b[0n";

// Before the first answer the window is small, so that keys typed during
// the first frame on a slow link need not wait behind all of it.
constexpr long long kFirstWindow = 512;
constexpr long long kMinWindow = 256;
constexpr long long kMaxWindow = 4096;
// Output in flight is kept to what the terminal takes in this time.
constexpr long long kInFlightMs = 250;
// A terminal that has not answered the first request in this time is taken
// for one that never answers: output then goes as fast as the system takes it.
constexpr long long kFirstAnswerMs = 200;
// An answer later than this (and four times its expected time) is taken for lost.
constexpr long long kAnswerLostMs = 2000;

enum class Answers { NotYet, Yes, Never };

struct StatusRequest {
    long long upTo = 0;  // bytes committed up to and including the request
    long long sentMs = 0;
};

struct Pacing {
    Answers answers = Answers::NotYet;
    long long committed = 0;  // bytes handed to the system so far
    long long taken = 0;      // bytes the terminal has said it took
    std::deque<StatusRequest> requests;
    long long window = kFirstWindow;
    long long rate = 0;         // bytes a second, from the last answer; 0 unknown
    long long busySinceMs = 0;  // when output started after all was taken
    long long lastAnswerMs = -1;
};

void InitPacing(Pacing& p);
// The bytes that may be committed now; -1 without a limit. A new part of a
// frame waits until at least half the window is free, so parts are not tiny.
void PacingBudget(const Pacing& p, long long& budget);
// n bytes (requests included) committed at nowMs.
void PacingCommitted(Pacing& p, std::size_t n, long long nowMs);
// Whether a status request should follow the bytes about to be committed:
// after half a window of output without one, when a frame is cut short
// (more must wait for the answer), or when the caller waits for the
// terminal to show everything.
void PacingRequestDue(const Pacing& p, std::size_t pending, bool cut, bool draining, bool& due);
// Whether output held back by the window needs a request of its own: when
// no answer is awaited, none would ever come to open the window again (an
// answer that found the link slower than thought can leave bytes not yet
// asked about beyond the narrowed window).
void PacingHeldNeedsRequest(const Pacing& p, bool& due);
// A request has just been committed (its bytes counted already).
void PacingRequested(Pacing& p, long long nowMs);
// The terminal answered a request.
void PacingAnswered(Pacing& p, long long nowMs);
// The time is up for an answer: the first one (the terminal never answers)
// or a later one (taken for lost: what was sent counts as taken).
void PacingTimers(Pacing& p, long long nowMs);
// When PacingTimers next has work; -1 when no answer is awaited.
void PacingDeadline(const Pacing& p, long long& deadlineMs);
// The terminal has said it took everything committed (all), or all but what
// the link carries in a moment (at most half the window); or it cannot say.
void PacingSettled(const Pacing& p, bool all, bool& settled);

}  // namespace tavo
