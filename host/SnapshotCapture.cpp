/*
 * Walks the tracks in order and turns the listed parameters of their loaded slots into one flat
 * list of snapshot entries. captureRackSnapshot chooses the slots, and captureSlot asks the host
 * about each one and appends to the shared list. Capturing also changes the rack passed in,
 * because the same values are written into its slots.
 */
#include "host/SnapshotCapture.h"

#include "host/JucePluginHost.h"

#include <algorithm>

using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::core::SnapshotEntry;

namespace
{

void captureSlot(JucePluginHost& host, vesk::core::Track& track, int trackIndex, SlotRef ref,
                 std::vector<SnapshotEntry>& entries)
{
    if (!host.hasPlugin(trackIndex, ref))
        return;
    auto listed = host.listParameters(trackIndex, ref);
    if (listed.size() > JucePluginHost::maxListedParameters)
        listed.resize(JucePluginHost::maxListedParameters);
    for (const auto& parameter : listed)
    {
        // A slot missing from the model only skips this write; the entry below is still added.
        if (auto* slot = track.slot(ref))
            slot->parameters[parameter.id] = parameter.defaultValue;
        SnapshotEntry entry;
        entry.track = trackIndex;
        entry.slot = ref.kind;
        // Voice entries carry index 0, so the slot kind is needed to tell them from the first
        // effect.
        entry.fxIndex = ref.kind == SlotKind::Fx ? ref.fxIndex : 0;
        entry.id = parameter.id;
        entry.value = parameter.defaultValue;
        entry.discrete = host.isSteppedParameter(trackIndex, ref, parameter.id);
        entries.push_back(std::move(entry));
    }
}

} // namespace

std::vector<SnapshotEntry> captureRackSnapshot(JucePluginHost& host, vesk::core::Rack& rack)
{
    std::vector<SnapshotEntry> entries;
    for (int t = 0; t < vesk::core::Rack::trackCount; ++t)
    {
        auto& track = rack.track(t);
        if (track.voice.has_value())
            captureSlot(host, track, t, SlotRef{SlotKind::Voice, 0}, entries);
        const int effects = static_cast<int>(track.fx.size());
        for (int j = 0; j < effects; ++j)
            captureSlot(host, track, t, SlotRef{SlotKind::Fx, j}, entries);
    }
    return entries;
}
