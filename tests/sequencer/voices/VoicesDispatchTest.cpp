// The FM-2OP, NOISE and SAMPLE pools inside the voices container: dispatch by sound engine, the
// pool sizes and the resets.

#include "VoiceTestSupport.h"

#include "sequencer/voices/SequencerVoices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vesk
{
namespace
{

using test::noteOn;

// A constant, non-zero sample never crosses zero, so a playing voice is easy to tell from silence.
std::shared_ptr<SampleData> constantSample(std::uint32_t frames, float value)
{
    auto s = std::make_shared<SampleData>();
    s->sampleRate = 48000;
    s->frames = frames;
    s->channels = 1;
    s->left.assign(frames, value);
    s->right.assign(frames, value);
    return s;
}

// Tracks 0, 1 and 2 play engines 2, 3 and 4, one track for each pool under test. Notes go into
// events, and render() passes them on to the container.
struct VoicesFixture : ::testing::Test
{
    SequencerSong song;
    SequencerEvents events;
    std::unique_ptr<SequencerVoices> voices = std::make_unique<SequencerVoices>();
    std::vector<float> left = std::vector<float>(256, 0.0f);
    std::vector<float> right = std::vector<float>(256, 0.0f);

    void SetUp() override
    {
        song.tracks[0].soundEngine = 2;
        song.tracks[1].soundEngine = 3;
        song.tracks[2].soundEngine = 4;
        // 2000 ms far outlasts a 256-sample block of about 5 ms, so no voice dies away before it
        // is counted.
        for (int t = 0; t < 3; ++t)
            song.tracks[static_cast<std::size_t>(t)].params.values[ParamId::Decay] = 2000;
        ASSERT_EQ(voices->sample.storeShared(3, constantSample(48000, 0.5f)), SampleResult::Stored);
        song.trackSampleSlot[2] = 3;
    }

    // The events are cleared afterwards, or the next call would start the same notes again. The
    // buffers are not cleared.
    void render(int samples = 256)
    {
        float* channels[2] = {left.data(), right.data()};
        voices->render(song, events, channels, samples, 48000.0);
        events.clear();
    }
};

TEST_F(VoicesFixture, NoteOnsReachThePoolOfTheirTracksEngine)
{
    events.noteOns.push(noteOn(0, 60, 100, 0));
    events.noteOns.push(noteOn(1, 60, 100, 10));
    events.noteOns.push(noteOn(2, 60, 100, 20));
    render();
    EXPECT_EQ(voices->activeVoices(1), 0);
    EXPECT_EQ(voices->activeVoices(2), 1);
    EXPECT_EQ(voices->activeVoices(3), 1);
    EXPECT_EQ(voices->activeVoices(4), 1);
    EXPECT_EQ(left[0], 0.0f); // the FM note's first sample starts at phase 0
    // At sample 5 only the FM note can be heard, since the noise note starts at 10 and the sample
    // note at 20.
    EXPECT_NE(left[5], 0.0f);
    EXPECT_NE(right[255], 0.0f);
}

// Neither a null channel array nor a null right channel may start a voice. The events stay in the
// list between the two calls, so the second call is offered the same notes.
TEST_F(VoicesFixture, NothingStartsWithoutABuffer)
{
    events.noteOns.push(noteOn(0, 60, 100, 0));
    events.noteOns.push(noteOn(1, 60, 100, 0));
    events.noteOns.push(noteOn(2, 60, 100, 0));
    voices->render(song, events, nullptr, 256, 48000.0);
    float* channels[2] = {left.data(), nullptr};
    voices->render(song, events, channels, 256, 48000.0);
    for (int engine = 2; engine <= 4; ++engine)
        EXPECT_EQ(voices->activeVoices(engine), 0);
    // The notes are not even counted, so a later noise note is still numbered from the start.
    EXPECT_EQ(voices->noise.noteCounter, 0u);
}

TEST_F(VoicesFixture, PoolSizesAreThirtyTwoTwelveAndThirtyTwo)
{
    // The offsets rise with i, so all 40 notes of a track fall inside the one block.
    for (int i = 0; i < 40; ++i)
        for (std::uint8_t t = 0; t < 3; ++t)
            events.noteOns.push(noteOn(t, static_cast<std::uint8_t>(40 + i), 100, i));
    render();
    EXPECT_EQ(voices->activeVoices(2), 32);
    EXPECT_EQ(voices->activeVoices(3), 12);
    EXPECT_EQ(voices->activeVoices(4), 32);
    EXPECT_EQ(voices->noise.noteCounter, 40u);
    // 40 notes into 32 voices: 8 steals; into 12 voices: 28 steals.
    EXPECT_EQ(voices->fm.slots.stealIndex, 8u);
    // The steal index wraps at the pool size: 28 steals go round the 12 voices twice and stop at
    // 4.
    EXPECT_EQ(voices->noise.slots.stealIndex, 28u % 12u);
    for (float v : left)
    {
        EXPECT_LE(v, 3.0f); // each engine's sum is clamped to -1..1 before it is added
        EXPECT_GE(v, -3.0f);
    }

    voices->resetTrack(1);
    EXPECT_EQ(voices->activeVoices(3), 0);
    EXPECT_EQ(voices->activeVoices(2), 32);
    // A track reset stops voices but leaves the pool's counter alone; only allNotesOff below sets
    // it back to 0.
    EXPECT_EQ(voices->noise.noteCounter, 40u);

    voices->allNotesOff();
    for (int engine = 1; engine <= 4; ++engine)
        EXPECT_EQ(voices->activeVoices(engine), 0);
    EXPECT_EQ(voices->noise.noteCounter, 0u);
    EXPECT_EQ(voices->fm.slots.stealIndex, 0u);
    EXPECT_TRUE(voices->sample.bank.hasSample(3));
}

} // namespace
} // namespace vesk
