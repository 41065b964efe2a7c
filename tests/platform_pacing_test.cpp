// The output pacing: how much may go to the terminal, from its answers to
// status requests and the time they took.
#include <gtest/gtest.h>

#include <deque>

#include "platform/pacing.h"

namespace tavo {
namespace {

// A status request of its own at nowMs.
void Ask(Pacing& p, long long nowMs) {
    PacingCommitted(p, 4, nowMs);
    PacingRequested(p, nowMs);
}

// Commits n bytes at nowMs, with the request the pacing asks for.
void Send(Pacing& p, std::size_t n, long long nowMs, bool cut = false) {
    const bool due = PacingRequestDue(p, n, cut, false);
    PacingCommitted(p, n, nowMs);
    if (due) Ask(p, nowMs);
}

long long Budget(const Pacing& p, long long nowMs = 0) { return PacingBudget(p, nowMs); }

TEST(Pacing, AFastTerminalGetsTheWholeWindowAndAFewBytesNoRequest) {
    Pacing p;
    InitPacing(p);
    EXPECT_EQ(Budget(p), kFirstWindow / 2);  // half a window a part
    Send(p, 500, 0, true);                   // the first part of the first frame
    ASSERT_EQ(p.requests.size(), 1u);
    EXPECT_EQ(Budget(p), 0);  // more than half the window waits for the answer
    PacingAnswered(p, 1);
    EXPECT_EQ(p.answers, Answers::Yes);
    EXPECT_EQ(p.window, kMaxWindow);
    EXPECT_EQ(Budget(p), kMaxWindow / 2);
    EXPECT_TRUE(PacingSettled(p, true, 1));

    // A typed character costs its own byte and nothing more.
    EXPECT_FALSE(PacingRequestDue(p, 1, false, false));
    Send(p, 1, 10);
    EXPECT_TRUE(p.requests.empty());
    // A step that wants the screen in view need not wait for that byte on a
    // fast link; the hand-over, which wants all of it shown, asks.
    EXPECT_TRUE(PacingSettled(p, false, 10));
    EXPECT_FALSE(PacingSettled(p, true, 10));
    EXPECT_TRUE(PacingRequestDue(p, 0, false, true));
    // Half a window of output without a request asks for one.
    EXPECT_TRUE(PacingRequestDue(p, kMaxWindow / 2, false, false));
}

TEST(Pacing, ASlowTerminalKeepsLittleInFlight) {
    Pacing p;
    InitPacing(p);
    // 960 bytes a second: each part is answered when the link has carried it.
    long long now = 0;
    Send(p, 500, now, true);
    now += 530;
    PacingAnswered(p, now);
    EXPECT_EQ(p.window, kMinWindow);
    for (int i = 0; i < 5; ++i) {
        const long long budget = Budget(p);
        ASSERT_GT(budget, 0);
        ASSERT_LE(budget, kMinWindow);
        Send(p, static_cast<std::size_t>(budget), now, true);
        EXPECT_LE(p.committed - p.taken, kMinWindow);
        EXPECT_FALSE(PacingSettled(p, false, now));  // a step waits for this part to be shown
        now += (budget + 4) * 1000 / 960;
        PacingAnswered(p, now);
        EXPECT_GE(p.rate, 900);
        EXPECT_LE(p.rate, 1000);
    }
    // A few bytes answered late say nothing of the speed: the window of a
    // fast link is not cut for them.
    p.window = kMaxWindow;
    Send(p, 10, now);
    Send(p, 0, now, true);
    PacingAnswered(p, now + 300);
    EXPECT_EQ(p.window, kMaxWindow);
}

// Rows: the link's speed (0: no limit) and its round trip. The first request
// goes out alone, then the first frame in two half-window parts; the window
// the answers leave must carry a quarter second of the link, and a far link
// without a speed limit a whole screen at once.
TEST(Pacing, TheWindowFollowsTheSpeedNotTheRoundTrip) {
    struct Row {
        long long rate;  // bytes a second, 0 without a limit
        long long roundTripMs;
        long long windowAtLeast, windowAtMost;
    } rows[] = {
        {0, 0, kMaxWindow, kMaxWindow},   {0, 300, kMaxWindow, kMaxWindow},   {0, 600, kMaxWindow, kMaxWindow},
        {960, 0, kMinWindow, kMinWindow}, {960, 300, kMinWindow, kMinWindow}, {8000, 100, 1800, 2200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.rate << " B/s, " << row.roundTripMs << " ms");
        Pacing p;
        InitPacing(p);
        const auto carry = [&](long long bytes) { return row.rate == 0 ? 0 : bytes * 1000 / row.rate; };
        Ask(p, 0);
        long long busyUntil = carry(4);
        PacingAnswered(p, busyUntil + row.roundTripMs);
        const long long start = busyUntil + row.roundTripMs;
        std::deque<long long> answers;
        busyUntil = start;
        for (int part = 0; part < 2; ++part) {
            const long long budget = Budget(p, start);
            ASSERT_GT(budget, 0);
            Send(p, static_cast<std::size_t>(budget), start, true);
            busyUntil += carry(budget + 4);
            answers.push_back(busyUntil + row.roundTripMs);
        }
        for (long long at : answers) PacingAnswered(p, at);
        EXPECT_GE(p.window, row.windowAtLeast);
        EXPECT_LE(p.window, row.windowAtMost);
    }
}

// A link that turns slow: an answer narrows the window below what was sent
// after its request without asking. The output held back must ask, or no
// answer would ever open the window again.
TEST(Pacing, OutputHeldBackWithNothingAskedAsks) {
    Pacing p;
    InitPacing(p);
    Send(p, 100, 0, true);
    PacingAnswered(p, 1);
    ASSERT_EQ(p.window, kMaxWindow);
    Send(p, kMaxWindow / 2, 10);  // a screen, with its request
    ASSERT_EQ(p.requests.size(), 1u);
    Send(p, 300, 20);  // typing: small frames, not asked about
    ASSERT_EQ(p.requests.size(), 1u);
    EXPECT_FALSE(PacingHeldNeedsRequest(p, 20));
    PacingAnswered(p, 2200);  // the screen took two seconds
    EXPECT_EQ(p.window, kMinWindow);
    EXPECT_EQ(Budget(p), 0);
    EXPECT_TRUE(PacingHeldNeedsRequest(p, 2200));
    Send(p, 0, 2200, true);
    EXPECT_FALSE(PacingHeldNeedsRequest(p, 2200));  // one request is enough
    PacingAnswered(p, 2500);
    EXPECT_EQ(Budget(p), kMinWindow / 2);
}

TEST(Pacing, ATerminalThatNeverAnswersIsNotWaitedFor) {
    Pacing p;
    InitPacing(p);
    Ask(p, 1000);  // the first request, alone
    Send(p, 250, 1002, true);
    const long long deadline = PacingDeadline(p, true, 1002);
    EXPECT_EQ(deadline, 1000 + kFirstAnswerMs);
    PacingTimers(p, deadline - 1);
    EXPECT_EQ(Budget(p), kFirstWindow - 258);
    PacingTimers(p, deadline);
    EXPECT_EQ(p.answers, Answers::Never);
    EXPECT_EQ(Budget(p), -1);
    EXPECT_EQ(PacingDeadline(p, true, deadline), -1);     // no timer left: idle costs nothing
    EXPECT_FALSE(PacingRequestDue(p, 5000, true, true));  // and no bytes are spent asking
    EXPECT_TRUE(PacingSettled(p, true, deadline));

    // An answer that was only late after all: the pacing takes it up.
    PacingAnswered(p, 1500);
    EXPECT_EQ(p.answers, Answers::Yes);
    EXPECT_EQ(Budget(p), p.window / 2);
}

// A slow link's first answer can come after the wait for it, once the
// first frame has gone whole: the answer tells only that the bytes up to
// its request were taken, so the frame is in flight still and the next
// output waits for an answer about it.
TEST(Pacing, AFirstAnswerAfterTheWaitCountsWhatWentAfterItAsInFlight) {
    Pacing p;
    InitPacing(p);
    PacingCommitted(p, 20, 1000);  // questions about the terminal
    Ask(p, 1000);
    PacingTimers(p, 1000 + kFirstAnswerMs);
    ASSERT_EQ(p.answers, Answers::Never);
    Send(p, 1100, 1006);  // the first frame, whole
    PacingAnswered(p, 1025);
    EXPECT_EQ(p.answers, Answers::Yes);
    EXPECT_EQ(p.taken, 24);
    EXPECT_EQ(Budget(p, 1025), 0);
    EXPECT_FALSE(PacingSettled(p, true, 1025));
    ASSERT_TRUE(PacingHeldNeedsRequest(p, 1025));
    Ask(p, 1025);
    PacingAnswered(p, 2180);  // the frame took a little over a second
    EXPECT_TRUE(PacingSettled(p, true, 2180));
    EXPECT_GT(Budget(p, 2180), 0);
    EXPECT_LT(p.window, kFirstWindow);
}

// A terminal that answered once and then no more: a lost answer is waited
// for, what was sent counts as taken, and after a second loss in a row the
// output goes unpaced, with no more requests to wait for, until an answer
// comes after all.
TEST(Pacing, ALostAnswerDoesNotStopTheOutput) {
    Pacing p;
    InitPacing(p);
    Send(p, 100, 0, true);
    PacingAnswered(p, 100);
    long long now = 200;
    for (int loss = 1; loss <= kLostInARow; ++loss) {
        SCOPED_TRACE(loss);
        Send(p, 200, now, true);
        const long long deadline = PacingDeadline(p, true, now);
        EXPECT_EQ(deadline, now + kAnswerLostMs);
        PacingTimers(p, deadline - 1);
        EXPECT_EQ(p.requests.size(), 1u);
        PacingTimers(p, deadline);
        EXPECT_TRUE(p.requests.empty());
        EXPECT_EQ(p.answers, loss < kLostInARow ? Answers::Yes : Answers::Never);
        now = deadline;
    }
    EXPECT_EQ(Budget(p), -1);
    EXPECT_FALSE(PacingRequestDue(p, 3000, true, true));
    PacingAnswered(p, now + 10);
    EXPECT_EQ(p.answers, Answers::Yes);
    // An answer between two losses: the terminal still answers.
    p.lost = kLostInARow - 1;
    Send(p, 200, now + 20, true);
    PacingAnswered(p, now + 30);
    Send(p, 200, now + 40, true);
    PacingTimers(p, PacingDeadline(p, true, now + 40));
    EXPECT_EQ(p.answers, Answers::Yes);
}

TEST(Pacing, TheWaitForAnAnswerGrowsWithWhatIsInFlightOnAVerySlowLink) {
    Pacing p;
    InitPacing(p);
    Send(p, 300, 0, true);
    PacingAnswered(p, 10000);  // 30 bytes a second
    ASSERT_EQ(p.rate, 30);
    Send(p, 240, 10000, true);
    EXPECT_EQ(PacingDeadline(p, true, 10000), 10000 + 244 * 1000 / 30 * 4);
}

// A serial line whose terminal never answers: its speed paces the output,
// a quarter second of it in flight.
TEST(Pacing, ASerialLineWithoutAnswersIsPacedFromItsSpeed) {
    Pacing p;
    InitPacing(p);
    PacingLineRate(p, 960);
    Ask(p, 0);
    PacingTimers(p, kFirstAnswerMs);
    ASSERT_EQ(p.answers, Answers::Never);
    long long now = kFirstAnswerMs;
    const long long budget = Budget(p, now);
    EXPECT_EQ(budget, 120);  // half of 240
    Send(p, static_cast<std::size_t>(budget), now, true);
    Send(p, static_cast<std::size_t>(Budget(p, now)), now, true);
    EXPECT_EQ(Budget(p, now), 0);
    EXPECT_TRUE(p.requests.empty());  // nothing asked of a terminal that does not answer
    EXPECT_FALSE(PacingHeldNeedsRequest(p, now));
    EXPECT_FALSE(PacingSettled(p, false, now));
    // The line carries a quarter of its window in 63 ms: then the next part
    // may go; half of it in 125 ms, and a step may go on.
    const long long opens = PacingDeadline(p, true, now);
    EXPECT_EQ(opens, now + 63);
    EXPECT_EQ(Budget(p, opens - 2), 0);
    EXPECT_EQ(Budget(p, opens), 60);
    EXPECT_FALSE(PacingSettled(p, false, now + 124));
    EXPECT_TRUE(PacingSettled(p, false, now + 125));
    EXPECT_FALSE(PacingSettled(p, true, now + 125));
    // Everything shown once the line has carried it all; no timer after that.
    EXPECT_EQ(PacingDeadline(p, true, opens), now + 250);
    EXPECT_TRUE(PacingSettled(p, true, now + 250));
    EXPECT_EQ(PacingDeadline(p, true, now + 250), -1);
    EXPECT_EQ(PacingDeadline(p, false, now), -1);
}

}  // namespace
}  // namespace tavo
