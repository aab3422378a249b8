/*
 * Checks two-operator FM voices in two ways: by rendering a block and comparing it with the same
 * formula worked out in doubles, and by starting notes directly and reading the voice that
 * results. Each test builds a song whose track 0 carries the parameters, then a fresh pool that
 * turns them into voices at note-on. Rendering advances those voices and frees the ones that have
 * died away. The slots keep a steal index that outlives single notes, so the order of notes and
 * resets within a test matters.
 */
#include "VoiceTestSupport.h"

#include "sequencer/voices/FmVoicePool.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk
{
namespace
{

using test::Block;
using test::noteOn;
using test::notes;

constexpr double kPi = 3.14159265358979323846;

// Sets up track 0 only; the other tracks keep their defaults. Values are stored raw, even outside
// their range, so the pool has to do the clamping.
SequencerSong fmSong(std::uint8_t role, int ratio, int index, int decay, int feed, int tone = 50,
                     int spread = 0)
{
    SequencerSong song;
    SequencerTrack& t = song.tracks[0];
    t.soundEngine = 2;
    t.voicePreset = test::presetForRole(role);
    t.params.values[ParamId::Voice0] = ratio;
    t.params.values[ParamId::Voice1] = index;
    t.params.values[ParamId::Decay] = decay;
    t.params.values[ParamId::Voice3] = feed;
    t.params.values[ParamId::Tone] = tone;
    t.params.values[ParamId::Spread] = spread;
    return song;
}

TEST(FmVoices, FirstSamplesFollowTheTwoOperatorFormula)
{
    // A plain track: RATIO 1 (modulator at twice the carrier), INDEX 50 (index 2), FEED 12 (0.5).
    const SequencerSong song = fmSong(0, 1, 50, 350, 12);
    FmVoicePool pool;
    Block block(song, 64, 48000.0, 0.8f);
    pool.render(block.context, notes({noteOn(0, 69, 100, 3)}));

    // Phases advance in radians per sample. Note 69 is 440 Hz, so the carrier moves about 0.0576
    // and the modulator, at twice that, about 0.1152.
    const double carrier = 2 * kPi * 440.0 / 48000.0;
    const double modulator = 2 * carrier;
    // Velocity 100 gives 0.62 * 0.24 = 0.149, well under the 0.65 cap.
    double level = std::min(0.65, std::pow(100.0 / 127.0, 2) * 0.24);
    const double decay = std::exp(-1.0 / (0.35 * 48000.0));
    double cp = 0, mp = 0, last = 0;
    for (int n = 0; n < 64; ++n)
    {
        double expected = 0.0;
        if (n >= 3)
        {
            // Feedback uses the modulator's previous output, so `last` must be read before it is
            // replaced. Phases and level advance only after the sample is formed, which keeps the
            // first sample at phase 0.
            const double m = std::sin(last * 0.5 + mp);
            last = m;
            // 0.8 is the gain given to the block and 0.70710677 the gain of one side at centre, so
            // left and right must match exactly.
            expected = std::sin(2.0 * m + cp) * level * 0.8 * 0.70710677;
            cp += carrier;
            mp += modulator;
            level *= decay;
        }
        SCOPED_TRACE(n);
        EXPECT_NEAR(block.left[static_cast<std::size_t>(n)], expected, 2e-5);
        EXPECT_EQ(block.left[static_cast<std::size_t>(n)], block.right[static_cast<std::size_t>(n)]);
    }
    // The first sample of a note is silent (both operators start at phase 0); the next one is pinned.
    EXPECT_EQ(block.left[3], 0.0f);
    // By hand: m = sin(0.1152) = 0.1149, then sin(2 * 0.1149 + 0.0576) = 0.2835, times level
    // 0.1488 and gain 0.5657 gives 0.02386.
    EXPECT_NEAR(block.left[4], 0.0238642, 1e-6);
}

// The index multiplies the modulator's whole output, so at 0 even full feedback cannot reach the
// carrier. Note 60 lies nine semitones below 440 Hz.
TEST(FmVoices, ZeroIndexIsAPureSineWhateverTheFeedback)
{
    const SequencerSong song = fmSong(0, 3, 0, 1000, 24);
    FmVoicePool pool;
    Block block(song, 200);
    pool.render(block.context, notes({noteOn(0, 60, 127)}));
    const double inc = 2 * kPi * 440.0 * std::pow(2.0, -9.0 / 12.0) / 48000.0;
    const double level = std::pow(1.0, 2) * 0.24;
    const double decay = std::exp(-1.0 / 48000.0);
    for (int n = 0; n < 200; ++n)
        EXPECT_NEAR(block.left[static_cast<std::size_t>(n)],
                    std::sin(n * inc) * level * std::pow(decay, n) * 0.70710677, 2e-5);
}

TEST(FmVoices, RatioIndexAndFeedbackByRole)
{
    // Runs one step past each end: -1 acts as 0 (ratio 1) and 4 acts as 3 (ratio 4).
    for (int ratio = -1; ratio <= 4; ++ratio)
    {
        FmVoicePool pool;
        pool.noteOn(fmSong(0, ratio, 100, 350, 30), noteOn(0, 69, 100), 48000.0);
        const auto& v = pool.slots.voices[0];
        EXPECT_FLOAT_EQ(v.modulatorIncrement / v.carrierIncrement,
                        static_cast<float>(std::clamp(ratio, 0, 3) + 1));
        EXPECT_FLOAT_EQ(v.index, 4.0f);
        EXPECT_FLOAT_EQ(v.feedback, 1.0f); // FEED clamped to 24
    }

    // CHORD: always ratio 7; its index and feedback are shaped and a decaying index burst added.
    FmVoicePool chord;
    chord.noteOn(fmSong(Role::Chord, 0, 44, 350, 0, 90, 50), noteOn(0, 69, 100), 48000.0);
    const auto& c = chord.slots.voices[0];
    EXPECT_EQ(c.role, Role::Chord);
    EXPECT_FLOAT_EQ(c.modulatorIncrement / c.carrierIncrement, 7.0f);
    // INDEX 44 gives 0.64 * (2 + 1.8) = 2.432, above the 1.25 floor. The 0.5 in the envelope lines
    // below is SPREAD 50 as a fraction.
    EXPECT_FLOAT_EQ(c.index, static_cast<float>(std::max(0.64 * (44 / 22.0 + 1.8), 1.25)));
    EXPECT_FLOAT_EQ(c.feedback, static_cast<float>(
                                    std::clamp(0.62 * std::clamp(90 / 220.0 + 0.04, 0.04, 0.46), 0.03, 0.3)));
    EXPECT_FLOAT_EQ(c.indexEnvelope, static_cast<float>(90 / 180.0 + 0.78 + 0.26 * 0.5));
    EXPECT_FLOAT_EQ(c.indexEnvelopeDecay, decayFactorSeconds(0.026 * 0.5 + 0.018, 48000.0));
    EXPECT_FLOAT_EQ(c.drive, static_cast<float>(90 / 420.0 + 1.03));

    // PERC: an octave down, with a sub oscillator another octave below.
    FmVoicePool perc;
    perc.noteOn(fmSong(Role::Perc, 2, 36, 350, 0, 80, 100), noteOn(0, 69, 100), 48000.0);
    const auto& p = perc.slots.voices[0];
    EXPECT_NEAR(p.carrierIncrement, 2 * kPi * 220.0 / 48000.0, 1e-7);
    EXPECT_FLOAT_EQ(p.subIncrement, p.carrierIncrement * 0.5f);
    // Unlike CHORD, PERC keeps the RATIO parameter: 2 gives a ratio of 3.
    EXPECT_FLOAT_EQ(p.modulatorIncrement / p.carrierIncrement, 3.0f);
    EXPECT_FLOAT_EQ(p.index, static_cast<float>(std::max(0.46 * (36 / 18.0 + 1.0), 0.7)));
    EXPECT_FLOAT_EQ(p.feedback, static_cast<float>(std::clamp(0.7 * (80 / 160.0 + 0.12), 0.08, 0.48)));
    EXPECT_FLOAT_EQ(p.subMix, 0.44f);
    EXPECT_FLOAT_EQ(p.indexEnvelope, static_cast<float>(80 / 125.0 + 0.9 + 0.42));
    EXPECT_FLOAT_EQ(p.drive, static_cast<float>(80 / 300.0 + 1.08));
    EXPECT_FLOAT_EQ(p.level, fmVelocityLevel(100, false));
    EXPECT_FLOAT_EQ(fmVelocityLevel(127, true), 0.36f);
    EXPECT_NEAR(fmSoftClip(1.0f, 2.0f), 2.0 / 2.1, 1e-6);
}

// Note-ons without rendering, so no voice can die by itself and the counts depend on allocation
// alone.
TEST(FmVoices, ThirtyTwoVoicesThenRoundRobinStealing)
{
    const SequencerSong song = fmSong(0, 1, 30, 5000, 0);
    FmVoicePool pool;
    for (int i = 0; i < 32; ++i)
        pool.noteOn(song, noteOn(0, 60, 100), 48000.0);
    EXPECT_EQ(pool.activeVoices(), 32);
    pool.noteOn(song, noteOn(1, 60, 100), 48000.0);
    pool.noteOn(song, noteOn(2, 60, 100), 48000.0);
    EXPECT_EQ(pool.slots.voices[0].track, 1);
    EXPECT_EQ(pool.slots.voices[1].track, 2);
    EXPECT_EQ(pool.activeVoices(), 32);

    // Freeing a voice leaves the steal index at 2.
    pool.resetTrack(1);
    EXPECT_EQ(pool.activeVoices(), 31);
    EXPECT_EQ(pool.slots.stealIndex, 2u);

    // Also sends the steal index back to 0. Without that, the 33rd note below would steal voice 2
    // and leave the index at 3.
    pool.allNotesOff();
    EXPECT_EQ(pool.activeVoices(), 0);
    for (int i = 0; i < 33; ++i)
        pool.noteOn(song, noteOn(static_cast<std::uint8_t>(i % 16), 60, 100), 48000.0);
    EXPECT_EQ(pool.slots.voices[0].track, 0); // the 33rd note (track 0) stole voice 0 again
    EXPECT_EQ(pool.slots.stealIndex, 1u);

    // Notes for tracks outside 0..15 start nothing.
    FmVoicePool other;
    other.noteOn(song, noteOn(16, 60, 100), 48000.0);
    EXPECT_EQ(other.activeVoices(), 0);
}

TEST(FmVoices, VoiceEndsOnceItsLevelDiesAway)
{
    // The accented note at velocity 127 starts at level 0.36. At sample 300 it is still near
    // 0.0007, and by 500 the voice has been freed inside the same block.
    const SequencerSong song = fmSong(0, 0, 10, 1, 0);
    FmVoicePool pool;
    Block block(song, 2000);
    pool.render(block.context, notes({noteOn(0, 60, 127, 0, true)}));
    EXPECT_EQ(pool.activeVoices(), 0);
    // 1 ms time constant from level 0.36: below 0.0001 after about 8.2 time constants (~393 samples).
    EXPECT_NE(block.left[300], 0.0f);
    EXPECT_EQ(block.left[500], 0.0f);
}

} // namespace
} // namespace vesk
