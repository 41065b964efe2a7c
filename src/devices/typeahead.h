// The keyboard's buffer, as the PC's: keys typed ahead wait in it until the
// program reads them, and a key that does not fit is dropped with a bell, so
// a stuck key or a flood costs at most a buffer's worth of answers.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "console/console.h"

namespace tavo {

// The PC keyboard buffer's size in keys.
constexpr std::size_t kTypedAheadKeys = 15;
// A bell sounds about a tick, and no more than a second of them may wait.
constexpr long long kBellMs = 55;
constexpr long long kBellBacklogMs = 1000;

struct TypedAhead {
    std::size_t limit = kTypedAheadKeys;
    // A refused entry is input no key stands for: its bell rings when its
    // turn comes, as the key the program read and refused would.
    struct Entry {
        KeyPress key;
        bool refused = false;
    };
    std::deque<Entry> entries;
    std::size_t typed = 0;  // typed entries waiting; pasted keys come whole and are not counted
    // Keys were dropped since no typed key last waited, and have had their bell.
    bool dropped = false;
};

enum class TypeAheadOutcome { Kept, Dropped, DroppedRing };

// Puts a key (refused: input the bell answers) in the buffer; a typed one
// that does not fit is dropped, the first of a run of them with a bell.
[[nodiscard]] TypeAheadOutcome TypeAhead(TypedAhead& buffer, const KeyPress& key, bool refused);
// The oldest entry, taken out.
[[nodiscard]] std::optional<TypedAhead::Entry> TakeTypedAhead(TypedAhead& buffer);
// Typed keys waiting are forgotten; a paste on its way stays whole.
void DropTypedKeys(TypedAhead& buffer);

// The bells sent and not yet heard: a bell that would make the wait longer
// than the backlog allows is not sent.
struct BellBudget {
    long long backlogMs = kBellBacklogMs;
    long long busyUntilMs = 0;
};

[[nodiscard]] bool BellMayRing(BellBudget& budget, long long nowMs);

}  // namespace tavo
