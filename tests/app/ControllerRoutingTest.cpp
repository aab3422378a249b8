// Both built-in controllers drive the rack through the real router: their messages, as
// the devices send them, become actions that the main component carries out.
#include "MainFixture.h"

#include "host/ControllerProfiles.h"
#include "host/ControllerRouter.h"

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
using Action = vesk::app::ControllerRouter::Action;

class ControllerRoutingTest : public apptest::MainFixture
{
protected:
    ControllerRoutingTest()
    {
        miniLab->handler = main->controllerActionHook();
        launchControl->handler = main->controllerActionHook();
    }

    // Delivers the message as the device's input thread does, then runs the flush.
    static void play(vesk::app::ControllerRouter& router, const juce::MidiMessage& message)
    {
        router.handleIncomingMidiMessage(nullptr, message);
        router.flush();
    }
    void pad(int number) { play(*miniLab, juce::MidiMessage::noteOn(10, 36 + number, juce::uint8(100))); }
    void encoder(int cc, int value) { play(*miniLab, juce::MidiMessage::controllerEvent(1, cc, value)); }
    void fader(int cc, int value) { play(*miniLab, juce::MidiMessage::controllerEvent(1, cc, value)); }
    // Bottom buttons of the Launch Control XL 3: 0 previous track, 1 next track,
    // 2 previous slot, 3 next slot, 4 mute, 5 solo, 6 MIDI lock, 7 panic.
    void button(int index, int value = 127)
    {
        play(*launchControl, juce::MidiMessage::controllerEvent(1, 37 + index, value));
    }
    void knob(int row, int column, int value)
    {
        play(*launchControl, juce::MidiMessage::controllerEvent(1, 13 + 8 * row + column, value));
    }

    float stored(int trackIndex, SlotRef ref, const std::string& id)
    {
        const auto* slot = track(trackIndex).slot(ref);
        if (slot == nullptr)
            return -1.0f;
        const auto it = slot->parameters.find(id);
        return it == slot->parameters.end() ? -1.0f : it->second;
    }

    std::shared_ptr<vesk::app::ControllerRouter> miniLab =
        std::make_shared<vesk::app::ControllerRouter>(1, &vesk::app::miniLab3Profile());
    std::shared_ptr<vesk::app::ControllerRouter> launchControl =
        std::make_shared<vesk::app::ControllerRouter>(2, &vesk::app::launchControlXl3Profile());
};

constexpr SlotRef voice{SlotKind::Voice, 0};

TEST_F(ControllerRoutingTest, MiniLabPadsSelectTracks)
{
    pad(4);
    EXPECT_EQ(rack().selectedTrack, 4); // pad 5 selects track 5
    pad(15);
    EXPECT_EQ(rack().selectedTrack, 15);
    pad(15); // the selected track again is no error
    EXPECT_EQ(rack().selectedTrack, 15);
    // A pad's release neither acts nor plays.
    play(*miniLab, juce::MidiMessage::noteOff(10, 36));
    EXPECT_EQ(rack().selectedTrack, 15);
}

TEST_F(ControllerRoutingTest, AnEncoderPicksUpBeforeItMovesTheVoice)
{
    track(0).voice = instrument("Lead");
    track(0).voice->parameters["voice.cutoff"] = 0.5f;

    encoder(86, 64); // the first message only records the knob's position
    EXPECT_FLOAT_EQ(stored(0, voice, "voice.cutoff"), 0.5f);
    ASSERT_EQ(main->getTakeover().size(), 1u);
    EXPECT_EQ(main->getTakeover().begin()->first, std::make_pair(1, 16)); // device 1, its 17th control

    encoder(86, 65);
    EXPECT_NEAR(stored(0, voice, "voice.cutoff"), 0.5f + 0.5f / 63.0f, 1e-5f);
    encoder(86, 0);
    EXPECT_FLOAT_EQ(stored(0, voice, "voice.cutoff"), 0.0f);

    // The second encoder moves the second parameter, its live value read from the host
    // while the model has none stored.
    encoder(87, 127);
    encoder(87, 126);
    EXPECT_NEAR(stored(0, voice, "voice.reso"), 0.2f - 0.2f / 127.0f, 1e-5f);

    // Another track: the same knob records again, and the new track's parameter does
    // not jump.
    track(1).voice = instrument("Bass");
    pad(1);
    encoder(86, 10);
    EXPECT_FLOAT_EQ(stored(1, voice, "voice.cutoff"), -1.0f);
    encoder(86, 10);
    EXPECT_FLOAT_EQ(stored(1, voice, "voice.cutoff"), 0.7f); // the same raw value: the current value again
}

TEST_F(ControllerRoutingTest, VoiceAndEffectKnobsNeedTheirSlots)
{
    // No voice: the voice knobs do nothing; an empty chain: the effect knobs neither.
    for (int value : {10, 20})
    {
        knob(0, 0, value);
        knob(1, 0, value);
        fader(14, value);
    }
    EXPECT_TRUE(track(0).fx.empty());
    EXPECT_FALSE(track(0).voice);

    // With the voice selected and effects present, the effect knobs move the first effect.
    track(0).voice = instrument("Lead");
    track(0).fx = {effect("Echo"), effect("Verb")};
    fader(15, 100);
    fader(15, 127);
    EXPECT_FLOAT_EQ(stored(0, {SlotKind::Fx, 0}, "fx.time"), 1.0f);
    EXPECT_FLOAT_EQ(stored(0, {SlotKind::Fx, 1}, "fx.time"), -1.0f);

    // With an effect selected, that effect; the fader's first value there only records.
    main->dispatch(vesk::core::commands::SelectFx{1});
    fader(15, 0);
    EXPECT_FLOAT_EQ(stored(0, {SlotKind::Fx, 1}, "fx.time"), -1.0f);
    fader(15, 127);
    fader(15, 0);
    EXPECT_FLOAT_EQ(stored(0, {SlotKind::Fx, 1}, "fx.time"), 0.0f);

    // Launch Control's second row is the effect page too, each control with its own state.
    knob(1, 7, 0);
    knob(1, 7, 127);
    EXPECT_FLOAT_EQ(stored(0, {SlotKind::Fx, 1}, "fx.locut"), 1.0f);
}

TEST_F(ControllerRoutingTest, KnobsPlayTheLockedTrackWhileThePagesShowTheSelectedOne)
{
    track(2).voice = instrument("Keys");
    track(6).voice = instrument("Pad");
    rack().selectedTrack = 2;
    main->toggleMidiLock();
    pad(6);
    ASSERT_EQ(rack().selectedTrack, 6);
    ASSERT_EQ(main->midiTargetTrack(), 2);

    knob(0, 0, 0);
    knob(0, 0, 127);
    EXPECT_FLOAT_EQ(stored(2, voice, "voice.cutoff"), 1.0f);
    EXPECT_FLOAT_EQ(stored(6, voice, "voice.cutoff"), -1.0f);
}

TEST_F(ControllerRoutingTest, LaunchControlButtonsStepTracksAndSlotsWithoutWrapping)
{
    button(0); // previous on track 1
    EXPECT_EQ(rack().selectedTrack, 0);
    button(1);
    EXPECT_EQ(rack().selectedTrack, 1);
    rack().selectedTrack = 15;
    button(1); // next on track 16
    EXPECT_EQ(rack().selectedTrack, 15);
    button(0, 0); // value 0 still acts
    EXPECT_EQ(rack().selectedTrack, 14);

    auto& t = track(14);
    t.voice = instrument("Lead");
    t.fx = {effect("A"), effect("B")};
    button(3);
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 0}));
    button(3);
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 1}));
    button(3);
    EXPECT_EQ(t.selectedSlot, voice);
    button(2);
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 1}));
}

TEST_F(ControllerRoutingTest, LaunchControlButtonsToggleMuteSoloAndLock)
{
    rack().selectedTrack = 3;
    button(4, 0); // mute, sent with value 0
    EXPECT_TRUE(track(3).muted);
    button(5);
    EXPECT_TRUE(track(3).soloed);
    button(4);
    EXPECT_FALSE(track(3).muted);

    // The lock needs a voice that takes MIDI.
    button(6);
    EXPECT_EQ(main->getMidiLockedTrack(), -1);
    track(3).voice = instrument("Lead");
    button(6);
    EXPECT_EQ(main->getMidiLockedTrack(), 3);
    button(6);
    EXPECT_EQ(main->getMidiLockedTrack(), -1);

    // Panic: the engine's panic ends what sounds, the test note's pending release included;
    // nothing in the rack changes.
    main->playTestNote();
    ASSERT_TRUE(model.engine.testNoteTimer().isTimerRunning());
    button(7);
    EXPECT_FALSE(model.engine.testNoteTimer().isTimerRunning());
    EXPECT_EQ(rack().selectedTrack, 3);
    EXPECT_TRUE(track(3).soloed);
    EXPECT_FALSE(track(3).muted);
}

TEST_F(ControllerRoutingTest, KindsWithoutABuiltInControl)
{
    track(0).voice = instrument("Lead");
    track(0).voice->parameters["voice.cutoff"] = 0.3f;
    track(0).fx = {effect("Echo")};
    track(0).fx[0].parameters["fx.mix"] = 0.3f;
    const auto act = [&](Action action) { main->handleControllerAction(action); };

    // Relative encodings step from the stored value, one 127th per step, and leave the
    // pickup state empty.
    act({3, 0, 1, 0, 1, 0, 127});
    EXPECT_NEAR(stored(0, voice, "voice.cutoff"), 0.3f - 1.0f / 127.0f, 1e-6f);
    act({3, 0, 1, 0, 3, 0, 64});
    act({3, 0, 1, 0, 2, 0, 64});
    EXPECT_NEAR(stored(0, voice, "voice.cutoff"), 0.3f - 1.0f / 127.0f, 1e-6f);
    act({3, 0, 1, 0, 3, 0, 127}); // +63
    EXPECT_NEAR(stored(0, voice, "voice.cutoff"), 0.3f + 62.0f / 127.0f, 1e-6f);
    act({3, 0, 1, 0, 3, 0, 127}); // held within 0-1
    EXPECT_FLOAT_EQ(stored(0, voice, "voice.cutoff"), 1.0f);
    EXPECT_TRUE(main->getTakeover().at({3, 0}).target == std::nullopt);

    // A parameter number beyond the list is dropped.
    act({3, 1, 1, 0, 1, 8, 1});
    act({3, 1, 1, 0, 1, -1, 1});
    EXPECT_EQ(track(0).voice->parameters.size(), 1u);

    // An unknown kind moves the effect page like kind 2.
    act({3, 2, 42, 0, 1, 0, 1});
    EXPECT_NEAR(stored(0, {SlotKind::Fx, 0}, "fx.mix"), 0.3f + 1.0f / 127.0f, 1e-6f);

    // Kind 7: the n-th mode of the rail, actions not counted; beyond the last, nothing.
    act({3, 3, 7, 0, 0, 4, 127}); // perform, sequence, session, browse, edit
    EXPECT_EQ(main->getMode(), MainComponent::editMode);
    act({3, 3, 7, 0, 0, 99, 127});
    EXPECT_EQ(main->getMode(), MainComponent::editMode);
    act({3, 3, 7, 0, 0, 0, 127});
    EXPECT_EQ(main->getMode(), MainComponent::performMode);

    // Kind 0 outside 0-15 selects nothing.
    act({3, 4, 0, 0, 0, 16, 127});
    act({3, 4, 0, 0, 0, -1, 127});
    EXPECT_EQ(rack().selectedTrack, 0);
}

TEST_F(ControllerRoutingTest, EachDeviceAndControlHasItsOwnPickup)
{
    track(0).voice = instrument("Lead");
    track(0).voice->parameters["voice.cutoff"] = 0.5f;
    knob(0, 0, 64);  // Launch Control: records
    encoder(86, 0);  // MiniLab, same parameter: records for itself
    knob(0, 0, 127); // Launch Control tracks: up to 1
    EXPECT_FLOAT_EQ(stored(0, voice, "voice.cutoff"), 1.0f);
    encoder(86, 0); // MiniLab tracks too, from its own last position: same value
    EXPECT_FLOAT_EQ(stored(0, voice, "voice.cutoff"), 1.0f);
    EXPECT_EQ(main->getTakeover().size(), 2u);
    EXPECT_EQ(main->getTakeover().begin()->first.first, 1); // ordered by device first
}

TEST_F(ControllerRoutingTest, TheHookDoesNothingOnceTheComponentIsGone)
{
    auto hook = main->controllerActionHook();
    main.reset();
    hook({1, 0, 0, 0, 0, 5, 127});
    EXPECT_EQ(rack().selectedTrack, 0);
}

} // namespace
