#pragma once

#include <cstdint>
#include <limits>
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
};

} // namespace vesk::core
