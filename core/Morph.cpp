/*
 * Blends parameter values between two snapshots and reports which ones are due to be sent. Storing
 * or restoring a snapshot rebuilds the list of pairs, the parameters found in both whose values
 * differ; evaluate then walks the pairs for a position and returns the values that moved far
 * enough since it last returned them. A pair remembers that last value and, if discrete, its side,
 * so after a rebuild the next evaluate returns every pair again. Edits of an effect chain go
 * through renumber instead, which changes entries and pairs in place and keeps that memory.
 */
#include "core/Morph.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk::core
{

namespace
{

// Smallest difference that counts, about 0.001. It decides both whether A and B differ enough to
// make a pair and whether a value moved enough to be sent again.
constexpr float changeThreshold = 1.0f / 1024.0f;
// Discrete parameters take A's value below 0.45 and B's above 0.55. Between the two they keep
// their side, so a position hovering around 0.5 does not flip them back and forth.
constexpr float lowerBand = 0.45f;
constexpr float upperBand = 0.55f;

// Clamps a morph position to 0..1. A NaN position counts as the start, so it can never send NaN values.
float clampPosition(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

} // namespace

void MorphState::setSnapshot(SnapshotSlot slot, std::vector<SnapshotEntry> entries)
{
    if (slot == SnapshotSlot::A)
    {
        a = std::move(entries);
        hasA = true;
    }
    else
    {
        b = std::move(entries);
        hasB = true;
    }
    rebuildPairs();
}

void MorphState::clear()
{
    a.clear();
    b.clear();
    pairs.clear();
    hasA = false;
    hasB = false;
    position = 0.0f;
}

void MorphState::restore(std::vector<SnapshotEntry> newA, bool newHasA, std::vector<SnapshotEntry> newB,
                         bool newHasB, float newPosition)
{
    a = std::move(newA);
    hasA = newHasA;
    b = std::move(newB);
    hasB = newHasB;
    position = clampPosition(newPosition);
    // Builds the pairs but sends nothing: the restored position reaches the parameters with the
    // next evaluate call.
    rebuildPairs();
}

bool MorphState::sameKey(const SnapshotEntry& x, const SnapshotEntry& y)
{
    return x.track == y.track && x.slot == y.slot && x.fxIndex == y.fxIndex && x.id == y.id;
}

void MorphState::rebuildPairs()
{
    pairs.clear();
    if (!hasA || !hasB)
        return;

    for (const auto& x : a)
    {
        for (const auto& y : b)
        {
            // The first match ends the search even when its difference is too small for a pair, so
            // a later duplicate in B is not tried. A duplicate in A gets a pair of its own.
            if (!sameKey(x, y))
                continue;
            // NaN values fail the comparison and make no pair.
            if (std::fabs(x.value - y.value) > changeThreshold)
            {
                MorphPair pair;
                pair.track = x.track;
                pair.slot = x.slot;
                pair.fxIndex = x.fxIndex;
                pair.id = x.id;
                pair.a = x.value;
                pair.b = y.value;
                pair.discrete = x.discrete || y.discrete;
                pairs.push_back(std::move(pair));
            }
            break; // only the first partner in B counts
        }
    }
}

std::vector<MorphChange> MorphState::evaluate(float x)
{
    // Stored before the check for both snapshots, so the position is remembered even when there is
    // nothing to morph.
    position = clampPosition(x);

    std::vector<MorphChange> result;
    if (!hasA || !hasB)
        return result;

    result.reserve(pairs.size());
    // At the two ends the snapshot's own value is used, since the interpolation below could miss
    // it by a rounding error.
    const bool atStart = position <= 0.0f;
    const bool atEnd = position >= 1.0f;

    for (auto& pair : pairs)
    {
        float v = 0.0f;
        if (pair.discrete)
        {
            if (atStart || position < lowerBand)
                pair.side = false;
            else if (atEnd || position > upperBand)
                pair.side = true;
            v = pair.side ? pair.b : pair.a;
        }
        else if (atStart)
            v = pair.a;
        else if (atEnd)
            v = pair.b;
        else
            v = (pair.b - pair.a) * position + pair.a;

        // Small steps add up because lastSent changes only on a send. With A 0.2 and B 0.8,
        // position 0.5 sends 0.5; 0.501 gives 0.5006, which is held back; 0.502 gives 0.5012,
        // which is sent. At either end any difference is sent, so a parameter comes to rest
        // exactly on its snapshot value.
        const bool send = std::isnan(pair.lastSent) || std::fabs(v - pair.lastSent) > changeThreshold ||
                          ((atStart || atEnd) && v != pair.lastSent);
        if (!send)
            continue;

        pair.lastSent = v;
        result.push_back(MorphChange{pair.track, pair.slot, pair.fxIndex, pair.id, v});
    }
    return result;
}

template <typename Place>
void MorphState::renumber(std::int32_t track, SlotKind kind, Place place)
{
    // Renumbering is one to one, so A's entries still meet the same partners in B and the pairs,
    // renumbered in place, are those a rebuild would make.
    const auto follow = [&](auto& items)
    {
        const auto dropped = std::remove_if(items.begin(), items.end(),
                                            [&](auto& item)
                                            {
                                                // Items of other tracks or of the other slot kind
                                                // stay as they are.
                                                if (item.track != track || item.slot != kind)
                                                    return false;
                                                const std::optional<std::int32_t> to = place(item.fxIndex);
                                                if (!to)
                                                    return true;
                                                item.fxIndex = *to;
                                                return false;
                                            });
        items.erase(dropped, items.end());
    };
    follow(a);
    follow(b);
    follow(pairs);
}

void MorphState::moveEffect(std::int32_t track, std::int32_t from, std::int32_t to)
{
    if (from == to)
        return;
    // Moving effect 1 to 3 turns index 1 into 3, 2 into 1 and 3 into 2; moving 3 to 1 turns 3 into
    // 1, 1 into 2 and 2 into 3. Indexes outside that range keep their number.
    renumber(track, SlotKind::Fx,
             [from, to](std::int32_t index) -> std::optional<std::int32_t>
             {
                 if (index == from)
                     return to;
                 if (from < to && index > from && index <= to)
                     return index - 1;
                 if (from > to && index >= to && index < from)
                     return index + 1;
                 return index;
             });
}

void MorphState::removeEffect(std::int32_t track, std::int32_t index)
{
    // Removing effect 1 drops its items, turns index 2 into 1 and leaves 0 alone.
    renumber(track, SlotKind::Fx,
             [index](std::int32_t at) -> std::optional<std::int32_t>
             {
                 if (at == index)
                     return std::nullopt;
                 return at > index ? at - 1 : at;
             });
}

void MorphState::forgetSlot(std::int32_t track, SlotRef slot)
{
    // Every voice entry of the track is its voice's, whatever effect index a file gave it.
    const bool voice = slot.kind == SlotKind::Voice;
    // Unlike a removal, this closes no gap: the slot stays in the chain, so later effects keep
    // their index.
    renumber(track, slot.kind,
             [voice, slot](std::int32_t at) -> std::optional<std::int32_t>
             {
                 if (voice || at == slot.fxIndex)
                     return std::nullopt;
                 return at;
             });
}

} // namespace vesk::core
