/*
 * Keeps waiting keys in arrival order and limits bells by time; the typed count covers typed and
 * refused entries alike, so each change to the queue must adjust it too.
 */
#include "devices/typeahead.h"

#include <algorithm>

namespace tavo {

TypeAheadOutcome TypeAhead(TypedAhead& buffer, const KeyPress& key, bool refused) {
    const bool typed = refused || key.source == Typed;
    if (typed && buffer.typed >= buffer.limit) {
        const bool ring = !buffer.dropped;
        buffer.dropped = true;
        return ring ? TypeAheadOutcome::DroppedRing : TypeAheadOutcome::Dropped;
    }
    buffer.entries.push_back({key, refused});
    if (typed) ++buffer.typed;
    return TypeAheadOutcome::Kept;
}

std::optional<TypedAhead::Entry> TakeTypedAhead(TypedAhead& buffer) {
    if (buffer.entries.empty()) return std::nullopt;
    const TypedAhead::Entry entry = buffer.entries.front();
    buffer.entries.pop_front();
    if ((entry.refused || entry.key.source == Typed) && buffer.typed > 0) --buffer.typed;
    // The bell is armed again once no counted entry waits, so a key held against a full buffer
    // stays silent although single slots come free.
    if (buffer.typed == 0) buffer.dropped = false;
    return entry;
}

void DropTypedKeys(TypedAhead& buffer) {
    std::deque<TypedAhead::Entry> kept;
    for (const TypedAhead::Entry& e : buffer.entries)
        if (!e.refused && e.key.source != Typed) kept.push_back(e);
    buffer.entries.swap(kept);
    buffer.typed = 0;
    buffer.dropped = false;
}

bool BellMayRing(BellBudget& budget, long long nowMs) {
    const long long from = std::max(budget.busyUntilMs, nowMs);
    // From idle with the defaults, 18 bells at one instant fit (990 ms); the 19th would reach 1045
    // and leaves the budget unchanged.
    if (from + kBellMs - nowMs > budget.backlogMs) return false;
    budget.busyUntilMs = from + kBellMs;
    return true;
}

}  // namespace tavo
