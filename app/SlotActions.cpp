// The slot actions on the selected track. Bypass is a rack command; the slot contents (live
// input, moving and removing effects, removing the voice, the values an editor window changed)
// are edited in the rack, in the host and in the morph's snapshots directly, followed by a graph
// rebuild where the chain changed and the report of the edit to the rack dispatch.
#include "app/SlotActions.h"

#include <algorithm>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
namespace commands = vesk::core::commands;

constexpr SlotRef voiceSlot{SlotKind::Voice, 0};

} // namespace

SlotActions::SlotActions(AppModel& appModel) : model(appModel) {}

void SlotActions::setLiveInput(int firstChannel, const juce::String& pairLabel,
                               const juce::String& deviceName)
{
    auto& track = model.set.rack.track(model.set.rack.selectedTrack);
    hooks.closeEditor();
    // A voice whose plug-in this machine could not load names the only copy of its sound.
    if (track.voice)
        model.host.displaceUnloaded(track.index, voiceSlot, *track.voice);
    model.host.unloadVoice(track.index);
    model.controller.morph.forgetSlot(track.index, voiceSlot);

    vesk::core::Slot voice;
    voice.kind = SlotKind::Voice;
    voice.name = deviceName.isEmpty() ? std::string("Audio input") : deviceName.toStdString();
    voice.targetType = vesk::core::TargetType::AudioInput;
    voice.presetName = pairLabel.toStdString();
    voice.inputDevice = deviceName.toStdString();
    voice.inputChannelBase = firstChannel;
    track.voice = std::move(voice);
    track.selectedSlot = voiceSlot;
    track.selectedPage = 0;

    model.rackDispatch.chainEdited();
}

void SlotActions::toggleBypass()
{
    const int trackIndex = model.set.rack.selectedTrack;
    const auto& track = model.set.rack.track(trackIndex);
    const SlotRef ref = track.selectedSlot;
    const auto* slot = track.slot(ref);
    if (ref.kind != SlotKind::Fx || slot == nullptr)
        return;
    // The dispatch rebuilds the graph, so the chain plays what it shows.
    model.rackDispatch.dispatch(
        commands::SetBypass{trackIndex, SlotRef{SlotKind::Fx, ref.fxIndex}, !slot->bypassed});
}

void SlotActions::moveSelectedFx(int delta)
{
    auto& track = model.set.rack.track(model.set.rack.selectedTrack);
    if (track.selectedSlot.kind != SlotKind::Fx)
        return;
    const int count = static_cast<int>(track.fx.size());
    const int from = track.selectedSlot.fxIndex;
    const int to = from + delta;
    // A selection outside the chain moves nothing: the host is never handed an index
    // that names no effect.
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;

    if (delta != 0)
    {
        auto moved = std::move(track.fx[static_cast<size_t>(from)]);
        track.fx.erase(track.fx.begin() + from);
        track.fx.insert(track.fx.begin() + to, std::move(moved));
    }
    model.host.moveEffect(track.index, from, to);
    // The morph's values were captured by place in the chain: they move with their plug-ins.
    model.controller.morph.moveEffect(track.index, from, to);
    track.selectedSlot = SlotRef{SlotKind::Fx, to};
    track.selectedPage = 0;

    model.rackDispatch.chainEdited();
}

void SlotActions::removeSelectedFx()
{
    auto& track = model.set.rack.track(model.set.rack.selectedTrack);
    if (track.selectedSlot.kind != SlotKind::Fx)
        return;
    const int index = track.selectedSlot.fxIndex;
    // As for moving: a selection that names no effect removes nothing.
    if (index < 0 || index >= static_cast<int>(track.fx.size()))
        return;

    hooks.closeEditor();
    model.host.displaceUnloaded(track.index, SlotRef{SlotKind::Fx, index},
                                track.fx[static_cast<size_t>(index)]);
    track.fx.erase(track.fx.begin() + index);
    model.host.removeEffect(track.index, index);
    model.controller.morph.removeEffect(track.index, index);
    const int left = static_cast<int>(track.fx.size());
    track.selectedSlot = left == 0 ? voiceSlot : SlotRef{SlotKind::Fx, std::min(index, left - 1)};
    track.selectedPage = 0;

    model.rackDispatch.chainEdited();
}

void SlotActions::removeVoice()
{
    auto& track = model.set.rack.track(model.set.rack.selectedTrack);
    if (!track.voice)
        return;

    hooks.closeEditor();
    model.host.displaceUnloaded(track.index, voiceSlot, *track.voice);
    track.voice.reset();
    model.host.unloadVoice(track.index);
    model.controller.morph.forgetSlot(track.index, voiceSlot);
    track.selectedSlot = voiceSlot;
    track.selectedPage = 0;

    model.rackDispatch.chainEdited();
}

void SlotActions::storeEditorValues(int trackIndex, SlotRef ref)
{
    auto& track = model.set.rack.track(trackIndex);
    if (track.slot(ref) != nullptr)
        for (const auto& [id, value] : model.host.loadedParameterValues(trackIndex, ref))
            track.setParameterValue(ref, id, value);
    model.rackDispatch.edited();
}
