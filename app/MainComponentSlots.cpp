// The main component's slot actions (the plug-in editor window, live input, bypass,
// capture, moving and removing effects, removing the voice), the source picker and the
// wiring of the hardware controllers' actions to their handler. Bypass and capture are rack
// commands; slot contents are edited in the rack and in the host directly, followed by a graph
// rebuild and the report of the edit to the rack dispatch.
#include "app/MainComponent.h"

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
    model.rackDispatch.edited();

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
    model.rackDispatch.edited();
}

void MainComponent::toggleBypass()
{
    const int trackIndex = model.set.rack.selectedTrack;
    const auto& track = model.set.rack.track(trackIndex);
    const SlotRef ref = track.selectedSlot;
    const auto* slot = track.slot(ref);
    if (ref.kind != SlotKind::Fx || slot == nullptr)
        return;
    // The dispatch rebuilds the graph, so the chain plays what it shows.
    dispatch(commands::SetBypass{trackIndex, SlotRef{SlotKind::Fx, ref.fxIndex}, !slot->bypassed});
}

void MainComponent::captureSnapshot(vesk::core::SnapshotSlot slot)
{
    dispatch(commands::CaptureSnapshot{slot});
    setMorphTarget(slot == vesk::core::SnapshotSlot::A ? 0.0f : 1.0f);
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
    model.rackDispatch.edited();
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
    model.rackDispatch.edited();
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
    model.rackDispatch.edited();
}

void MainComponent::handleControllerAction(vesk::app::ControllerRouter::Action action)
{
    controllerActions.handle(action);
}

void MainComponent::wireControllerActions()
{
    auto& hooks = controllerActions.hooks;
    hooks.dispatch = [this](const vesk::core::RackCommand& command) { dispatch(command); };
    hooks.toggleMidiLock = [this] { toggleMidiLock(); };
    hooks.panic = [this] { panic(); };
    hooks.railEntries = [this]
    { return railModel != nullptr ? railModel->modes() : std::vector<harvo::rack::ui::RailEntry>{}; };
    hooks.selectRail = [this](const juce::String& id) { selectRail(id); };
    hooks.lockedTrack = [this] { return model.rackDispatch.midiLockedTrack(); };
    hooks.listParameters = [this](int track, SlotRef slot) { return model.host.listParameters(track, slot); };
    hooks.moveParameter = [this](const commands::SetParameter& command) { dispatch(command); };
    hooks.parameterMoved = [this] { refreshParameterValues(); };
}
