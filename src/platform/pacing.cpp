#include "platform/pacing.h"

namespace tavo {

namespace {
long long LastRequested(const Pacing& p) { return p.requests.empty() ? p.taken : p.requests.back().upTo; }

void AllTaken(Pacing& p) {
    p.requests.clear();
    p.taken = p.committed;
}
}  // namespace

void InitPacing(Pacing& p) { p = Pacing{}; }

void PacingBudget(const Pacing& p, long long& budget) {
    if (p.answers == Answers::Never) {
        budget = -1;
        return;
    }
    const long long inFlight = p.committed - p.taken;
    budget = inFlight * 2 > p.window ? 0 : p.window - inFlight;
}

void PacingCommitted(Pacing& p, std::size_t n, long long nowMs) {
    if (n == 0) return;
    if (p.committed == p.taken) p.busySinceMs = nowMs;
    p.committed += static_cast<long long>(n);
}

void PacingRequestDue(const Pacing& p, std::size_t pending, bool cut, bool draining, bool& due) {
    due = false;
    if (p.answers == Answers::Never) return;
    const long long unasked = p.committed + static_cast<long long>(pending) - LastRequested(p);
    if (unasked <= 0) return;
    due = cut || draining || unasked * 2 >= p.window;
}

void PacingHeldNeedsRequest(const Pacing& p, bool& due) {
    long long budget = 0;
    PacingBudget(p, budget);
    due = budget == 0 && p.requests.empty() && p.committed > p.taken;
}

void PacingRequested(Pacing& p, long long nowMs) { p.requests.push_back(StatusRequest{p.committed, nowMs}); }

void PacingAnswered(Pacing& p, long long nowMs) {
    if (p.requests.empty()) {
        // An answer to a request already given up: all before it was taken.
        if (p.answers == Answers::Never) p.answers = Answers::Yes;
        AllTaken(p);
        p.lastAnswerMs = nowMs;
        return;
    }
    const StatusRequest r = p.requests.front();
    p.requests.pop_front();
    p.answers = Answers::Yes;
    const long long bytes = r.upTo - p.taken;
    const long long from = p.lastAnswerMs > p.busySinceMs ? p.lastAnswerMs : p.busySinceMs;
    const long long elapsed = nowMs - from > 1 ? nowMs - from : 1;
    p.taken = r.upTo;
    p.lastAnswerMs = nowMs;
    if (bytes <= 0) return;
    p.rate = bytes * 1000 / elapsed;
    long long fits = p.rate * kInFlightMs / 1000;
    fits = fits < kMinWindow ? kMinWindow : (fits > kMaxWindow ? kMaxWindow : fits);
    // A few bytes answered late tell the delay of the link, not its speed:
    // only output that filled half the window may shrink it.
    if (fits > p.window || bytes * 2 >= p.window) p.window = fits;
}

void PacingTimers(Pacing& p, long long nowMs) {
    long long deadline = -1;
    PacingDeadline(p, deadline);
    if (deadline < 0 || nowMs < deadline) return;
    if (p.answers == Answers::NotYet) p.answers = Answers::Never;
    AllTaken(p);
}

void PacingDeadline(const Pacing& p, long long& deadlineMs) {
    deadlineMs = -1;
    if (p.requests.empty()) return;
    const StatusRequest& r = p.requests.front();
    if (p.answers == Answers::NotYet) {
        deadlineMs = r.sentMs + kFirstAnswerMs;
        return;
    }
    long long wait = kAnswerLostMs;
    if (p.rate > 0) {
        const long long expected = (r.upTo - p.taken) * 1000 / p.rate;
        if (expected * 4 > wait) wait = expected * 4;
    }
    deadlineMs = r.sentMs + wait;
}

void PacingSettled(const Pacing& p, bool all, bool& settled) {
    const long long inFlight = p.committed - p.taken;
    settled = p.answers == Answers::Never || inFlight == 0 || (!all && inFlight * 2 <= p.window);
}

}  // namespace tavo
