#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/SetModel.h"

namespace vesk::core
{

// One parameter that the morph moves between its snapshot A and B values.
struct MorphPair
{
    std::int32_t track = 0;
    SlotKind slot = SlotKind::Voice;
    std::int32_t fxIndex = 0;
    std::string id;
    float a = 0.0f;
    float b = 0.0f;
    bool discrete = false;
    bool side = false;                                        // discrete pairs: false = A, true = B
    float lastSent = std::numeric_limits<float>::quiet_NaN(); // NaN = never sent
};

// One parameter value to send.
struct MorphChange
{
    std::int32_t track = 0;
    SlotKind slot = SlotKind::Voice;
    std::int32_t fxIndex = 0;
    std::string id;
    float value = 0.0f;
};

// The two snapshots, the parameter pairs that differ between them and the last morph position.
struct MorphState
{
    std::vector<SnapshotEntry> a;
    std::vector<SnapshotEntry> b;
    std::vector<MorphPair> pairs;
    bool hasA = false;
    bool hasB = false;
    float position = 0.0f;

    void setSnapshot(SnapshotSlot slot, std::vector<SnapshotEntry> entries);
    void clear();
    void restore(std::vector<SnapshotEntry> newA, bool newHasA, std::vector<SnapshotEntry> newB, bool newHasB,
                 float newPosition);
    void rebuildPairs();
    static bool sameKey(const SnapshotEntry& x, const SnapshotEntry& y);
    std::vector<MorphChange> evaluate(float x);
    bool ready() const { return hasA && hasB; }

    // Edits of a track's chain. Entries are keyed by the effect's place in the chain, so the
    // entries of A and B and the pairs follow the plug-ins they were captured from; a pair keeps
    // its last sent value and side, so nothing is resent for a mere move.
    // The effect at `from` now sits at `to`; those in between moved by one place.
    void moveEffect(std::int32_t track, std::int32_t from, std::int32_t to);
    // The effect at `index` is gone: its entries go, and those of later effects move down by one.
    void removeEffect(std::int32_t track, std::int32_t index);
    // The slot holds another plug-in now, or none: the values captured from the old one go.
    void forgetSlot(std::int32_t track, SlotRef slot);

private:
    // Gives every entry and pair of the track's slots of this kind the effect index `place`
    // returns for its index, or drops it when that is empty.
    template <typename Place>
    void renumber(std::int32_t track, SlotKind kind, Place place);
};

} // namespace vesk::core
