// The built-in voices: allocation and stealing, the shared formulas, silencing, OSC-1 note starts.
#include "sequencer/voices/SequencerVoices.h"
#include "sequencer/SequencerCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vesk;

namespace
{

// A test queues notes with note() and plays them with render(). The voices add to the output and
// the buffers are not cleared between renders, so samples from earlier calls remain. One render
// may cover at most the 1024 samples the buffers hold.
struct Voices : ::testing::Test
{
    std::unique_ptr<SequencerSong> song = std::make_unique<SequencerSong>();
    std::unique_ptr<SequencerVoices> voices = std::make_unique<SequencerVoices>();
    SequencerEvents events;
    float left[1024] = {};
    float right[1024] = {};

    void note(int track, int noteNumber, int offset = 0, int velocity = 100, bool accent = false)
    {
        SequencerNoteOn on;
        on.track = static_cast<std::uint8_t>(track);
        on.note = static_cast<std::uint8_t>(noteNumber);
        on.velocity = static_cast<std::uint8_t>(velocity);
        on.sampleOffset = offset;
        on.accent = accent;
        events.noteOns.push(on);
    }

    void render(int numSamples = 64, double sampleRate = 48000.0)
    {
        float* out[2] = {left, right};
        voices->render(*song, events, out, numSamples, sampleRate);
        // The queue is emptied after each render, or the next one would start the same notes
        // again.
        events.clear();
    }
};

} // namespace

// With 32 voices sounding, notes 33 and 34 take voices 0 and 1, which leaves the steal index at 2.
TEST_F(Voices, The33rdNoteStealsVoiceZeroAndAllNotesOffRestartsStealing)
{
    // The long decay keeps all 32 voices sounding until the extra notes arrive.
    song->tracks[0].params.values[ParamId::Decay] = 5000;
    for (int i = 0; i < 32; ++i)
        note(0, 40 + i);
    render(1);
    EXPECT_EQ(voices->activeVoices(1), 32);
    note(0, 100);
    note(0, 101);
    render(1);
    EXPECT_EQ(voices->osc.slots.stealIndex, 2u);
    // The phase step for one sample, in radians. Note 100 was the first to steal, so it must be
    // the one in voice 0.
    const float stepOf100 = static_cast<float>(2.0 * M_PI * noteToHz(100) / 48000.0);
    EXPECT_FLOAT_EQ(voices->osc.slots.voices[0].increment, stepOf100);

    voices->allNotesOff();
    EXPECT_EQ(voices->activeVoices(1), 0);
    EXPECT_EQ(voices->osc.slots.stealIndex, 0u);
}

// Each call lacks one thing: the channel array, the right channel, a sample rate or a length. They
// bypass the fixture's render, so the note stays queued and each call has something it could
// start.
TEST_F(Voices, WithoutABufferNothingStartsOrMoves)
{
    note(0, 60);
    voices->render(*song, events, nullptr, 64, 48000.0);
    float* half[2] = {left, nullptr};
    voices->render(*song, events, half, 64, 48000.0);
    float* out[2] = {left, right};
    voices->render(*song, events, out, 64, 0.0);
    voices->render(*song, events, out, 0, 48000.0);
    EXPECT_EQ(voices->activeVoices(1), 0);
    EXPECT_EQ(left[0], 0.0f);
}

TEST_F(Voices, ResetTrackSilencesOnlyThatTrackAndKeepsTheStealIndex)
{
    note(3, 60);
    note(4, 60);
    render(1);
    // A value other than 0 shows that resetting one track leaves the index alone, where
    // allNotesOff would set it back to 0.
    voices->osc.slots.stealIndex = 5;
    voices->resetTrack(3);
    EXPECT_EQ(voices->activeVoices(1), 1);
    // The remaining voice stays in slot 1 and does not move down into the freed slot 0.
    EXPECT_EQ(voices->osc.slots.voices[1].track, 4);
    EXPECT_EQ(voices->osc.slots.stealIndex, 5u);
}

// Of the four notes only track 0's reaches pool 1. Track 1 uses engine 2, track 2 names an engine
// that does not exist, and track 20 is out of range.
TEST_F(Voices, NotesGoToThePoolOfTheirTracksSoundEngine)
{
    song->tracks[1].soundEngine = 2;
    song->tracks[2].soundEngine = 9;
    note(0, 60);
    note(1, 60);
    note(2, 60);
    note(20, 60);
    render(8);
    EXPECT_EQ(voices->activeVoices(1), 1);
    EXPECT_EQ(voices->activeVoices(9), 0);
    EXPECT_NE(left[4], 0.0f); // OSC-1 sounds and adds into the buffer
}

TEST_F(Voices, SharedFormulas)
{
    EXPECT_FLOAT_EQ(panGains(-100).left, 1.0f);
    EXPECT_NEAR(panGains(-100).right, 0.0f, 1e-7);
    // In the centre both gains are the square root of one half, so their squares add up to 1 and
    // the power matches that at either side.
    EXPECT_NEAR(panGains(0).left, 0.70710677f, 1e-6);
    EXPECT_NEAR(panGains(0).right, 0.70710677f, 1e-6);
    EXPECT_NEAR(panGains(100).left, 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(decayFactorMs(1000, 48000.0), static_cast<float>(std::exp(-1.0 / 48000.0)));
    EXPECT_NEAR(oscToneCoefficient(0, 48000.0), 0.0156, 0.0005);
    EXPECT_NEAR(oscToneCoefficient(100, 48000.0), 0.767, 0.005);
    EXPECT_FLOAT_EQ(oscVelocityLevel(127, true), 0.42f);
    EXPECT_FLOAT_EQ(oscVelocityLevel(127, false), 0.28f);
    // The level follows the square of the velocity: (64 / 127) squared is about 0.254, times 0.28
    // gives 0.071. An accent multiplies the level by 1.5.
    EXPECT_NEAR(oscVelocityLevel(64, false), 0.071, 0.001);
    // The phase is in radians, so 1.0 lies in the first half of the square wave and 4.0, past pi,
    // in the second.
    EXPECT_FLOAT_EQ(waveSample(3, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(waveSample(3, 4.0f), -1.0f);
    EXPECT_NEAR(waveSample(1, 0.0f), 0.0f, 1e-6);
    EXPECT_NEAR(waveSample(1, static_cast<float>(M_PI / 2)), 1.0f, 1e-6);
}

TEST_F(Voices, AKickStartsAboveItsPitchAndGlidesDown)
{
    song->tracks[0].voicePreset = 1; // a KICK preset
    ASSERT_EQ(findVoicePreset(1)->role, Role::Kick);
    // T is the tone divided by 100, here 0.5, so the note starts at 0.9 + 3.5 = 4.4 times its
    // pitch. The sweep holds the part above 1, which is 3.4, and is already slightly lower after
    // one sample.
    song->tracks[0].params.values[ParamId::Tone] = 50;
    note(0, 36);
    render(1);
    const auto& v = voices->osc.slots.voices[0];
    EXPECT_EQ(v.role, Role::Kick);
    EXPECT_NEAR(v.sweep + 1.0f, 1.8f * 0.5f + 3.5f, 1e-2); // (1.8T + 3.5) times the pitch at the start
    EXPECT_LT(v.sweep, 1.8f * 0.5f + 2.5f);                // already decaying
}

TEST_F(Voices, AVoiceEndsWhenItsLevelHasDiedAway)
{
    song->tracks[0].params.values[ParamId::Decay] = 1; // 1 ms
    note(0, 60);
    // 1 ms is 48 samples at this rate, so 1024 samples are more than 21 times the decay, and the
    // voice must free itself within this single render.
    render(1024);
    EXPECT_EQ(voices->activeVoices(1), 0);
}
