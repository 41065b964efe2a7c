// The keyboard's buffer and the bells' backlog, as both devices keep them.
#include "devices/typeahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo {
namespace {

KeyPress Key(char ch, std::uint8_t source = Typed) { return KeyPress{static_cast<std::uint8_t>(ch), 0, source}; }

// The keys taken out, in order; a refused entry as '!'.
std::string TakeAll(TypedAhead& b) {
    std::string s;
    for (auto e = TakeTypedAhead(b); e; e = TakeTypedAhead(b)) s += e->refused ? '!' : static_cast<char>(e->key.ch);
    return s;
}

TEST(TypedAhead, KeepsFifteenKeysAndRingsOnceForTheLotDropped) {
    TypedAhead b;
    std::string rings;
    for (int i = 0; i < 20; ++i) {
        const TypeAheadOutcome o = TypeAhead(b, Key(static_cast<char>('a' + i)), false);
        rings += o == TypeAheadOutcome::Kept ? '.' : o == TypeAheadOutcome::DroppedRing ? 'R' : 'd';
    }
    EXPECT_EQ(rings, std::string(15, '.') + "Rdddd");
    // Room for one more: it is kept, and the next drop belongs to the same lot.
    ASSERT_TRUE(TakeTypedAhead(b).has_value());
    EXPECT_EQ(TypeAhead(b, Key('z'), false), TypeAheadOutcome::Kept);
    EXPECT_EQ(TypeAhead(b, Key('y'), false), TypeAheadOutcome::Dropped);
    EXPECT_EQ(TakeAll(b), "bcdefghijklmnoz");
    // Read empty: a new flood has its own bell.
    for (int i = 0; i < 15; ++i) (void)TypeAhead(b, Key('k'), false);
    EXPECT_EQ(TypeAhead(b, Key('x'), false), TypeAheadOutcome::DroppedRing);
}

TEST(TypedAhead, RefusedInputTakesASlotAndPastesPassWhole) {
    TypedAhead b;
    for (int i = 0; i < 14; ++i) (void)TypeAhead(b, Key('a'), false);
    EXPECT_EQ(TypeAhead(b, KeyPress{}, true), TypeAheadOutcome::Kept);
    EXPECT_EQ(TypeAhead(b, KeyPress{}, true), TypeAheadOutcome::DroppedRing);
    // A paste is answered as a whole by its reader: none of it is dropped.
    for (const char c : std::string("pasted")) EXPECT_EQ(TypeAhead(b, Key(c, Pasted), false), TypeAheadOutcome::Kept);
    EXPECT_EQ(TypeAhead(b, KeyPress{0, 0, PasteEnd}, false), TypeAheadOutcome::Kept);
    EXPECT_EQ(TakeAll(b), std::string(14, 'a') + "!pasted" + std::string(1, '\0'));
}

TEST(TypedAhead, DroppingTypedKeysKeepsAPasteOnItsWay) {
    TypedAhead b;
    (void)TypeAhead(b, Key('y'), false);
    (void)TypeAhead(b, Key('p', Pasted), false);
    (void)TypeAhead(b, KeyPress{}, true);
    (void)TypeAhead(b, Key('n'), false);
    DropTypedKeys(b);
    EXPECT_EQ(TakeAll(b), "p");
    for (int i = 0; i < 15; ++i) EXPECT_EQ(TypeAhead(b, Key('k'), false), TypeAheadOutcome::Kept);
}

TEST(BellBudget, NoMoreThanASecondOfBellsWaits) {
    BellBudget budget;
    int rung = 0;
    for (int i = 0; i < 100; ++i) rung += BellMayRing(budget, 1000) ? 1 : 0;
    EXPECT_EQ(rung, kBellBacklogMs / kBellMs);
    // A tick later one bell has been heard: room for one more, and only one.
    EXPECT_TRUE(BellMayRing(budget, 1000 + kBellMs));
    EXPECT_FALSE(BellMayRing(budget, 1000 + kBellMs));
    EXPECT_TRUE(BellMayRing(budget, 100000));
}

}  // namespace
}  // namespace tavo
