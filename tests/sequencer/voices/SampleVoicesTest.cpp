/*
 * Drives the sample pool directly and compares its output and voice state with values worked out
 * by hand. A sample goes into the pool's bank first, then a note on a track looks up the track's
 * slot and claims a voice, whose window, step and level come from the track's parameters.
 * Rendering reads the bank's data through that voice, so replacing or clearing samples has to
 * silence the voices that play them. Several tests call noteOn without rendering, which shows a
 * voice's starting state before any frame is played.
 */
#include "VoiceTestSupport.h"
#include "WavTestFiles.h"

#include "sequencer/voices/SampleVoicePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vesk
{
namespace
{

using test::Block;
using test::noteOn;
using test::notes;

// Each channel is constant, so the output depends on level and filter alone and not on the read
// position. Different values left and right show up swapped channels.
std::shared_ptr<SampleData> stereoSample(std::uint32_t frames, std::int32_t rate, float left, float right)
{
    auto s = std::make_shared<SampleData>();
    s->sampleRate = rate;
    s->frames = frames;
    s->channels = 2;
    s->left.assign(frames, left);
    s->right.assign(frames, right);
    return s;
}

// Sets up track 0 to play slot 1 on the sample engine. Start and length are percentages, decay is
// in milliseconds and pitch is in semitones.
SequencerSong sampleSong(int start, int length, int decay, int pitch, int tone = 100)
{
    SequencerSong song;
    SequencerTrack& t = song.tracks[0];
    t.soundEngine = 4;
    t.params.values[ParamId::Voice0] = start;
    t.params.values[ParamId::Voice1] = length;
    t.params.values[ParamId::Decay] = decay;
    t.params.values[ParamId::Voice3] = pitch;
    t.params.values[ParamId::Tone] = tone;
    song.trackSampleSlot[0] = 1;
    return song;
}

TEST(SampleVoices, PlaysTheTracksSampleWithLevelAndToneFilter)
{
    SampleVoicePool pool;
    ASSERT_EQ(pool.storeShared(1, stereoSample(1000, 48000, 0.5f, -0.25f)), SampleResult::Stored);
    const SequencerSong song = sampleSong(0, 100, 250, 0, 40);
    Block block(song, 32, 48000.0, 0.8f);
    pool.render(block.context, notes({noteOn(0, 60, 127, 2, true)}));

    // The cutoff grows with the square of TONE: 0.4 * 0.4 = 0.16, so 0.16 * 12000 + 120 = 2040 Hz,
    // which gives a coefficient of about 0.234 at 48 kHz.
    const double coefficient = 1 - std::exp(-2 * 3.14159265358979 * (0.16 * 12000 + 120) / 48000.0);
    EXPECT_NEAR(sampleToneCoefficient(40, 48000.0), coefficient, 1e-6);
    double level = 0.72; // velocity 127 with accent
    // DECAY is the time in which the level falls to 1/e: 250 ms is 12000 samples.
    const double decay = std::exp(-1.0 / (0.25 * 48000.0));
    double fl = 0, fr = 0;
    for (int i = 0; i < 32; ++i)
    {
        double el = 0, er = 0;
        if (i >= 2)
        {
            fl += (0.5 * level - fl) * coefficient;
            fr += (-0.25 * level - fr) * coefficient;
            el = fl * 0.8;
            er = fr * 0.8;
            // The level falls after it is used, so the note's first frame sounds at the full 0.72.
            level *= decay;
        }
        SCOPED_TRACE(i);
        EXPECT_NEAR(block.left[static_cast<std::size_t>(i)], el, 1e-6);
        EXPECT_NEAR(block.right[static_cast<std::size_t>(i)], er, 1e-6);
    }
    // Without accent the top level is 0.48; the accent multiplies it by 1.5 to reach 0.72.
    // Velocity acts squared, so 64 gives about 0.122.
    EXPECT_FLOAT_EQ(sampleVelocityLevel(127, false), 0.48f);
    EXPECT_FLOAT_EQ(sampleVelocityLevel(64, false), static_cast<float>(std::pow(64 / 127.0, 2) * 0.48));
}

TEST(SampleVoices, PitchStartAndLengthSetTheWindow)
{
    SampleVoicePool pool;
    ASSERT_EQ(pool.storeShared(1, stereoSample(1000, 44100, 0.1f, 0.1f)), SampleResult::Stored);

    pool.noteOn(sampleSong(0, 100, 250, 12), noteOn(0, 60, 100), 48000.0);
    const auto& octave = pool.slots.voices[0];
    // An octave up doubles the step and the rate conversion scales it: 2 * 44100 / 48000 = 1.8375.
    EXPECT_FLOAT_EQ(octave.step, 1.8375f);
    EXPECT_FLOAT_EQ(octave.position, 0.0f);
    EXPECT_FLOAT_EQ(octave.end, 1000.0f);

    pool.noteOn(sampleSong(100, 100, 250, -30), noteOn(0, 60, 100), 44100.0);
    const auto& last = pool.slots.voices[1];
    EXPECT_FLOAT_EQ(last.position, 999.0f); // START 100: the last frame, played once
    EXPECT_FLOAT_EQ(last.end, 1000.0f);
    EXPECT_FLOAT_EQ(last.step, 0.25f); // PITCH clamped to -24

    // LENGTH is a share of what remains after START: 1 % of the remaining 500 frames is 5, so the
    // window ends at 505 and not at 510.
    pool.noteOn(sampleSong(50, 0, 250, 0), noteOn(0, 60, 100), 44100.0);
    const auto& shortest = pool.slots.voices[2];
    EXPECT_FLOAT_EQ(shortest.position, 500.0f);
    EXPECT_FLOAT_EQ(shortest.end, 505.0f); // LENGTH 0 acts as 1 %

    // The START 100 voice ends after its single frame.
    SequencerSong song = sampleSong(100, 100, 5000, 0);
    // The long DECAY leaves the window's end as the reason for the voice to stop: with a step of
    // 1, position 999 moves to 1000 after one frame.
    SampleVoicePool one;
    ASSERT_EQ(one.storeShared(1, stereoSample(1000, 48000, 0.5f, 0.5f)), SampleResult::Stored);
    Block block(song, 4);
    one.render(block.context, notes({noteOn(0, 60, 100)}));
    EXPECT_NE(block.left[0], 0.0f);
    EXPECT_EQ(block.left[1], 0.0f);
    EXPECT_EQ(one.activeVoices(), 0);
}

TEST(SampleVoices, InterpolatesBetweenFrames)
{
    SampleData s;
    s.frames = 3;
    s.left = {0.0f, 1.0f, -1.0f};
    EXPECT_FLOAT_EQ(s.interpolate(s.left, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(s.interpolate(s.left, 1.5f), 0.0f);
    EXPECT_FLOAT_EQ(s.interpolate(s.left, 2.5f), -1.0f); // past the last pair: the last frame
    EXPECT_FLOAT_EQ(s.interpolate(s.left, 9.0f), -1.0f);
    EXPECT_FLOAT_EQ(s.interpolate(s.left, -3.0f), 0.0f);
}

TEST(SampleVoices, NoSampleNoVoiceAndThirtyTwoVoicesSteal)
{
    SampleVoicePool pool;
    SequencerSong song = sampleSong(0, 100, 5000, 0);
    pool.noteOn(song, noteOn(0, 60, 100), 48000.0);
    EXPECT_EQ(pool.activeVoices(), 0); // slot 1 is empty

    ASSERT_EQ(pool.store(1, std::move(*stereoSample(100, 48000, 0.2f, 0.2f))), SampleResult::Stored);
    song.trackSampleSlot[0] = 0;
    pool.noteOn(song, noteOn(0, 60, 100), 48000.0);
    EXPECT_EQ(pool.activeVoices(), 0); // the track plays no slot

    song.trackSampleSlot[0] = 1;
    song.trackSampleSlot[3] = 1;
    // Track 0 fills all 32 voices, so the note on track 3 has to steal, and it takes voice 0, the
    // first one started.
    for (int i = 0; i < 32; ++i)
        pool.noteOn(song, noteOn(0, 60, 100), 48000.0);
    pool.noteOn(song, noteOn(3, 60, 100), 48000.0);
    EXPECT_EQ(pool.activeVoices(), 32);
    EXPECT_EQ(pool.slots.voices[0].track, 3);
    pool.resetTrack(3);
    EXPECT_EQ(pool.activeVoices(), 31);
    pool.allNotesOff();
    EXPECT_EQ(pool.activeVoices(), 0);
    EXPECT_TRUE(pool.bank.hasSample(1)); // the bank keeps its samples
}

TEST(SampleVoices, ReplacingASampleSilencesOnlyTheVoicesPlayingIt)
{
    // Both samples last a full second, so neither voice can reach its end during the test.
    SampleVoicePool pool;
    ASSERT_EQ(pool.storeShared(1, stereoSample(48000, 48000, 0.5f, 0.5f)), SampleResult::Stored);
    ASSERT_EQ(pool.storeShared(2, stereoSample(48000, 48000, 0.5f, 0.5f)), SampleResult::Stored);
    SequencerSong song = sampleSong(0, 100, 5000, 0);
    song.trackSampleSlot[1] = 2;
    pool.noteOn(song, noteOn(0, 60, 100), 48000.0);
    pool.noteOn(song, noteOn(1, 60, 100), 48000.0);
    ASSERT_EQ(pool.activeVoices(), 2);

    // A failed store changes nothing.
    EXPECT_EQ(pool.storeShared(1, nullptr), SampleResult::Malformed);
    EXPECT_EQ(pool.activeVoices(), 2);

    // Slot 1's shared sample is freed by the store; its voice must not keep reading it.
    ASSERT_EQ(pool.storeShared(1, stereoSample(10, 48000, 0.1f, 0.1f)), SampleResult::Stored);
    EXPECT_EQ(pool.activeVoices(), 1);
    // The surviving voice keeps its index; silencing voice 0 does not move the others down.
    EXPECT_EQ(pool.slots.voices[1].track, 1);
    Block block(song, 64);
    pool.render(block.context, notes({}));
    EXPECT_NE(block.left[63], 0.0f);

    // Unlike allNotesOff, this empties the bank as well as stopping the voices.
    pool.clearBank();
    EXPECT_EQ(pool.activeVoices(), 0);
    EXPECT_EQ(pool.bank.totalFrames(), 0);
}

} // namespace
} // namespace vesk
