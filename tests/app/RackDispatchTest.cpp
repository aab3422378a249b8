// The main component's rack layer: dispatch and the track-view refresh (caption, keyboard
// target, mute and solo word, morph state, edit view), the MIDI lock, the morph pump, the
// perform and edit views' callbacks, and the poll with real plug-ins in the slots.
#include "AppTestSupport.h"
#include "host/TestPlugins.h"
#include "support/PostedMessages.h"
#include "support/TempHome.h"

#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::core::TargetType;
namespace commands = vesk::core::commands;

constexpr SlotRef voiceRef{SlotKind::Voice, 0};

juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

vesk::core::Slot modelSlot(const std::string& name, TargetType type, SlotKind kind = SlotKind::Voice)
{
    vesk::core::Slot slot;
    slot.kind = kind;
    slot.name = name;
    slot.targetType = type;
    return slot;
}

class RackDispatchTest : public apptest::GuiTest
{
protected:
    RackDispatchTest()
    {
        main = std::make_unique<MainComponent>(model, nullptr, &rail, nullptr);
        main->setMode(MainComponent::performMode);
    }

    ~RackDispatchTest() override
    {
        main.reset();
        model.engine.clearGraph();
        model.host.clear();
    }

    vesk::core::Rack& rack() { return model.set.rack; }
    PerformView& perform() { return main->getPerformView(); }

    std::uint64_t engineWord() { return model.engine.masterProcessor()->currentMuteSoloMasks(); }
    int engineKeyboardTrack() { return model.engine.masterProcessor()->currentKeyboardTrack(); }

    // Loads one of the test plug-ins into a slot the way the slot actions do.
    void load(int track, SlotRef ref, const juce::String& bundle)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        ASSERT_TRUE(model.host.loadPlugin(track, ref, bundle, name, descriptors));
        auto slot = modelSlot(
            name, ref.kind == SlotKind::Voice ? TargetType::VstInstrument : TargetType::VstFx, ref.kind);
        slot.identityPath = bundle.toStdString();
        auto& t = rack().track(track);
        if (ref.kind == SlotKind::Voice)
            t.voice = slot;
        else if (ref.fxIndex < static_cast<int>(t.fx.size()))
            t.fx[static_cast<size_t>(ref.fxIndex)] = slot;
        else
            t.fx.push_back(slot);
        model.engine.rebuildGraph(model.host, rack());
    }

    float pluginValue(int track, SlotRef ref, int parameter)
    {
        return model.host.instance(track, ref)->getParameters()[parameter]->getValue();
    }

    void deliverPostedCalls() { vesk::test::runPostedMessages(); }

    // Every parameter of every plug-in in the rack as it sounds ("track 1 fx0 p3"), and every value
    // the slots keep ("... kept").
    std::map<std::string, float> everyValue()
    {
        std::map<std::string, float> values;
        for (const auto& [key, plugin] : model.host.loadedSlots())
        {
            const auto name = "track " + std::to_string(key.track) + " " +
                              JucePluginHost::slotLabel(key.ref()).toStdString() + " ";
            for (const auto& [id, parameter] : plugin.parametersByHostId)
                values[name + id] = parameter->getValue();
            if (const auto* slot = rack().track(key.track).slot(key.ref()))
                for (const auto& [id, value] : slot->parameters)
                    values[name + id + " kept"] = value;
        }
        return values;
    }

    vesk::test::TempHome home;
    AppModel model;
    harvo::studio::HarvoRailModel rail{nullptr};
    std::unique_ptr<MainComponent> main;
};

TEST_F(RackDispatchTest, CaptionNamesTheSlotAndTheTwoDigitTrack)
{
    EXPECT_EQ(main->slotCaption(), utf8("Voice — empty     ·     track 01"));
    EXPECT_EQ(perform().titleLabel.getText(), main->slotCaption());
    EXPECT_EQ(main->getEditView().titleLabel.getText(), main->slotCaption());
    EXPECT_FALSE(perform().showFxPage);

    // Effect 1 of track 5 with an empty name.
    rack().track(4).fx = {modelSlot("", TargetType::VstFx, SlotKind::Fx)};
    main->dispatch(commands::SelectTrack{4});
    main->dispatch(commands::SelectFx{0});
    EXPECT_EQ(main->slotCaption(), utf8("FX 1 — empty     ·     track 05"));

    // A named slot; then a selection that names no effect slot.
    rack().track(15).voice = modelSlot("Pad", TargetType::VstInstrument);
    main->dispatch(commands::SelectTrack{15});
    EXPECT_EQ(main->slotCaption(), utf8("Pad     ·     track 16"));
    rack().track(15).selectedSlot = {SlotKind::Fx, 3};
    main->refreshTrackViews();
    EXPECT_EQ(main->slotCaption(), utf8("FX 4 — empty     ·     track 16"));
    EXPECT_EQ(perform().fxCaption.getText(), "FX   " + utf8("·") + "   ");
    // The host's placeholder table for an empty effect slot fills the page.
    EXPECT_GT(perform().fxPage.knobs.size(), 0);
}

TEST_F(RackDispatchTest, MuteAndSoloReachTheEngineAsOneWord)
{
    perform().actions.setMute(2, true);
    perform().actions.setSolo(0, true);
    perform().actions.setSolo(15, true);
    perform().actions.setSolo(15, true); // already soloed: stays so
    perform().actions.selectTrack(15);
    EXPECT_EQ(engineWord(), (std::uint64_t{0x0004} << 32) | 0x8001);
    apptest::refreshRackViews(model);
    EXPECT_TRUE(perform().cards[2]->state.silenced);
    EXPECT_FALSE(perform().cards[15]->state.silenced);
    EXPECT_EQ(engineKeyboardTrack(), 15);
}

TEST_F(RackDispatchTest, MidiLockKeepsTheKeyboardOnItsTrack)
{
    rack().track(0).voice = modelSlot("Keys", TargetType::VstInstrument);
    rack().track(1).voice = modelSlot("Input", TargetType::AudioInput);
    rack().track(2).voice = modelSlot("Lead", TargetType::AuInstrument);
    main->refreshTrackViews();
    EXPECT_TRUE(perform().lockMidiButton.isVisible());

    perform().actions.toggleMidiLock();
    EXPECT_EQ(main->getMidiLockedTrack(), 0);
    apptest::refreshRackViews(model);
    EXPECT_EQ(perform().lockMidiButton.getButtonText(), "MIDI LOCKED");
    perform().actions.selectTrack(3);
    EXPECT_EQ(engineKeyboardTrack(), 0);
    EXPECT_EQ(main->midiTargetTrack(), 0);
    EXPECT_EQ(main->slotCaption(), utf8("Voice — empty     ·     track 04"));

    // A lock request where the voice cannot take MIDI changes nothing.
    perform().actions.selectTrack(1);
    main->toggleMidiLock();
    EXPECT_EQ(main->getMidiLockedTrack(), 0);
    apptest::refreshRackViews(model);
    EXPECT_FALSE(perform().lockMidiButton.isVisible());

    // Locking another instrument track moves the lock.
    perform().actions.selectTrack(2);
    perform().actions.toggleMidiLock();
    EXPECT_EQ(main->getMidiLockedTrack(), 2);
    // The lock on the locked track itself unlocks: the keyboard follows the selection.
    perform().actions.toggleMidiLock();
    EXPECT_EQ(main->getMidiLockedTrack(), -1);
    perform().actions.selectTrack(5);
    EXPECT_EQ(engineKeyboardTrack(), 5);

    // A voice that goes away releases the lock at the next refresh.
    perform().actions.selectTrack(0);
    perform().actions.toggleMidiLock();
    perform().actions.selectTrack(7);
    rack().track(0).voice.reset();
    main->refreshTrackViews();
    EXPECT_EQ(main->getMidiLockedTrack(), -1);
    EXPECT_EQ(engineKeyboardTrack(), 7);
}

TEST_F(RackDispatchTest, ParameterCallbacksTargetTheVoiceTheSelectedOrTheFirstEffect)
{
    auto& track = rack().track(0);
    track.voice = modelSlot("Synth", TargetType::VstInstrument);
    main->refreshTrackViews();

    // With the voice selected and an empty chain, an effect knob applies nothing.
    perform().actions.fxParameter("p0", 0.5f);
    perform().actions.voiceParameter("p1", 0.25f);
    EXPECT_EQ(track.voice->parameters, (std::map<std::string, float>{{"p1", 0.25f}}));

    track.fx = {modelSlot("A", TargetType::VstFx, SlotKind::Fx),
                modelSlot("B", TargetType::VstFx, SlotKind::Fx)};
    perform().actions.fxParameter("p0", 0.5f);
    EXPECT_EQ(track.fx[0].parameters.at("p0"), 0.5f);
    perform().actions.selectFx(1);
    perform().actions.fxParameter("p0", 0.75f);
    EXPECT_EQ(track.fx[1].parameters.at("p0"), 0.75f);
    // The edit view's knobs act on the selected slot.
    main->getEditView().actions.parameter("p3", 0.125f);
    EXPECT_EQ(track.fx[1].parameters.at("p3"), 0.125f);

    // "+ FX" selects the voice and opens the browse mode.
    perform().actions.addFx();
    EXPECT_EQ(track.selectedSlot.kind, SlotKind::Voice);
    EXPECT_EQ(main->getMode(), MainComponent::browseMode);
    EXPECT_FALSE(perform().isVisible());
}

TEST_F(RackDispatchTest, MorphPumpAppliesTheFirstPositionAtOnceThenOnePerTick)
{
    // Snapshots capture what the plug-in holds: p0 at 0 for A and 1 for B.
    load(0, voiceRef, harvo::test::synthBundle());
    main->refreshTrackViews();
    auto& pump = const_cast<MorphPump&>(main->getMorphPump());
    const auto stored = [this] { return rack().track(0).voice->parameters.at("p0"); };
    perform().actions.voiceParameter("p0", 0.0f);
    perform().actions.capture(vesk::core::SnapshotSlot::A);
    perform().actions.voiceParameter("p0", 1.0f);
    perform().actions.capture(vesk::core::SnapshotSlot::B);
    apptest::refreshRackViews(model);
    EXPECT_TRUE(perform().morphBar.hasA);
    EXPECT_TRUE(perform().morphBar.hasB);
    // Capturing B moved the target to 1; the tick applies it, the next one stops.
    pump.timerCallback();
    pump.timerCallback();
    EXPECT_FALSE(pump.isTimerRunning());

    main->setMorphTarget(0.25f);
    EXPECT_FLOAT_EQ(stored(), 0.25f);
    EXPECT_NEAR(pluginValue(0, voiceRef, 0), 0.25f, 1e-6);
    EXPECT_TRUE(pump.isTimerRunning());
    EXPECT_EQ(pump.getTimerInterval(), 1000 / 30);

    // While running only the target moves; the tick takes the latest one.
    main->setMorphTarget(0.5f);
    main->setMorphTarget(-2.0f); // held at 0
    EXPECT_FLOAT_EQ(stored(), 0.25f);
    pump.timerCallback();
    EXPECT_FLOAT_EQ(stored(), 0.0f);
    EXPECT_TRUE(pump.isTimerRunning());
    pump.timerCallback(); // nothing new: stops
    EXPECT_FALSE(pump.isTimerRunning());

    // Recall B while idle is applied at once; A right after waits for the tick.
    perform().actions.recall(vesk::core::SnapshotSlot::B);
    EXPECT_FLOAT_EQ(stored(), 1.0f);
    perform().actions.recall(vesk::core::SnapshotSlot::A);
    EXPECT_FLOAT_EQ(stored(), 1.0f);
    pump.timerCallback();
    EXPECT_FLOAT_EQ(stored(), 0.0f);
    EXPECT_NEAR(pluginValue(0, voiceRef, 0), 0.0f, 1e-6);
    // The pages follow the morph from the model.
    EXPECT_FLOAT_EQ(static_cast<float>(perform().voicePage.knobs[0]->slider.getValue()), 0.0f);
    EXPECT_FLOAT_EQ(model.controller.morph.position, 0.0f);
    pump.stopTimer();
}

TEST_F(RackDispatchTest, ModesShowTheirViewAndTheChainClickSelectsThroughDispatch)
{
    EXPECT_TRUE(perform().isVisible());
    EXPECT_FALSE(main->getEditView().isVisible());
    EXPECT_EQ(main->getLocalArea(&perform(), perform().getLocalBounds()),
              juce::Rectangle<int>(78, 0, 1100 - 78, 680));
    main->setMode(MainComponent::editMode);
    EXPECT_FALSE(perform().isVisible());
    EXPECT_TRUE(main->getEditView().isVisible());
    EXPECT_EQ(main->getEditView().getBounds(), perform().getBounds());
    main->setMode(MainComponent::performMode);

    auto& track = rack().track(0);
    track.voice = modelSlot("Synth", TargetType::VstInstrument);
    track.fx = {modelSlot("Delay", TargetType::VstFx, SlotKind::Fx)};
    main->refreshTrackViews();
    dynamic_cast<juce::Button*>(perform().chain.blocks[1])->triggerClick();
    deliverPostedCalls();
    EXPECT_EQ(track.selectedSlot, (SlotRef{SlotKind::Fx, 0}));
    EXPECT_EQ(perform().chain.selectedBlock, 1);
    EXPECT_EQ(main->slotCaption(), utf8("Delay     ·     track 01"));

    // A tap is answered within its click, before the refresh it causes; a refresh after it (a
    // controller moving a value) neither loses nor repeats it.
    dynamic_cast<juce::Button*>(perform().chain.blocks[0])->onClick(); // as the button's own click calls it
    EXPECT_EQ(track.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    main->refreshTrackViews();
    deliverPostedCalls();
    EXPECT_EQ(track.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(perform().chain.selectedBlock, 0);

    // A tap on "+ FX" too: the browser opens for an effect at once.
    dynamic_cast<juce::Button*>(perform().chain.blocks[2])->onClick(); // as the button's own click calls it
    EXPECT_EQ(main->getMode(), MainComponent::browseMode);
    main->refreshTrackViews();
    deliverPostedCalls();
    EXPECT_EQ(main->getMode(), MainComponent::browseMode);

    // A block answers for the track shown when it is tapped: once the view shows another track of
    // the same shape, the same button selects that track's effect and leaves the first track alone.
    main->setMode(MainComponent::performMode);
    auto& second = rack().track(1);
    second.voice = modelSlot("Keys", TargetType::VstInstrument);
    second.fx = {modelSlot("Chorus", TargetType::VstFx, SlotKind::Fx)};
    auto* effectBlock = dynamic_cast<juce::Button*>(perform().chain.blocks[1]);
    main->dispatch(commands::SelectTrack{1});
    deliverPostedCalls();
    ASSERT_EQ(perform().chain.blocks[1], effectBlock);
    EXPECT_EQ(effectBlock->getButtonText(), "Chorus");
    effectBlock->onClick(); // as the button's own click calls it
    EXPECT_EQ(second.selectedSlot, (SlotRef{SlotKind::Fx, 0}));
    EXPECT_EQ(track.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(rack().selectedTrack, 1);

    // A controller chose track 0 and the views have not heard yet when the musician taps the
    // effect seen on track 1: the view catches up first, and the tap, which named a track no
    // longer shown, touches neither track.
    second.selectedSlot = {SlotKind::Voice, 0};
    main->dispatch(commands::SelectTrack{0});
    ASSERT_EQ(perform().chain.blocks[1]->getName(), "Chorus");
    dynamic_cast<juce::Button*>(perform().chain.blocks[1])->onClick(); // as the button's own click calls it
    EXPECT_EQ(perform().chain.blocks[1]->getName(), "Delay");
    EXPECT_EQ(second.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(track.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(rack().selectedTrack, 0);
}

// The controls of the track's panel and the chain's small buttons, wired to the real actions: a
// controller chose track 2 and the views have not heard yet (the change message is still pending)
// when the musician clicks a control seen on track 1. The view catches up first, the control no
// longer names what it showed, and neither track changes. (Mute and solo act on the track they
// showed: see MuteAndSoloSetWhatTheButtonOfferedOnTheTrackItShowed.)
TEST_F(RackDispatchTest, ControlsClickedBeforeTheViewsHeardOfAnotherTrackChangeNothing)
{
    for (int t : {0, 1})
    {
        load(t, voiceRef, harvo::test::synthBundle());
        load(t, {SlotKind::Fx, 0}, harvo::test::effectBundle());
        rack().track(t).fx.push_back(modelSlot("Reverb", TargetType::VstFx, SlotKind::Fx));
    }
    // What a musician would hear or see change on the two tracks.
    const auto tracks = [&]
    {
        std::string text = "lock " + std::to_string(main->getMidiLockedTrack());
        for (int t : {0, 1})
        {
            const auto& track = rack().track(t);
            text += " | " + std::string(track.muted ? "M" : "-") + (track.soloed ? "S" : "-") +
                    (track.voice ? track.voice->name : "no voice");
            for (const auto& fx : track.fx)
                text += ", " + fx.name;
            for (const auto* slot :
                 {track.voice ? &*track.voice : nullptr, track.fx.empty() ? nullptr : &track.fx[0]})
                if (slot != nullptr)
                    for (const auto& [id, value] : slot->parameters)
                        text += " " + id + "=" + std::to_string(value);
        }
        return text;
    };
    double knobValue = 0.0;
    struct Row
    {
        const char* control;
        SlotRef selected; // on both tracks
        std::function<void()> click;
    };
    // Were a click to act on the track the view had not shown yet, a removal would leave the later
    // rows nothing to click on: the removals come last.
    const Row rows[] = {
        {"MIDI lock", voiceRef, [&] { perform().lockMidiButton.onClick(); }},
        {"voice knob", voiceRef,
         [&]
         { perform().voicePage.knobs[0]->slider.setValue(knobValue += 0.1, juce::sendNotificationSync); }},
        {"effect knob", voiceRef,
         [&] { perform().fxPage.knobs[0]->slider.setValue(knobValue += 0.1, juce::sendNotificationSync); }},
        {"move an effect earlier", {SlotKind::Fx, 1}, [&] { perform().chain.earlierButton.onClick(); }},
        {"move an effect later", {SlotKind::Fx, 0}, [&] { perform().chain.laterButton.onClick(); }},
        {"remove an effect", {SlotKind::Fx, 1}, [&] { perform().chain.removeButton.onClick(); }},
        {"remove the voice", voiceRef, [&] { perform().chain.removeButton.onClick(); }}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.control);
        for (int t : {0, 1})
            rack().track(t).selectedSlot = row.selected;
        main->dispatch(commands::SelectTrack{0});
        deliverPostedCalls();
        ASSERT_EQ(perform().state.selectedTrack, 0);
        const auto before = tracks();

        main->dispatch(commands::SelectTrack{1}); // its change message is not delivered
        row.click();
        EXPECT_EQ(perform().state.selectedTrack, 1); // the view caught up
        EXPECT_EQ(tracks(), before);
        deliverPostedCalls();
        EXPECT_EQ(tracks(), before);
    }
}

// "M" and "S" belong to the track they showed and set the state they offered, however the rack
// changed in the turn before the click was answered: a controller's mute of the same track stays
// muted (a toggle would undo it), and a controller's choice of another track does not swallow a
// mute pressed on stage. The same holds the other way, for a button that offered to unmute.
TEST_F(RackDispatchTest, MuteAndSoloSetWhatTheButtonOfferedOnTheTrackItShowed)
{
    struct Control
    {
        const char* name;
        juce::Button& button;
        bool vesk::core::Track::*flag;
        vesk::core::RackCommand toggleTrack0;
    };
    const Control controls[] = {
        {"mute", perform().muteButton, &vesk::core::Track::muted, commands::ToggleMute{0}},
        {"solo", perform().soloButton, &vesk::core::Track::soloed, commands::ToggleSolo{0}}};
    struct Change
    {
        const char* name;
        std::function<void(const Control&)> apply; // what a controller did, not yet shown
    };
    const Change changes[] = {
        {"nothing", [](const Control&) {}},
        {"the same button's state on the same track",
         [&](const Control& c) { main->dispatch(c.toggleTrack0); }},
        {"another track chosen", [&](const Control&) { main->dispatch(commands::SelectTrack{1}); }}};
    for (const auto& control : controls)
        for (const auto& change : changes)
            for (const bool shownOn : {false, true})
            {
                SCOPED_TRACE(std::string(control.name) + " shown " + (shownOn ? "on" : "off") + ", then " +
                             change.name);
                for (int t : {0, 1})
                    rack().track(t).*control.flag = false;
                rack().track(0).*control.flag = shownOn;
                main->dispatch(commands::SelectTrack{0});
                deliverPostedCalls();

                change.apply(control);
                control.button.onClick(); // as the button's own click calls it
                EXPECT_EQ(rack().track(0).*control.flag, !shownOn);
                EXPECT_FALSE(rack().track(1).*control.flag);
                deliverPostedCalls();
            }
}

// The edit view's knobs, wired to the real actions with the test plug-ins on two tracks: a
// controller chose another track or slot and the views have not heard yet when the musician turns a
// knob seen on track 1's voice. The view catches up first and the knob, which named a slot no longer
// shown, moves no parameter of any plug-in; with nothing changed it moves the voice it showed.
TEST_F(RackDispatchTest, EditViewKnobsActOnlyOnTheSlotTheyShowed)
{
    for (int t : {0, 1})
    {
        load(t, voiceRef, harvo::test::synthBundle());
        load(t, {SlotKind::Fx, 0}, harvo::test::effectBundle());
    }
    main->setMode(MainComponent::editMode);
    struct Row
    {
        const char* change;
        vesk::core::RackCommand meanwhile;
        bool acts;
    };
    const Row rows[] = {{"nothing", commands::SelectVoice{}, true},
                        {"another track", commands::SelectTrack{1}, false},
                        {"another slot", commands::SelectFx{0}, false}};
    double knobValue = 0.0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.change);
        for (int t : {0, 1})
            rack().track(t).selectedSlot = voiceRef;
        main->dispatch(commands::SelectTrack{0});
        deliverPostedCalls();
        const auto before = everyValue();

        main->dispatch(row.meanwhile); // its change message is not delivered
        auto& page = main->getEditView().page;
        ASSERT_FALSE(page.knobs.isEmpty());
        const auto id = page.knobs[0]->id;
        page.knobs[0]->slider.setValue(knobValue += 0.1, juce::sendNotificationSync);
        auto after = everyValue();
        if (row.acts)
        {
            // The voice shown moved, and nothing else.
            const auto moved = "track 0 voice " + id;
            EXPECT_NEAR(after[moved], knobValue, 1e-6);
            EXPECT_FLOAT_EQ(after[moved + " kept"], static_cast<float>(knobValue));
            for (const auto& key : {moved, moved + " kept"})
                after[key] = before.count(key) != 0 ? before.at(key) : 0.0f;
            if (before.count(moved + " kept") == 0)
                after.erase(moved + " kept");
        }
        EXPECT_EQ(after, before);
        deliverPostedCalls();
    }
}

// Two instances of the test effect on one track, the first shown on the perform view's effect page
// or on the edit view: a controller removes it, and before the views have heard the musician turns
// the knob seen. The second instance, now in the same place with the same name and the same knobs,
// is not the one the knob showed: no parameter of any plug-in moves. Once shown, its own knob moves
// it.
TEST_F(RackDispatchTest, EffectKnobsActOnlyOnThePluginInstanceTheyShowed)
{
    struct Row
    {
        const char* view;
        int mode;
        int track;
        std::function<ParameterPage&()> page;
    };
    const Row rows[] = {
        {"perform", MainComponent::performMode, 0, [&]() -> ParameterPage& { return perform().fxPage; }},
        {"edit", MainComponent::editMode, 1, [&]() -> ParameterPage& { return main->getEditView().page; }}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.view);
        load(row.track, voiceRef, harvo::test::synthBundle());
        load(row.track, {SlotKind::Fx, 0}, harvo::test::effectBundle());
        load(row.track, {SlotKind::Fx, 1}, harvo::test::effectBundle());
        main->setMode(row.mode);
        main->dispatch(commands::SelectTrack{row.track});
        main->dispatch(commands::SelectFx{0});
        deliverPostedCalls();
        const auto second = model.host.instance(row.track, {SlotKind::Fx, 1});
        ASSERT_NE(second, nullptr);

        main->removeSelectedFx(); // as a controller's removal does; the views have not heard
        ASSERT_EQ(model.host.instance(row.track, {SlotKind::Fx, 0}), second);
        const auto before = everyValue();
        ASSERT_FALSE(row.page().knobs.isEmpty());
        row.page().knobs[0]->slider.setValue(0.9, juce::sendNotificationSync);
        EXPECT_EQ(everyValue(), before);
        deliverPostedCalls();

        row.page().knobs[0]->slider.setValue(0.9, juce::sendNotificationSync);
        EXPECT_NE(everyValue(), before);
    }
}

TEST_F(RackDispatchTest, KnobsReachThePluginThatSoundsAndThePollShowsItsOwnChanges)
{
    load(0, voiceRef, harvo::test::synthBundle());
    load(0, {SlotKind::Fx, 0}, harvo::test::effectBundle());
    main->refreshTrackViews();
    auto& voicePage = perform().voicePage;
    ASSERT_EQ(voicePage.knobs.size(), 8); // the synth has 40 parameters
    EXPECT_TRUE(perform().openEditorButton.isVisible());
    EXPECT_EQ(perform().monogram, "H");
    EXPECT_TRUE(perform().lockMidiButton.isVisible());
    EXPECT_EQ(perform().fxCaption.getText(), "FX   " + utf8("·") + "   Harvo Test Effect");

    // A knob turned by the user sets the instance in the graph and the stored value.
    voicePage.knobs[0]->slider.setValue(0.8, juce::sendNotificationSync);
    EXPECT_NEAR(pluginValue(0, voiceRef, 0), 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(rack().track(0).voice->parameters.at("p0"), 0.8f);
    const auto graph = model.engine.currentGraph();
    ASSERT_NE(graph, nullptr);
    perform().fxPage.knobs[0]->slider.setValue(0.3, juce::sendNotificationSync);
    EXPECT_NEAR(pluginValue(0, {SlotKind::Fx, 0}, 0), 0.3f, 1e-6);

    // The plug-in moves its own parameters: the poll shows them, except on the knob the
    // user is holding.
    auto* own = model.host.instance(0, voiceRef)->getParameters()[0];
    own->setValueNotifyingHost(0.1f);
    model.host.instance(0, voiceRef)->getParameters()[4]->setValueNotifyingHost(0.6f);
    voicePage.knobs[0]->slider.onDragStart();
    main->pollUi();
    EXPECT_DOUBLE_EQ(voicePage.knobs[0]->slider.getValue(), 0.8);
    EXPECT_NEAR(voicePage.knobs[4]->slider.getValue(), 0.6, 1e-6);
    voicePage.knobs[0]->slider.onDragEnd();
    main->pollUi();
    EXPECT_NEAR(voicePage.knobs[0]->slider.getValue(), 0.1, 1e-6);

    // In the edit mode the poll feeds the edit view's page and leaves the perform view.
    main->setMode(MainComponent::editMode);
    auto& editPage = main->getEditView().page;
    ASSERT_EQ(editPage.knobs.size(), 8);
    EXPECT_TRUE(main->getEditView().editorButton.isEnabled());
    own->setValueNotifyingHost(0.9f);
    main->pollUi();
    EXPECT_NEAR(editPage.knobs[0]->slider.getValue(), 0.9, 1e-6);
    EXPECT_NEAR(voicePage.knobs[0]->slider.getValue(), 0.1, 1e-6);
    editPage.knobs[2]->slider.setValue(0.4, juce::sendNotificationSync);
    EXPECT_NEAR(pluginValue(0, voiceRef, 2), 0.4f, 1e-6);
}

TEST_F(RackDispatchTest, PollRestsWhileNoPluginIsLoadedAndTheRefreshAfterALoadWakesIt)
{
    const auto& poll = main->getUiPoll();
    ASSERT_TRUE(poll.isTimerRunning());
    main->pollUi();
    EXPECT_FALSE(poll.isTimerRunning());
    main->refreshTrackViews();
    EXPECT_FALSE(poll.isTimerRunning());

    load(0, voiceRef, harvo::test::synthBundle());
    main->refreshTrackViews();
    EXPECT_TRUE(poll.isTimerRunning());
    EXPECT_EQ(poll.getTimerInterval(), 1000 / MainComponent::pollHz);
    model.host.instance(0, voiceRef)->getParameters()[0]->setValueNotifyingHost(0.3f);
    main->pollUi();
    EXPECT_TRUE(poll.isTimerRunning());
    EXPECT_NEAR(perform().voicePage.knobs[0]->slider.getValue(), 0.3, 1e-6);

    model.engine.clearGraph();
    model.host.clear();
    main->pollUi();
    EXPECT_FALSE(poll.isTimerRunning());
}

} // namespace
