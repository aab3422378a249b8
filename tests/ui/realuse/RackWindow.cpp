// The real main component in a real window, with a rack put in place through the model
// and the host (track 1: the test synth and the test effect; track 2: the test synth).
// Ten times a second it writes what the rack, the engine and the plug-ins hold, and
// where the controls under test sit in the window, into the file named on its command
// line, so a test driving the window with the mouse can see what changed.
#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"
#include "host/TestPlugins.h"
#include "ui/AppLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;

// Four numbers with single spaces, x y width height, the form in which every rectangle goes into
// the state file.
juce::String boundsText(const juce::Rectangle<int>& r)
{
    return juce::String(r.getX()) + " " + juce::String(r.getY()) + " " + juce::String(r.getWidth()) + " " +
           juce::String(r.getHeight());
}

// Start-up, shutdown and the timer all run on the message thread, so the callback can read the
// model and the components without a lock.
class RackWindowApp : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Harvo Rack Window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    // If this were false, JUCE would hand the command line of a second start to the copy already
    // running and end the new one, which would then write no state file.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        // The whole command line is taken as one path, so spaces in it do no harm and no other
        // argument can be added. juce::File expects an absolute path.
        stateFile = juce::File(commandLine.unquoted().trim());
        // Set before the window and its components are made. JUCE keeps just the pointer, so
        // shutdown has to clear it while this object still owns the look and feel.
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        model = std::make_unique<AppModel>();
        load(0, {SlotKind::Voice, 0}, harvo::test::synthBundle());
        load(0, {SlotKind::Fx, 0}, harvo::test::effectBundle());
        load(1, {SlotKind::Voice, 0}, harvo::test::synthBundle());
        model->set.name = "Real-use rack";
        // Comes after the loads, since the graph is built from what the host and the rack hold at
        // this moment.
        model->engine.rebuildGraph(model->host, model->set.rack);

        rail = std::make_unique<harvo::studio::HarvoRailModel>(nullptr);
        window = std::make_unique<juce::DocumentWindow>("Harvo", juce::Colour(AppPalette::window),
                                                        juce::DocumentWindow::allButtons, true);
        window->setUsingNativeTitleBar(true);
        main = new MainComponent(*model, nullptr, rail.get(), nullptr);
        // The window takes ownership and deletes the component; main stays behind as a plain
        // pointer for the timer to read.
        window->setContentOwned(main, true);
        main->setMode(MainComponent::performMode);
        window->centreWithSize(1100, 680);
        window->setVisible(true);
        // Last, because the callback uses the model, the window's content and the views without
        // checking that they exist.
        startTimerHz(10);
    }

    void shutdown() override
    {
        // The order matters from here on. The timer stops before anything it reads goes away, the
        // window takes the main component with it while the model and the rail that component
        // refers to still exist, and the graph is cleared before the model that holds both engine
        // and host.
        stopTimer();
        window.reset();
        rail.reset();
        model->engine.clearGraph();
        model.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void systemRequestedQuit() override { quit(); }

private:
    // Puts a plug-in into the host first and then describes it in the rack. If the host refuses,
    // the failure is noted and the rack stays as it was, so the model doesn't list a plug-in that
    // isn't loaded.
    void load(int track, SlotRef ref, const juce::String& bundle)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        if (!model->host.loadPlugin(track, ref, bundle, name, descriptors))
        {
            failures << "cannot load " << bundle << "\n";
            return;
        }
        vesk::core::Slot slot;
        slot.kind = ref.kind;
        slot.name = name;
        slot.targetType = ref.kind == SlotKind::Voice ? vesk::core::TargetType::VstInstrument
                                                      : vesk::core::TargetType::VstFx;
        slot.identityPath = bundle.toStdString();
        // An effect is appended whatever index ref holds, so callers have to load effects in
        // order: index 0 into an empty chain, then 1, and so on.
        auto& t = model->set.rack.track(track);
        if (ref.kind == SlotKind::Voice)
            t.voice = slot;
        else
            t.fx.push_back(slot);
    }

    // getBounds is relative to the component's parent, so the conversion starts from the parent;
    // this works at any depth below the main component.
    juce::String boundsIn(juce::Component& c) const
    {
        return boundsText(main->getLocalArea(c.getParentComponent(), c.getBounds()));
    }

    void timerCallback() override
    {
        auto& rack = model->set.rack;
        const auto& track = rack.track(rack.selectedTrack);
        auto& perform = main->getPerformView();
        const auto* master = model->engine.masterProcessor();

        juce::String text;
        // Each failure ends in a newline, which would break the one-line "key=value" form; two
        // failures become "first;second;" instead.
        text << "failures=" << failures.replaceCharacters("\n", ";") << "\n";
        text << "mode=" << main->getMode() << "\n";
        text << "selectedTrack=" << rack.selectedTrack << "\n";
        text << "slotKind=" << static_cast<int>(track.selectedSlot.kind) << "\n";
        text << "fxIndex=" << track.selectedSlot.fxIndex << "\n";
        // Reports the first effect of the selected track, and 0 when that track has none, so a
        // track without effects reads the same as one that isn't bypassed.
        text << "bypassed=" << (track.fx.empty() ? 0 : static_cast<int>(track.fx[0].bypassed)) << "\n";
        text << "muteSolo="
             << juce::String::toHexString(static_cast<juce::int64>(master->currentMuteSoloMasks())) << "\n";
        text << "keyboardTrack=" << master->currentKeyboardTrack() << "\n";
        text << "lockedTrack=" << main->getMidiLockedTrack() << "\n";
        // Whether the parameter poll ticks on the screen's frames, as it must once the window
        // is on a screen.
        text << "pollOnFrames=" << static_cast<int>(main->getUiPoll().ticksOnFrames()) << "\n";
        text << "pollRunning=" << static_cast<int>(main->getUiPoll().isTimerRunning()) << "\n";
        text << "hasA=" << static_cast<int>(model->controller.morph.hasA) << "\n";
        text << "hasB=" << static_cast<int>(model->controller.morph.hasB) << "\n";
        text << "morph=" << model->controller.morph.position << "\n";
        // The value each parameter of track 1's voice has in the instance that sounds.
        if (auto instance = model->host.instance(0, {SlotKind::Voice, 0}))
            text << "voiceP0=" << instance->getParameters()[0]->getValue() << "\n";
        // The value the model has stored, next to voiceP0 from the running instance. The line is
        // left out while the voice or its "p0" entry is missing, so a reader can't count on
        // finding it.
        if (rack.track(0).voice)
            if (auto it = rack.track(0).voice->parameters.find("p0");
                it != rack.track(0).voice->parameters.end())
                text << "storedP0=" << it->second << "\n";

        text << "card0=" << boundsIn(*perform.cards[0]) << "\n";
        text << "card1=" << boundsIn(*perform.cards[1]) << "\n";
        for (int i = 0; i < perform.chain.blocks.size(); ++i)
            text << "block" << i << "=" << boundsIn(*perform.chain.blocks[i]) << "\n";
        if (!perform.voicePage.knobs.isEmpty())
            text << "knob0=" << boundsIn(perform.voicePage.knobs[0]->slider) << "\n";
        text << "mute=" << boundsIn(perform.muteButton) << "\n";
        text << "solo=" << boundsIn(perform.soloButton) << "\n";
        text << "lock=" << boundsIn(perform.lockMidiButton) << "\n";
        // The morph bar gives its parts in its own coordinates, so the bar's position in the main
        // component is added to them. With the bar at 20, 600, a part at 4, 6 is reported at 24,
        // 606.
        const auto bar = main->getLocalArea(&perform, perform.morphBar.getBounds());
        const auto a = perform.morphBar.buttonCell(vesk::core::SnapshotSlot::A) + bar.getPosition();
        const auto b = perform.morphBar.buttonCell(vesk::core::SnapshotSlot::B) + bar.getPosition();
        const auto thumb = perform.morphBar.thumbBounds() + bar.getPosition();
        text << "morphA=" << boundsText(a) << "\n";
        text << "morphB=" << boundsText(b) << "\n";
        text << "thumb=" << boundsText(thumb) << "\n";
        text << "morphTrack=" << boundsText(perform.morphBar.trackBounds() + bar.getPosition()) << "\n";
        // Stays the last line, so a reader that finds it has the full set of values above it.
        text << "ready=1\n";
        stateFile.replaceWithText(text);
    }

    juce::File stateFile;
    juce::String failures;
    AppLookAndFeel lookAndFeel;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<harvo::studio::HarvoRailModel> rail;
    std::unique_ptr<juce::DocumentWindow> window;
    MainComponent* main = nullptr; // owned by the window
};

} // namespace

START_JUCE_APPLICATION(RackWindowApp)
