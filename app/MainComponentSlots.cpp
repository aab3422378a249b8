// The main component's slot actions: the plug-in editor window, capture, the source picker, the
// wiring of the hardware controllers' actions to their handler, and the slot edits forwarded to
// the slot actions (app/SlotActions.h).
#include "app/MainComponent.h"

namespace
{

using vesk::core::SlotRef;
namespace commands = vesk::core::commands;

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace

void MainComponent::wireSourcePicker()
{
    slotActions.hooks.closeEditor = [this] { closeEditorWindow(); };
    content.add(sourcePicker);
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
    // The window belongs to this component and goes with it, so the hook cannot outlive it.
    editorWindow->onPanic = [this] { panic(); };
}

void MainComponent::editorClosed(int trackIndex, SlotRef ref)
{
    // What the user changed in the plug-in's own editor reaches the set model.
    slotActions.storeEditorValues(trackIndex, ref);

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

void MainComponent::captureSnapshot(vesk::core::SnapshotSlot slot)
{
    dispatch(commands::CaptureSnapshot{slot});
    setMorphTarget(slot == vesk::core::SnapshotSlot::A ? 0.0f : 1.0f);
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

void MainComponent::setLiveInput(int firstChannel, const juce::String& pairLabel,
                                 const juce::String& deviceName)
{
    slotActions.setLiveInput(firstChannel, pairLabel, deviceName);
}

void MainComponent::toggleBypass()
{
    slotActions.toggleBypass();
}

void MainComponent::moveSelectedFx(int delta)
{
    slotActions.moveSelectedFx(delta);
}

void MainComponent::removeSelectedFx()
{
    slotActions.removeSelectedFx();
}

void MainComponent::removeVoice()
{
    slotActions.removeVoice();
}
