// The main component's layer between the rack views and the model: rack commands go
// through the rack controller and end in one refresh of the track views, which is also
// the only place that tells the engine the keyboard target and the mute and solo word.
// Parameter and morph moves go to the controller directly and refresh only the values.
#include "app/MainComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
namespace commands = vesk::core::commands;

constexpr SlotRef voiceSlot{SlotKind::Voice, 0};

// Whether the track's voice can take keyboard MIDI (and so be MIDI-locked).
bool voiceTakesMidi(const vesk::core::Track& track)
{
    return track.voice.has_value() && (track.voice->targetType == vesk::core::TargetType::VstInstrument ||
                                       track.voice->targetType == vesk::core::TargetType::AuInstrument);
}

const std::map<std::string, float>& storedValues(const vesk::core::Slot* slot)
{
    static const std::map<std::string, float> none;
    return slot != nullptr ? slot->parameters : none;
}

} // namespace

void MainComponent::addPerformView(harvo::rack::ui::TrackAuxSource* trackAux, juce::Component* header)
{
    addAndMakeVisible(performView);
    performView.setStatusSources([this] { return model.engine.audioDeviceManager().getCpuUsage(); },
                                 [this] { return !model.engine.midiInputs().empty(); },
                                 [this] { return model.engine.tempo(); });
    if (trackAux != nullptr)
        performView.setTrackAux(trackAux);
    if (header != nullptr)
        performView.setHeaderComponent(header);
}

void MainComponent::wirePerformView()
{
    performView.onCapture = [this](vesk::core::SnapshotSlot slot) { captureSnapshot(slot); };
    performView.onRecall = [this](vesk::core::SnapshotSlot slot)
    { setMorphTarget(slot == vesk::core::SnapshotSlot::A ? 0.0f : 1.0f); };
    performView.onMorph = [this](float position) { setMorphTarget(position); };

    performView.onSelectTrack = [this](int track) { dispatch(commands::SelectTrack{track}); };
    performView.onSelectVoice = [this] { dispatch(commands::SelectVoice{}); };
    performView.onAddSource = [this] { showSourcePicker(); };
    performView.onSelectFx = [this](int fxIndex) { dispatch(commands::SelectFx{fxIndex}); };
    performView.onAddFx = [this]
    {
        // With the voice selected, an effect loaded from the browser is appended.
        dispatch(commands::SelectVoice{});
        showBrowser("fx");
    };
    performView.onToggleBypass = [this] { toggleBypass(); };
    performView.onToggleMute = [this] { dispatch(commands::ToggleMute{model.set.rack.selectedTrack}); };
    performView.onToggleSolo = [this] { dispatch(commands::ToggleSolo{model.set.rack.selectedTrack}); };
    performView.onToggleMidiLock = [this] { toggleMidiLock(); };
    performView.onMoveFxEarlier = [this] { moveSelectedFx(-1); };
    performView.onMoveFxLater = [this] { moveSelectedFx(1); };
    performView.onRemoveFx = [this] { removeSelectedFx(); };
    performView.onRemoveVoice = [this] { removeVoice(); };
    performView.onOpenEditor = [this] { doEditPlugin(); };
    performView.onVoiceParameter = [this](const std::string& id, float value) {
        model.controller.apply(commands::SetParameter{model.set.rack.selectedTrack, voiceSlot, id, value});
    };
    performView.onFxParameter = [this](const std::string& id, float value)
    {
        const int track = model.set.rack.selectedTrack;
        const int fxIndex = effectPageIndex(model.set.rack.track(track));
        if (fxIndex >= 0)
            model.controller.apply(commands::SetParameter{track, SlotRef{SlotKind::Fx, fxIndex}, id, value});
    };
}

void MainComponent::addEditView()
{
    addChildComponent(editView);
    editView.onParameter = [this](const std::string& id, float value)
    {
        const int track = model.set.rack.selectedTrack;
        const auto slot = model.set.rack.track(track).selectedSlot;
        model.controller.apply(commands::SetParameter{track, slot, id, value});
    };
    editView.onOpenEditor = [this] { doEditPlugin(); };
}

void MainComponent::dispatch(const vesk::core::RackCommand& command)
{
    model.controller.apply(command);
    refreshTrackViews();
}

int MainComponent::effectPageIndex(const vesk::core::Track& track)
{
    return ::effectPageIndex(track);
}

juce::String MainComponent::slotCaption() const
{
    const auto& rack = model.set.rack;
    const auto& track = rack.track(rack.selectedTrack);
    const auto ref = track.selectedSlot;
    const auto* slot = track.slot(ref);

    juce::String caption;
    if (slot != nullptr && !slot->name.empty())
        caption = juce::String::fromUTF8(slot->name.data(), static_cast<int>(slot->name.size()));
    else if (ref.kind == SlotKind::Fx)
        caption = "FX " + juce::String(static_cast<juce::int64>(ref.fxIndex) + 1) +
                  juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 empty"));
    else
        caption = juce::String(juce::CharPointer_UTF8("Voice \xe2\x80\x94 empty"));
    return caption + juce::String(juce::CharPointer_UTF8("     \xc2\xb7     track ")) +
           juce::String(rack.selectedTrack + 1).paddedLeft('0', 2);
}

void MainComponent::refreshTrackViews()
{
    auto& rack = model.set.rack;
    const int selected = rack.selectedTrack;

    if (midiLockedTrack >= 0 && !voiceTakesMidi(rack.track(midiLockedTrack)))
        midiLockedTrack = -1;
    model.engine.setKeyboardTrack(midiTargetTrack());
    model.engine.updateMuteSolo(rack);

    const auto& track = rack.track(selected);
    const auto ref = track.selectedSlot;
    const bool fxSelected = ref.kind == SlotKind::Fx;
    const auto* slot = track.currentSlot();
    const bool hasInstance = model.host.hasPlugin(selected, ref);
    const auto caption = slotCaption();

    auto voiceParameters = model.host.listParameters(selected, voiceSlot);
    const int fxIndex = effectPageIndex(track);
    const bool hasFx = fxIndex >= 0;
    std::vector<vesk::core::ParameterDescriptor> fxParameters;
    juce::String fxName;
    if (hasFx)
    {
        fxParameters = model.host.listParameters(selected, SlotRef{SlotKind::Fx, fxIndex});
        if (const auto* fxSlot = track.slot(SlotRef{SlotKind::Fx, fxIndex}))
            fxName = juce::String::fromUTF8(fxSlot->name.data(), static_cast<int>(fxSlot->name.size()));
    }

    const std::map<std::string, float> noValues;
    performView.setRackState(
        rack, selected, midiLockedTrack,
        juce::String::fromUTF8(model.set.name.data(), static_cast<int>(model.set.name.size())), caption,
        fxSelected, hasInstance, track.voice.has_value(), std::move(voiceParameters), noValues,
        std::move(fxParameters), noValues, fxName, hasFx);

    const auto& morph = model.controller.morph;
    performView.setMorphState(morph.hasA, morph.hasB, morph.position);

    editView.showSlot(caption, hasInstance, model.host.loadedParameters(selected, ref), storedValues(slot));

    if (!uiPoll.isTimerRunning() && !model.host.loadedSlots().empty())
        uiPoll.startTimerHz(pollHz);
}

void MainComponent::toggleMidiLock()
{
    const int selected = model.set.rack.selectedTrack;
    if (midiLockedTrack == selected)
        midiLockedTrack = -1;
    else if (voiceTakesMidi(model.set.rack.track(selected)))
        midiLockedTrack = selected;
    refreshTrackViews();
}

int MainComponent::midiTargetTrack() const
{
    return midiLockedTrack >= 0 ? midiLockedTrack : model.set.rack.selectedTrack;
}

void MainComponent::setMorphTarget(float position)
{
    const float clamped = position < 0.0f ? 0.0f : std::min(1.0f, position);
    morphPump.target = clamped;
    if (morphPump.isTimerRunning())
        return;
    morphPump.lastSent = clamped;
    if (morphPump.apply)
        morphPump.apply(clamped);
    morphPump.startTimerHz(MorphPump::rateHz);
}

void MainComponent::applyMorph(float position)
{
    model.controller.apply(commands::SetMorph{position});
    refreshParameterValues();
}

void MainComponent::pollUi()
{
    // With no plug-in in the host the poll reads nothing and changes nothing, so its timer
    // rests; every load is followed by refreshTrackViews(), which wakes it.
    if (model.host.loadedSlots().empty())
    {
        uiPoll.stopTimer();
        return;
    }

    const auto& rack = model.set.rack;
    const int selected = rack.selectedTrack;
    const auto& track = rack.track(selected);

    if (performView.isVisible())
    {
        performView.voicePage.setValues(model.host.listedParameterValues(selected, voiceSlot));
        const int fxIndex = effectPageIndex(track);
        performView.fxPage.setValues(
            fxIndex >= 0 ? model.host.listedParameterValues(selected, SlotRef{SlotKind::Fx, fxIndex})
                         : std::map<std::string, float>{});
    }
    if (editView.isVisible())
        editView.page.setValues(model.host.loadedParameterValues(selected, track.selectedSlot));
}

void MainComponent::refreshParameterValues()
{
    const auto& rack = model.set.rack;
    const auto& track = rack.track(rack.selectedTrack);
    performView.voicePage.setValues(storedValues(track.voice ? &*track.voice : nullptr));
    const int fxIndex = effectPageIndex(track);
    performView.fxPage.setValues(
        storedValues(fxIndex >= 0 ? track.slot(SlotRef{SlotKind::Fx, fxIndex}) : nullptr));
}
