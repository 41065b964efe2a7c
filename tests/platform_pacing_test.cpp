// The output pacing: how much may go to the terminal, from its answers to
// status requests and the time they took.
#include <gtest/gtest.h>

#include "platform/pacing.h"

namespace tavo {
namespace {

// Commits n bytes at nowMs, with the request the pacing asks for.
void Send(Pacing& p, std::size_t n, long long nowMs, bool cut = false) {
    bool due = false;
    PacingRequestDue(p, n, cut, false, due);
    PacingCommitted(p, n, nowMs);
    if (due) {
        PacingCommitted(p, 4, nowMs);
        PacingRequested(p, nowMs);
    }
}

long long Budget(const Pacing& p) {
    long long budget = 0;
    PacingBudget(p, budget);
    return budget;
}

TEST(Pacing, AFastTerminalGetsTheWholeWindowAndAFewBytesNoRequest) {
    Pacing p;
    InitPacing(p);
    EXPECT_EQ(Budget(p), kFirstWindow);
    Send(p, 500, 0, true);  // the first part of the first frame
    ASSERT_EQ(p.requests.size(), 1u);
    EXPECT_EQ(Budget(p), 0);  // more than half the window waits for the answer
    PacingAnswered(p, 1);
    EXPECT_EQ(p.answers, Answers::Yes);
    EXPECT_EQ(p.window, kMaxWindow);
    EXPECT_EQ(Budget(p), kMaxWindow);
    bool settled = false;
    PacingSettled(p, true, settled);
    EXPECT_TRUE(settled);

    // A typed character costs its own byte and nothing more.
    bool due = true;
    PacingRequestDue(p, 1, false, false, due);
    EXPECT_FALSE(due);
    Send(p, 1, 10);
    EXPECT_TRUE(p.requests.empty());
    // A step that wants the screen in view need not wait for that byte on a
    // fast link; the hand-over, which wants all of it shown, asks.
    PacingSettled(p, false, settled);
    EXPECT_TRUE(settled);
    PacingSettled(p, true, settled);
    EXPECT_FALSE(settled);
    PacingRequestDue(p, 0, false, true, due);
    EXPECT_TRUE(due);
    // Half a window of output without a request asks for one.
    PacingRequestDue(p, kMaxWindow / 2, false, false, due);
    EXPECT_TRUE(due);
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
        EXPECT_EQ(Budget(p), 0);
        bool settled = true;
        PacingSettled(p, false, settled);
        EXPECT_FALSE(settled);  // a step waits for this part to be shown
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
    bool due = true;
    PacingHeldNeedsRequest(p, due);
    EXPECT_FALSE(due);
    PacingAnswered(p, 2200);  // the screen took two seconds
    EXPECT_EQ(p.window, kMinWindow);
    EXPECT_EQ(Budget(p), 0);
    PacingHeldNeedsRequest(p, due);
    EXPECT_TRUE(due);
    Send(p, 0, 2200, true);
    PacingHeldNeedsRequest(p, due);
    EXPECT_FALSE(due);  // one request is enough
    PacingAnswered(p, 2500);
    EXPECT_EQ(Budget(p), kMinWindow);
}

TEST(Pacing, ATerminalThatNeverAnswersIsNotWaitedFor) {
    Pacing p;
    InitPacing(p);
    Send(p, 500, 1000, true);
    long long deadline = -1;
    PacingDeadline(p, deadline);
    EXPECT_EQ(deadline, 1000 + kFirstAnswerMs);
    PacingTimers(p, deadline - 1);
    EXPECT_EQ(Budget(p), 0);
    PacingTimers(p, deadline);
    EXPECT_EQ(p.answers, Answers::Never);
    EXPECT_EQ(Budget(p), -1);
    PacingDeadline(p, deadline);
    EXPECT_EQ(deadline, -1);  // no timer left: idle costs nothing
    bool due = true;
    PacingRequestDue(p, 5000, true, true, due);
    EXPECT_FALSE(due);  // and no bytes are spent asking
    bool settled = false;
    PacingSettled(p, true, settled);
    EXPECT_TRUE(settled);

    // An answer that was only late after all: the pacing takes it up.
    PacingAnswered(p, 1500);
    EXPECT_EQ(p.answers, Answers::Yes);
    EXPECT_EQ(Budget(p), p.window);
}

TEST(Pacing, ALostAnswerDoesNotStopTheOutput) {
    Pacing p;
    InitPacing(p);
    Send(p, 100, 0, true);
    PacingAnswered(p, 100);  // 1000 bytes a second
    Send(p, 200, 200, true);
    long long deadline = -1;
    PacingDeadline(p, deadline);
    EXPECT_EQ(deadline, 200 + kAnswerLostMs);
    PacingTimers(p, deadline);
    EXPECT_EQ(p.answers, Answers::Yes);
    EXPECT_TRUE(p.requests.empty());
    EXPECT_EQ(Budget(p), p.window);

    // On a very slow link the wait grows with what is in flight.
    p.rate = 30;
    Send(p, 240, 5000, true);
    PacingDeadline(p, deadline);
    EXPECT_EQ(deadline, 5000 + 244 * 1000 / 30 * 4);
}

}  // namespace
}  // namespace tavo
