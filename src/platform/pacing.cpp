#include "platform/pacing.h"

namespace tavo {

namespace {
long long LastRequested(const Pacing& p) { return p.requests.empty() ? p.taken : p.requests.back().upTo; }

void AllTaken(Pacing& p) {
    p.requests.clear();
    p.taken = p.committed;
}

long long Clamp(long long v, long long lo, long long hi) { return v < lo ? lo : (v > hi ? hi : v); }

long long Fits(long long rate) { return Clamp(rate * kInFlightMs / 1000, kMinWindow, kMaxWindow); }

// Without answers a serial line is paced from its speed alone.
bool LinePaced(const Pacing& p) { return p.answers == Answers::Never && p.lineRate > 0; }

long long LineWindow(const Pacing& p) { return Clamp(p.lineRate * kInFlightMs / 1000, kMinLineWindow, kMaxWindow); }

// What the serial line has carried by nowMs.
long long LineTaken(const Pacing& p, long long nowMs) {
    const long long since = nowMs > p.lineSinceMs ? nowMs - p.lineSinceMs : 0;
    const long long carried = p.lineCarried + p.lineRate * since / 1000;
    return carried < p.committed ? carried : p.committed;
}

long long InFlight(const Pacing& p, long long nowMs) {
    return p.committed - (LinePaced(p) ? LineTaken(p, nowMs) : p.taken);
}

long long RoundTrip(const Pacing& p) { return p.roundTripMs > 0 ? p.roundTripMs : 0; }

long long WindowNow(const Pacing& p) { return LinePaced(p) ? LineWindow(p) : p.window; }

// The terminal no longer answers: what was sent counts as taken, and a
// serial line counts on from here at its speed.
void NoAnswers(Pacing& p, long long nowMs) {
    p.answers = Answers::Never;
    p.givenUp = p.requests;
    p.takenBeforeGivingUp = p.taken;
    AllTaken(p);
    p.lineCarried = p.committed;
    p.lineSinceMs = nowMs;
}
}  // namespace

void InitPacing(Pacing& p) { p = Pacing{}; }

void PacingLineRate(Pacing& p, long long bytesPerSecond) { p.lineRate = bytesPerSecond > 0 ? bytesPerSecond : 0; }

long long PacingBudget(const Pacing& p, long long nowMs) {
    if (p.answers == Answers::Never && !LinePaced(p)) return -1;
    const long long window = WindowNow(p);
    const long long inFlight = InFlight(p, nowMs);
    const long long free = window - inFlight;
    if (free * 4 < window) return 0;
    return free < window / 2 ? free : window / 2;
}

void PacingCommitted(Pacing& p, std::size_t n, long long nowMs) {
    if (n == 0) return;
    if (p.committed == p.taken) p.busySinceMs = nowMs;
    if (LinePaced(p)) {
        p.lineCarried = LineTaken(p, nowMs);
        p.lineSinceMs = nowMs;
    }
    p.committed += static_cast<long long>(n);
}

bool PacingRequestDue(const Pacing& p, std::size_t pending, bool cut, bool draining) {
    if (p.answers == Answers::Never) return false;
    const long long unasked = p.committed + static_cast<long long>(pending) - LastRequested(p);
    if (unasked <= 0) return false;
    return cut || draining || unasked * 2 >= p.window;
}

bool PacingHeldNeedsRequest(const Pacing& p, long long nowMs) {
    return p.answers != Answers::Never && PacingBudget(p, nowMs) == 0 && p.requests.empty() && p.committed > p.taken;
}

void PacingRequested(Pacing& p, long long nowMs) { p.requests.push_back(StatusRequest{p.committed, nowMs}); }

void PacingAnswered(Pacing& p, long long nowMs) {
    if (p.answers == Answers::Never && !p.givenUp.empty()) {
        p.requests = p.givenUp;
        p.taken = p.takenBeforeGivingUp;
        p.givenUp.clear();
    }
    if (p.requests.empty()) {
        // An answer to a request already given up: all before it was taken.
        if (p.answers == Answers::Never) p.answers = Answers::Yes;
        p.lost = 0;
        AllTaken(p);
        p.lastAnswerMs = nowMs;
        return;
    }
    const StatusRequest r = p.requests.front();
    p.requests.pop_front();
    p.answers = Answers::Yes;
    p.lost = 0;
    const long long bytes = r.upTo - p.taken;
    // The bytes of this request reached the terminal before it gave the last
    // answer: it worked on them from that answer to this one, and the time
    // between the two is all transfer. Otherwise the time holds a round trip,
    // which a far but fast link must not read as slowness.
    const bool queued = p.lastAnswerMs >= 0 && r.sentMs + RoundTrip(p) <= p.lastAnswerMs;
    const long long from = p.lastAnswerMs > p.busySinceMs ? p.lastAnswerMs : p.busySinceMs;
    const long long total = nowMs - from;
    const long long transfer = queued ? nowMs - p.lastAnswerMs : total - RoundTrip(p);
    if (!queued && bytes <= 16 && (p.roundTripMs < 0 || nowMs - r.sentMs < p.roundTripMs))
        p.roundTripMs = nowMs - r.sentMs;
    p.taken = r.upTo;
    p.lastAnswerMs = nowMs;
    if (bytes <= 0) return;
    // Enough bytes measure the speed; a few only show that it is at least
    // what the whole time, round trip and all, would give, which may widen
    // the window but never narrow it.
    if (bytes >= kMeasureBytes) {
        p.rate = bytes * 1000 / (transfer > 1 ? transfer : 1);
        p.window = Fits(p.rate);
        return;
    }
    const long long least = bytes * 1000 / (total + 1 > 1 ? total + 1 : 1);
    if (Fits(least) > p.window) {
        p.rate = least;
        p.window = Fits(least);
    }
}

void PacingTimers(Pacing& p, long long nowMs) {
    if (p.requests.empty()) return;
    const long long deadline = PacingDeadline(p, false, nowMs);
    if (deadline < 0 || nowMs < deadline) return;
    if (p.answers == Answers::Yes && ++p.lost < kLostInARow) {
        AllTaken(p);
        return;
    }
    NoAnswers(p, nowMs);
}

long long PacingDeadline(const Pacing& p, bool held, long long nowMs) {
    if (LinePaced(p)) {
        if (!held) return -1;
        // When the line has carried enough for the next part (a quarter of
        // its window free), and after that when it has carried everything.
        const long long rate = p.lineRate;
        const long long window = LineWindow(p);
        for (long long left : {window - (window + 3) / 4, 0LL}) {
            const long long need = p.committed - left - p.lineCarried;
            const long long at = p.lineSinceMs + (need * 1000 + rate - 1) / rate;
            if (need > 0 && at > nowMs) return at;
        }
        return -1;
    }
    if (p.requests.empty()) return -1;
    const StatusRequest& r = p.requests.front();
    if (p.answers == Answers::NotYet) return r.sentMs + kFirstAnswerMs;
    long long wait = kAnswerLostMs;
    if (p.rate > 0) {
        const long long expected = RoundTrip(p) + (r.upTo - p.taken) * 1000 / p.rate;
        if (expected * 4 > wait) wait = expected * 4;
    }
    return r.sentMs + wait;
}

bool PacingSettled(const Pacing& p, bool all, long long nowMs) {
    if (p.answers == Answers::Never && !LinePaced(p)) return true;
    const long long inFlight = InFlight(p, nowMs);
    return inFlight == 0 || (!all && inFlight * 2 <= WindowNow(p));
}

}  // namespace tavo
