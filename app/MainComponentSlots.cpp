// The main component's slot actions (the plug-in editor window, live input, bypass,
// capture, moving and removing effects, removing the voice), the source picker and the
// hardware controllers' actions. Slot contents are edited in the rack and in the host
// directly, followed by a graph rebuild and one refresh of the track views.
#include "app/MainComponent.h"

#include "app/ControllerActions.h"

#include <algorithm>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
namespace commands = vesk::core::commands;

constexpr SlotRef voiceSlot{SlotKind::Voice, 0};

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace

void MainComponent::wireSourcePicker()
{
    addChildComponent(sourcePicker);
    sourcePicker.onPickPlugin = [this]
    {
        sourcePicker.setVisible(false);
        showBrowser("instrument");
    };
    sourcePicker.onPickLiveInput = [this](int firstChannel, juce::String label)
    {
        sourcePicker.setVisible(false);
        setLiveInput(firstChannel, label, fromUtf8(model.engine.currentInputDeviceName()));
    };
    sourcePicker.onDismiss = [this] { sourcePicker.setVisible(false); };
    sourcePicker.onOpenSetup = [this]
    {
        sourcePicker.setVisible(false);
        setMode(setupMode);
    };
}

std::function<void(vesk::app::ControllerRouter::Action)> MainComponent::controllerActionHook()
{
    // Actions arrive in a flush posted from a MIDI thread, which may run after this
    // component has gone.
    juce::Component::SafePointer<MainComponent> self(this);
    return [self](vesk::app::ControllerRouter::Action action)
    {
        if (auto* main = self.getComponent())
            main->handleControllerAction(action);
    };
}

void MainComponent::showSourcePicker()
{
    std::vector<SourcePicker::InputPair> pairs;
    for (const auto& pair : model.engine.inputPairs())
        pairs.push_back({fromUtf8(pair.label), pair.firstChannel});
    sourcePicker.setSources(fromUtf8(model.engine.currentInputDeviceName()), std::move(pairs),
                            model.set.rack.selectedTrack + 1);
    sourcePicker.setVisible(true);
    sourcePicker.toFront(true);
}

void MainComponent::closeEditorWindow()
{
    editorWindow.reset();
}

void MainComponent::doEditPlugin()
{
    auto& track = model.set.rack.track(model.set.rack.selectedTrack);
    const int trackIndex = track.index;
    const SlotRef ref = track.selectedSlot;
    if (!model.host.hasPlugin(trackIndex, ref))
        return;
    auto instance = model.host.instance(trackIndex, ref);
    if (instance == nullptr)
        return;

    const auto* slot = track.currentSlot();
    const auto title = slot != nullptr ? fromUtf8(slot->name) : juce::String("Plugin");

    if (editorWindow != nullptr && editorWindow->instance == instance)
    {
        editorWindow->toFront(true);
        return;
    }

    editorWindow.reset();
    editorWindow = std::make_unique<PluginEditorWindow>(
        std::move(instance), title, [this, trackIndex, ref] { editorClosed(trackIndex, ref); });
}

void MainComponent::editorClosed(int trackIndex, SlotRef ref)
{
    // What the user changed in the plug-in's own editor reaches the set model.
    auto& track = model.set.rack.track(trackIndex);
    if (track.slot(ref) != nullptr)
        for (const auto& [id, value] : model.host.loadedParameterValues(trackIndex, ref))
            track.setParameterValue(ref, id, value);

    // The window is inside its own close button's call, so it goes later. By then this
    // component may be gone (shut-down), or the window may have been replaced or closed
    // already (a second press of the close button, a slot action): only the window that
    // asked is deleted, and only once.
    juce::Component::SafePointer<MainComponent> self(this);
    juce::Component::SafePointer<juce::Component> closing(editorWindow.get());
    juce::MessageManager::callAsync(
        [self, closing]
        {
            auto* main = self.getComponent();
            if (main == nullptr)
                return;
            if (closing != nullptr && main->editorWindow.get() == closing.getComponent())
                main->editorWindow.reset();
            main->refreshTrackViews();
        });
}

void MainComponent::setLiveInput(int firstChannel, const juce::String& pairLabel,
                                 const juce::String& deviceName)
{
    auto& track = model.set.rack.track(model.set.rack.selectedTrack);
    closeEditorWindow();
    model.host.unloadVoice(track.index);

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

    model.engine.rebuildGraph(model.host, model.set.rack);
    refreshTrackViews();
}

void MainComponent::toggleBypass()
{
    const int trackIndex = model.set.rack.selectedTrack;
    const auto& track = model.set.rack.track(trackIndex);
    const SlotRef ref = track.selectedSlot;
    const auto* slot = track.slot(ref);
    if (ref.kind != SlotKind::Fx || slot == nullptr)
        return;
    model.controller.apply(
        commands::SetBypass{trackIndex, SlotRef{SlotKind::Fx, ref.fxIndex}, !slot->bypassed});
    model.engine.rebuildGraph(model.host, model.set.rack);
    refreshTrackViews();
}

void MainComponent::captureSnapshot(vesk::core::SnapshotSlot slot)
{
    model.controller.apply(commands::CaptureSnapshot{slot});
    setMorphTarget(slot == vesk::core::SnapshotSlot::A ? 0.0f : 1.0f);
    refreshTrackViews();
}

void MainComponent::moveSelectedFx(int delta)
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
    track.selectedSlot = SlotRef{SlotKind::Fx, to};
    track.selectedPage = 0;

    model.engine.rebuildGraph(model.host, model.set.rack);
    refreshTrackViews();
}

void MainComponent::removeSelectedFx()
{
    auto& track = model.set.rack.track(model.set.rack.selectedTrack);
    if (track.selectedSlot.kind != SlotKind::Fx)
        return;
    const int index = track.selectedSlot.fxIndex;
    // As for moving: a selection that names no effect removes nothing.
    if (index < 0 || index >= static_cast<int>(track.fx.size()))
        return;

    closeEditorWindow();
    track.fx.erase(track.fx.begin() + index);
    model.host.removeEffect(track.index, index);
    const int left = static_cast<int>(track.fx.size());
    track.selectedSlot = left == 0 ? voiceSlot : SlotRef{SlotKind::Fx, std::min(index, left - 1)};
    track.selectedPage = 0;

    model.engine.rebuildGraph(model.host, model.set.rack);
    refreshTrackViews();
}

void MainComponent::removeVoice()
{
    auto& track = model.set.rack.track(model.set.rack.selectedTrack);
    if (!track.voice)
        return;

    closeEditorWindow();
    track.voice.reset();
    model.host.unloadVoice(track.index);
    track.selectedSlot = voiceSlot;
    track.selectedPage = 0;

    model.engine.rebuildGraph(model.host, model.set.rack);
    refreshTrackViews();
}

void MainComponent::handleControllerAction(vesk::app::ControllerRouter::Action action)
{
    auto& rack = model.set.rack;
    const int selected = rack.selectedTrack;
    const int n = action.param;

    using Kind = vesk::app::ControllerActionKind;
    const auto kind = static_cast<Kind>(action.kind);
    switch (kind)
    {
        case Kind::SelectTrack:
            if (n >= 0 && n < vesk::core::Rack::trackCount)
                dispatch(commands::SelectTrack{n});
            return;
        case Kind::PreviousTrack: // no wrap at either end
        case Kind::NextTrack:
        {
            const int target = std::clamp(selected + (kind == Kind::PreviousTrack ? -1 : 1), 0,
                                          vesk::core::Rack::trackCount - 1);
            if (target != selected)
                dispatch(commands::SelectTrack{target});
            return;
        }
        case Kind::PreviousSlot: // wraps at both ends
        case Kind::NextSlot:
            if (auto command = slotStepCommand(rack.track(selected), kind == Kind::PreviousSlot ? -1 : 1))
                dispatch(*command);
            return;
        case Kind::RailEntry:
            if (railModel != nullptr)
                if (auto id = railModeAt(railModel->modes(), n))
                    selectRail(*id);
            return;
        case Kind::Mute:
            dispatch(commands::ToggleMute{selected});
            return;
        case Kind::Solo:
            dispatch(commands::ToggleSolo{selected});
            return;
        case Kind::MidiLock:
            toggleMidiLock();
            return;
        case Kind::Panic:
            panic();
            return;
        case Kind::VoiceParameter:
        case Kind::EffectParameter:
        default: // a kind no profile names moves the effect page, like EffectParameter
            moveControllerParameter(action);
            return;
    }
}

void MainComponent::moveControllerParameter(const vesk::app::ControllerRouter::Action& action)
{
    // The knobs play the locked track when there is one, like the keyboard.
    const int trackIndex = midiTargetTrack();
    if (trackIndex < 0 || trackIndex >= vesk::core::Rack::trackCount)
        return;
    auto& track = model.set.rack.track(trackIndex);

    SlotRef ref = voiceSlot;
    if (static_cast<vesk::app::ControllerActionKind>(action.kind) ==
        vesk::app::ControllerActionKind::VoiceParameter)
    {
        if (!track.voice)
            return;
    }
    else
    {
        const int fxIndex = effectPageIndex(track);
        if (fxIndex < 0)
            return;
        ref = SlotRef{SlotKind::Fx, fxIndex};
    }

    const auto descriptors = model.host.listParameters(trackIndex, ref);
    const int n = action.param;
    if (n < 0 || n >= static_cast<int>(descriptors.size()))
        return;
    const auto& descriptor = descriptors[static_cast<size_t>(n)];

    // The stored value when the model has one, else the plug-in's live value.
    float current = descriptor.defaultValue;
    if (const auto* slot = track.slot(ref))
        if (auto it = slot->parameters.find(descriptor.id); it != slot->parameters.end())
            current = it->second;

    const TakeoverTarget target{trackIndex, ref.kind, ref.kind == SlotKind::Fx ? ref.fxIndex : 0,
                                descriptor.id};
    auto& state = takeover[{action.deviceIndex, action.controlIndex}];

    float value = current;
    if (static_cast<vesk::app::ValueEncoding>(action.encoding) == vesk::app::ValueEncoding::Absolute)
    {
        const auto picked = takeoverStep(state, target, action.value, current);
        if (!picked)
            return;
        value = *picked;
    }
    else
    {
        const int step = decodeRelative(action.encoding, action.value);
        if (step == 0)
            return;
        value = std::clamp(current + static_cast<float>(step) / 127.0f, 0.0f, 1.0f);
    }

    model.controller.apply(commands::SetParameter{trackIndex, ref, descriptor.id, value});
    refreshParameterValues();
}
