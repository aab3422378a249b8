// The main component's layer between the rack views and the model: every rack command goes
// through the model's rack dispatch, which tells the engine the keyboard target and the mute
// and solo word at once; the track views listen to it and refresh once per message-loop turn.
// Parameter and morph moves refresh only the values.
#include "app/MainComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace
{

using harvo::rack::ui::PluginIdentity;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
namespace commands = vesk::core::commands;

// Binds the callbacks of the perform and edit views to rack commands, and rebuilds what those
// views show from the model and the plug-in host. A change message leads to refreshTrackViews(),
// which reads the selected track afresh and hands both views a whole new state. Between such
// refreshes pollUi() copies values from the host into the visible knob pages while a plug-in is
// loaded, and refreshParameterValues() copies the values stored in the rack after a morph step.
// Parameter callbacks look up the selected track when they run, so they need no rewiring when the
// selection moves.
constexpr SlotRef voiceSlot{SlotKind::Voice, 0};

const std::map<std::string, float>& storedValues(const vesk::core::Slot* slot)
{
    // The result is a reference, so the empty map for a null slot has to outlive the call; without
    // static it would dangle.
    static const std::map<std::string, float> none;
    return slot != nullptr ? slot->parameters : none;
}

} // namespace

// Both pointers may be null, and the view then keeps what it has for that part. The status sources
// are callbacks rather than values, so the engine is asked at the moment the view calls them.
void MainComponent::addPerformView(harvo::rack::ui::TrackAuxSource* trackAux, juce::Component* header)
{
    content.add(performView);
    performView.setVisible(true);
    performView.setStatusSources([this] { return model.engine.audioDeviceManager().getCpuUsage(); },
                                 [this] { return !model.engine.midiInputs().empty(); },
                                 [this] { return model.engine.tempo(); },
                                 [this] { return model.engine.audioFlowing(); });
    if (trackAux != nullptr)
        performView.setTrackAux(trackAux);
    if (header != nullptr)
        performView.setHeaderComponent(header);
}

void MainComponent::wirePerformView()
{
    auto& actions = performView.actions;
    actions.capture = [this](vesk::core::SnapshotSlot slot) { captureSnapshot(slot); };
    // A recall is a morph to one end, A being 0 and the other slot 1, so it goes through the same
    // rate limit as a morph by hand.
    actions.recall = [this](vesk::core::SnapshotSlot slot)
    { setMorphTarget(slot == vesk::core::SnapshotSlot::A ? 0.0f : 1.0f); };
    actions.morph = [this](float position) { setMorphTarget(position); };

    // A refresh the rack asked for and the views have not had yet runs before a chain tap.
    actions.catchUp = [this] { model.rackDispatch.dispatchPendingMessages(); };
    actions.selectTrack = [this](int track) { dispatch(commands::SelectTrack{track}); };
    actions.selectVoice = [this] { dispatch(commands::SelectVoice{}); };
    actions.addSource = [this] { showSourcePicker(); };
    actions.selectFx = [this](int fxIndex) { dispatch(commands::SelectFx{fxIndex}); };
    actions.addFx = [this]
    {
        // With the voice selected, an effect loaded from the browser is appended.
        dispatch(commands::SelectVoice{});
        showBrowser("fx");
    };
    actions.toggleBypass = [this] { toggleBypass(); };
    actions.setMute = [this](int track, bool muted) { model.rackDispatch.setMute(track, muted); };
    actions.setSolo = [this](int track, bool soloed) { model.rackDispatch.setSolo(track, soloed); };
    actions.toggleMidiLock = [this] { toggleMidiLock(); };
    actions.moveFxEarlier = [this] { moveSelectedFx(-1); };
    actions.moveFxLater = [this] { moveSelectedFx(1); };
    actions.removeFx = [this] { removeSelectedFx(); };
    actions.removeVoice = [this] { removeVoice(); };
    actions.openEditor = [this] { doEditPlugin(); };
    // Goes to the voice of the selected track even while an effect is the selected slot.
    actions.voiceParameter = [this](const std::string& id, float value) {
        dispatch(commands::SetParameter{model.set.rack.selectedTrack, voiceSlot, id, value});
    };
    actions.fxParameter = [this](const std::string& id, float value)
    {
        const int track = model.set.rack.selectedTrack;
        // The slot comes from effectPageIndex() and not from the selection. A negative index means
        // there is no effect page, and the value is dropped.
        const int fxIndex = effectPageIndex(model.set.rack.track(track));
        if (fxIndex >= 0)
            dispatch(commands::SetParameter{track, SlotRef{SlotKind::Fx, fxIndex}, id, value});
    };
}

void MainComponent::addEditView()
{
    content.add(editView);
    // As for the perform view: a refresh the rack asked for runs before a knob or the button acts.
    editView.actions.catchUp = [this] { model.rackDispatch.dispatchPendingMessages(); };
    // Unlike the perform view's two callbacks, this one writes to whichever slot is selected,
    // voice or effect.
    editView.actions.parameter = [this](const std::string& id, float value)
    {
        const int track = model.set.rack.selectedTrack;
        const auto slot = model.set.rack.track(track).selectedSlot;
        dispatch(commands::SetParameter{track, slot, id, value});
    };
    editView.actions.openEditor = [this] { doEditPlugin(); };
}

void MainComponent::dispatch(const vesk::core::RackCommand& command)
{
    model.rackDispatch.dispatch(command);
}

// The broadcaster is ignored: a change from any source rebuilds the track views as a whole.
void MainComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refreshTrackViews();
}

int MainComponent::effectPageIndex(const vesk::core::Track& track)
{
    // The leading :: is needed: without it the name would find this method again and the call
    // would never end.
    return ::effectPageIndex(track);
}

// Numbers are shown from 1 though the rack counts from 0: an empty effect slot 0 on track index 2
// gives "FX 1 — empty", then the dot and "track 03". A slot that exists without a name gets the
// same caption as a missing one.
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

    model.rackDispatch.tellEngine();
    const int midiLockedTrack = model.rackDispatch.midiLockedTrack();

    const auto& track = rack.track(selected);
    const auto ref = track.selectedSlot;
    PerformViewFacts facts;
    facts.midiLockedTrack = midiLockedTrack;
    facts.setName = juce::String::fromUTF8(model.set.name.data(), static_cast<int>(model.set.name.size()));
    facts.caption = slotCaption();
    facts.hasInstance = model.host.hasPlugin(selected, ref);
    facts.instance = PluginIdentity(model.host.instance(selected, ref));
    // The voice and effect pages are filled whatever slot is selected, so each brings its own
    // parameters and instance beside those of the selected slot.
    facts.voiceParameters = model.host.listParameters(selected, voiceSlot);
    facts.voiceInstance = PluginIdentity(model.host.instance(selected, voiceSlot));
    facts.fxPage = effectPageIndex(track);
    // With no effect page the effect fields keep their defaults.
    if (facts.fxPage >= 0)
    {
        const SlotRef fxSlot{SlotKind::Fx, facts.fxPage};
        facts.fxParameters = model.host.listParameters(selected, fxSlot);
        facts.fxInstance = PluginIdentity(model.host.instance(selected, fxSlot));
    }
    // Copied out first because facts is moved into the perform view's state below, and the edit
    // view still needs these three afterwards.
    const auto caption = facts.caption;
    const bool hasInstance = facts.hasInstance;
    const auto instance = facts.instance;
    performView.setState(makePerformViewState(rack, std::move(facts)));

    const auto& morph = model.controller.morph;
    performView.setMorphState(morph.hasA, morph.hasB, morph.position);

    editView.setState(
        makeEditViewState(rack, caption, hasInstance, model.host.loadedParameters(selected, ref), instance));

    // Only a resting timer is started: starting a running one resets its countdown, so frequent
    // refreshes could keep putting the poll off.
    if (!uiPoll.isTimerRunning() && !model.host.loadedSlots().empty())
        uiPoll.startTimerHz(pollHz);
    // A page of knobs come or gone changes the room the perform view gives a notice.
    keepNoticeRoom();
}

void MainComponent::toggleMidiLock()
{
    model.rackDispatch.toggleMidiLock();
}

int MainComponent::midiTargetTrack() const
{
    return model.rackDispatch.keyboardTarget();
}

// The first position is applied at once and starts the pump. While its timer runs, a new position
// only replaces the target, so a fast drag does not send a command for each movement and positions
// in between may be skipped.
void MainComponent::setMorphTarget(float position)
{
    // Keeps the position within 0 to 1: -0.2 becomes 0 and 1.4 becomes 1. A NaN fails both
    // comparisons and comes out as 1, because std::min then returns its first argument.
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
    // The command has to come first: the refresh reads the values stored in the rack, and in the
    // other order the knobs would show those from before this step.
    dispatch(commands::SetMorph{position});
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

    // Hidden views are skipped, which spares the host queries for them. The perform view needs the
    // voice and the effect page, the edit view just the selected slot.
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

// Reads the rack's stored values and asks the host nothing. The edit view's page is not touched
// here; it gets its values from pollUi() while it is visible.
void MainComponent::refreshParameterValues()
{
    const auto& rack = model.set.rack;
    const auto& track = rack.track(rack.selectedTrack);
    // The voice is optional, so it is turned into a pointer that is null when the track has none;
    // storedValues() then gives an empty map.
    performView.voicePage.setValues(storedValues(track.voice ? &*track.voice : nullptr));
    const int fxIndex = effectPageIndex(track);
    performView.fxPage.setValues(
        storedValues(fxIndex >= 0 ? track.slot(SlotRef{SlotKind::Fx, fxIndex}) : nullptr));
}
