// The bridge's MIDI: what the master processor finds in its sequencer buffer after render.
#include "sequencer/bridge/SeqToRackSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using harvo::studio::SeqToRackSource;
using vesk::SequencerCommand;
using T = vesk::SequencerCommandType;

namespace
{

struct Event
{
    int position;
    juce::MidiMessage message;
};

// Copies the messages out in buffer order, so they can still be read after the buffer is cleared
// or rendered into again.
std::vector<Event> eventsOf(const juce::MidiBuffer& midi)
{
    std::vector<Event> out;
    for (const auto meta : midi)
        out.push_back({meta.samplePosition, meta.getMessage()});
    return out;
}

struct Bridge : ::testing::Test
{
    std::unique_ptr<SeqToRackSource> bridge = std::make_unique<SeqToRackSource>();
    juce::MidiBuffer midi;

    vesk::SequencerTrack& track(int t) { return bridge->engine.song.tracks[static_cast<std::size_t>(t)]; }

    // Silences the other tracks with machine 0 and leaves one step on. With accent at 0 the step's
    // velocity reaches the MIDI message unchanged.
    void onlyTrack(int t, int step, int velocity)
    {
        for (int i = 0; i < 16; ++i)
            track(i).machine = i == t ? vesk::MachineType::Step : vesk::MachineType{0};
        auto& s = track(t).livePage.steps[static_cast<std::size_t>(step)];
        s.on = true;
        s.velocityAuthored = true;
        s.velocity = static_cast<std::uint8_t>(velocity);
        track(t).params.values[vesk::ParamId::Accent] = 0;
        // The edited live page has to be stored back into the track. A test that changes the step
        // afterwards must call this again.
        track(t).storeLivePage();
    }
};

} // namespace

// Channels count from 1, so track 6 plays on channel 7.
TEST_F(Bridge, NotesBecomeMidiOnTheTracksChannelWithoutClearingTheBuffer)
{
    onlyTrack(6, 0, 64);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 5); // already in the buffer
    bridge->push(SequencerCommand(T::Start));
    bridge->render(midi, 512, 44100.0);
    const auto events = eventsOf(midi);
    // The controller that was already there and the note-on. The note-off is due after these 512
    // samples and is not in the buffer yet.
    ASSERT_EQ(events.size(), 2u);
    const Event* on = nullptr;
    for (const auto& e : events)
        if (e.message.isNoteOn())
            on = &e;
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->message.getChannel(), 7);
    EXPECT_EQ(on->position, 0);
    EXPECT_EQ(on->message.getVelocity(), 64);
    EXPECT_EQ(bridge->sampleCounter, 512u);
}

TEST_F(Bridge, NoteOffsAreStatus0x80AndCanWaitManyBlocks)
{
    onlyTrack(0, 0, 127);
    // The first master value is the tempo. At 30 beats per minute a sixteenth lasts half a second,
    // or 22050 samples, so with a gate of 100 the note-off falls about 43 blocks later, within the
    // 60 that the loop allows.
    bridge->engine.song.master[0] = 30;
    track(0).params.values[vesk::ParamId::Gate] = 100;
    bridge->push(SequencerCommand(T::Start));
    bridge->render(midi, 512, 44100.0);
    auto events = eventsOf(midi);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message.getVelocity(), 127);
    ASSERT_EQ(bridge->pendingNoteOffs.size(), 1u);
    const std::uint64_t due = bridge->pendingNoteOffs[0].dueSample;
    EXPECT_GT(due, 10000u);

    bool seen = false;
    for (int b = 1; b < 60 && !seen; ++b)
    {
        midi.clear();
        // Read before rendering, because render moves the counter on by the block length. A note
        // due at sample D belongs at D - start within the block.
        const std::uint64_t start = bridge->sampleCounter;
        bridge->render(midi, 512, 44100.0);
        for (const auto& e : eventsOf(midi))
            if (e.message.isNoteOff())
            {
                seen = true;
                // JUCE's isNoteOff also accepts a note-on with velocity 0, so only the raw status
                // byte proves that a real note-off was sent. Its low four bits are 0 for channel
                // 1.
                EXPECT_EQ(e.message.getRawData()[0], 0x80);
                EXPECT_EQ(static_cast<std::uint64_t>(e.position), due - start);
            }
    }
    EXPECT_TRUE(seen);
}

// Four repeats with a gate of 100 split the sixteenth into parts of about 1378 samples, and each
// repeat ends on the very sample where the next begins.
TEST_F(Bridge, AtOneSamplePositionANoteEndsBeforeTheSamePitchStartsAgain)
{
    onlyTrack(3, 0, 100);
    auto& s = track(3).livePage.steps[0];
    s.repeatsAuthored = true;
    s.repeats = 4;
    s.gateAuthored = true;
    s.gate = 100;
    s.pitchAuthored = true;
    s.pitch = 48;
    track(3).storeLivePage();
    bridge->push(SequencerCommand(T::Start));
    bridge->render(midi, 8192, 44100.0); // one sixteenth of 5513 samples, four repeats
    const auto events = eventsOf(midi);
    // The block is longer than the sixteenth, so all four note-ons and all four note-offs fall
    // inside it.
    ASSERT_EQ(events.size(), 8u);
    int sounding = 0;
    for (const auto& e : events)
    {
        // Counts the notes sounding in buffer order. A note-on placed ahead of the note-off at the
        // same position would raise it to 2, and a note-off without its note would take it to -1.
        sounding += e.message.isNoteOn() ? 1 : -1;
        EXPECT_GE(sounding, 0);
        EXPECT_LE(sounding, 1) << "a note-on arrived before the note it replaces had ended";
    }
    EXPECT_EQ(sounding, 0);
}
