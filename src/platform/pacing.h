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
// The first request goes out ahead of every other byte, before the first
// frame is ready; a terminal close by has answered it within this time. One that has not is
// taken for one that never answers, so that its first frame does not wait:
// output then goes as fast as the system takes it (or, on a serial line, as
// fast as its speed carries it), and should an answer come after all, the
// pacing takes it up from there. A far or slow link answers later than
// this, and its first frame goes whole.
constexpr long long kFirstAnswerMs = 4;
// An answer later than this (and four times its expected time) is taken for
// lost: what was sent counts as taken. A stalled link that takes output
// again answers again; after kLostInARow losses with no answer between,
// the terminal is taken for one that no longer answers.
constexpr long long kAnswerLostMs = 2000;
constexpr int kLostInARow = 2;
// Fewer bytes than this, answered, tell the link's delay, not its speed.
constexpr long long kMeasureBytes = 128;
// A serial line paced from its speed keeps at least this much in flight.
constexpr long long kMinLineWindow = 64;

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
    long long rate = 0;         // bytes a second, from the answers; 0 unknown
    long long busySinceMs = 0;  // when output started after all was taken
    long long lastAnswerMs = -1;
    int lost = 0;                // requests taken for lost since the last answer
    long long roundTripMs = -1;  // the quickest answer to a request with little before it; -1 unknown
    // A serial line's speed in bytes a second (0: not a serial line), which
    // paces the output where the terminal gives no answers; the line has
    // carried lineCarried bytes at lineSinceMs and goes on at that speed.
    long long lineRate = 0;
    long long lineCarried = 0;
    long long lineSinceMs = 0;
    // The requests awaited when the terminal was taken for one that never
    // answers, and what was taken then: an answer that comes after all is
    // the answer to the first of them, and says no more than that.
    std::deque<StatusRequest> givenUp;
    long long takenBeforeGivingUp = 0;
};

void InitPacing(Pacing& p);
// The terminal is on a serial line of this many bytes a second.
void PacingLineRate(Pacing& p, long long bytesPerSecond);
// The bytes that may be committed now; -1 without a limit. A new part of a
// frame waits until a quarter of the window is free, so parts are not tiny,
// and is at most half a window, so that two requests are in flight and the
// second answer tells how fast the terminal took the bytes between the two.
long long PacingBudget(const Pacing& p, long long nowMs);
// n bytes (requests included) committed at nowMs.
void PacingCommitted(Pacing& p, std::size_t n, long long nowMs);
// Whether a status request should follow the bytes about to be committed:
// after half a window of output without one, when a frame is cut short
// (more must wait for the answer), or when the caller waits for the
// terminal to show everything.
bool PacingRequestDue(const Pacing& p, std::size_t pending, bool cut, bool draining);
// Whether output held back by the window needs a request of its own: when
// no answer is awaited, none would ever come to open the window again (an
// answer that found the link slower than thought can leave bytes not yet
// asked about beyond the narrowed window).
bool PacingHeldNeedsRequest(const Pacing& p, long long nowMs);
// A request has just been committed (its bytes counted already).
void PacingRequested(Pacing& p, long long nowMs);
// The terminal answered a request. An answer after the terminal was taken
// for one that never answers answers the oldest request then awaited: what
// went after it counts as in flight again, and the pacing goes on from there.
void PacingAnswered(Pacing& p, long long nowMs);
// The time is up for an answer: the first one (the terminal never answers)
// or a later one (taken for lost: what was sent counts as taken).
void PacingTimers(Pacing& p, long long nowMs);
// When PacingTimers next has work, or, with output held back (held), when
// a serial line has carried enough for more; -1 when there is nothing to
// wait for.
long long PacingDeadline(const Pacing& p, bool held, long long nowMs);
// The terminal has said it took everything committed (all), or all but what
// the link carries in a moment (at most half the window); or it cannot say.
bool PacingSettled(const Pacing& p, bool all, long long nowMs);

}  // namespace tavo
