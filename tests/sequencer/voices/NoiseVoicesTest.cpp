/*
 * Checks noise voices from the random generator up to whole rendered blocks. A note's seed mixes
 * its own fields with the pool's note counter, and that seed drives white noise which feeds a
 * filtered body and a short unfiltered snap, each with its own decay. Expected samples are
 * recomputed in doubles from the same steps, while other tests read a voice's fields right after
 * note-on. The counter and the steal index persist between notes and blocks and return to zero on
 * all-notes-off, so replays depend on which reset came before.
 */
#include "VoiceTestSupport.h"

#include "sequencer/voices/NoiseVoicePool.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk
{
namespace
{

using test::Block;
using test::noteOn;
using test::notes;

// Fills track 0 only and stores values unclamped, so out-of-range colours and drives reach the
// pool as given.
SequencerSong noiseSong(std::uint8_t role, int color, int snap, int decay, int drive, int tone = 60,
                        int vel = 100)
{
    SequencerSong song;
    SequencerTrack& t = song.tracks[0];
    t.soundEngine = 3;
    t.voicePreset = test::presetForRole(role);
    t.params.values[ParamId::Voice0] = color;
    t.params.values[ParamId::Voice1] = snap;
    t.params.values[ParamId::Decay] = decay;
    t.params.values[ParamId::Voice3] = drive;
    t.params.values[ParamId::Tone] = tone;
    t.params.values[ParamId::Vel] = vel;
    return song;
}

TEST(NoiseVoices, GeneratorAndSeedArePinned)
{
    EXPECT_EQ(noiseStep(1u), 0x42021u);
    // A xorshift generator would stay at 0 for good, so a zero state is swapped for a fixed
    // non-zero one.
    EXPECT_EQ(noiseStep(0u), 0x6D2B79F5u);
    std::uint32_t state = 1;
    // The low 24 bits map to -1..1: 0 gives -1 and 0xFFFFFF gives exactly 1. The state is advanced
    // first and the new value is the one read.
    EXPECT_FLOAT_EQ(noiseSample(state), static_cast<float>(0x42021 / 8388607.5 - 1.0));
    EXPECT_EQ(state, 0x42021u);

    const SequencerNoteOn n = noteOn(2, 64, 90, 0, false, 5);
    // Track 2 and the note's last argument, 5, are hashed as 3 and 6, while the counter 7 goes in
    // unchanged. One generator step then scrambles the mix.
    const std::uint32_t raw = (3u * 0x85EBCA6Bu) ^ (6u * 0xC2B2AE35u) ^ (90u * 0x165667B1u + 0xB4768E6Fu) ^
                              (64u * 0x27D4EB2Fu + 0xA5239E1Fu) ^ (7u * 0x1B873593u) ^ 0x9E3779B9u;
    EXPECT_EQ(noiseSeed(n, 7), noiseStep(raw));
    EXPECT_NE(noiseSeed(n, 7), noiseSeed(n, 8));

    // Full-scale ends of the generator's output.
    std::uint32_t top = 0;
    for (std::uint32_t s = 1; s < 2000; ++s)
    {
        std::uint32_t x = s;
        const float v = noiseSample(x);
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
        top = std::max(top, x & 0xFFFFFFu);
    }
    EXPECT_GT(top, 0u);
}

TEST(NoiseVoices, FirstSamplesOfAWhiteBurstFollowTheFormula)
{
    // Plain track: white, SNAP 80, DECAY 90 ms, DRIVE 6 (0.25), TONE 60, VEL 100.
    const SequencerSong song = noiseSong(0, 0, 80, 90, 6);
    NoiseVoicePool pool;
    Block block(song, 48, 48000.0, 0.8f);
    const SequencerNoteOn n = noteOn(0, 38, 110, 0, true, 4);
    pool.render(block.context, notes({n}));

    const double sr = 48000.0;
    auto coef = [&](int t)
    {
        // TONE 60 gives 0.36 * 17000 + 500 = 6620 Hz, a one-pole coefficient of about 0.58.
        const double x = std::clamp(t, 0, 100) / 100.0;
        return std::clamp(1.0 - std::exp(-2 * 3.14159265358979 * (x * x * 17000 + 500) / sr), 0.003, 1.0);
    };
    const double m = 0.8;
    // The 1.25 is the accent. Here the level comes to 0.750 * 0.479 * 1.25 = 0.449, below the 0.75
    // cap, and the snap starts at 0.8 of it.
    double level = std::min(0.75, std::pow(110.0 / 127.0, 2) * (100.0 / 127.0 * 0.38 + 0.18) * 1.25);
    double snap = level * m;
    const double levelDecay = std::exp(-1.0 / (0.09 * sr));
    // A higher SNAP is louder but shorter: 80 gives 0.2 * 12 ms + 1 ms = 3.4 ms.
    const double snapDecay = std::exp(-1.0 / (((1 - m) * 0.012 + 0.001) * sr));
    const double c1 = coef(60);
    // The first note is seeded with counter 0, and the counter moves to 1 afterwards.
    std::uint32_t state = noiseSeed(n, 0);
    double f1 = 0;
    for (int i = 0; i < 48; ++i)
    {
        state = noiseStep(state);
        const double c = (state & 0xFFFFFF) / 8388607.5 - 1.0;
        f1 += (c - f1) * c1;
        // The body uses the filtered noise, the snap the raw noise of the same sample. DRIVE 0.25
        // makes the gain 2.25 before the soft clip.
        const double y = (5 * 0.25 + 1) * (f1 * level + snap * c * 2.5);
        const double u = y / (std::fabs(y) + 1);
        const double expected = std::clamp(u * 0.75 * 0.8 * 0.70710677, -1.0, 1.0);
        SCOPED_TRACE(i);
        EXPECT_NEAR(block.left[static_cast<std::size_t>(i)], expected, 2e-5);
        EXPECT_EQ(block.left[static_cast<std::size_t>(i)], block.right[static_cast<std::size_t>(i)]);
        level *= levelDecay;
        snap *= snapDecay;
    }
    EXPECT_EQ(pool.noteCounter, 1u);
}

TEST(NoiseVoices, IdenticalNotesSoundDifferentBecauseOfTheCounter)
{
    const SequencerSong song = noiseSong(0, 1, 50, 200, 0);
    NoiseVoicePool a;
    Block first(song, 64);
    a.render(first.context, notes({noteOn(0, 60, 100)}));
    a.allNotesOff(); // counter back to 0: the same note replays identically
    Block replay(song, 64);
    a.render(replay.context, notes({noteOn(0, 60, 100)}));
    EXPECT_EQ(first.left, replay.left);

    Block second(song, 64);
    // The replayed note is still sounding, so without this it would mix into the next block and
    // the two could differ for that reason alone.
    a.resetTrack(0); // silences the voice but keeps the counter
    EXPECT_EQ(a.noteCounter, 1u);
    a.render(second.context, notes({noteOn(0, 60, 100)}));
    EXPECT_NE(first.left, second.left);
}

TEST(NoiseVoices, ColourDriveAndRoleShapeTheVoice)
{
    struct Case
    {
        int color;
        std::uint8_t expected;
    };
    // Colours below 0 act as 0 and those above 2 as 2; DRIVE 30 is limited to full drive.
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 2}})
    {
        NoiseVoicePool pool;
        pool.noteOn(noiseSong(0, c.color, 50, 100, 30), noteOn(0, 60, 100), 48000.0);
        EXPECT_EQ(pool.slots.voices[0].color, c.expected);
        EXPECT_FLOAT_EQ(pool.slots.voices[0].drive, 1.0f);
    }

    NoiseVoicePool plain;
    plain.noteOn(noiseSong(0, 0, 50, 5000, 0, 30), noteOn(0, 60, 100), 48000.0);
    const auto& p = plain.slots.voices[0];
    EXPECT_FLOAT_EQ(p.levelDecay, decayFactorMs(5000, 48000.0));
    EXPECT_FLOAT_EQ(p.coefficient1, noiseToneCoefficient(30, 48000.0));
    EXPECT_FLOAT_EQ(p.coefficient2, noiseToneCoefficient(15, 48000.0));
    EXPECT_FLOAT_EQ(p.coefficient3, noiseToneCoefficient(12, 48000.0));
    EXPECT_FLOAT_EQ(p.outputLevel, 0.75f);

    // A TEXTURE track decays with at most a 58 ms time constant, however long DECAY is.
    NoiseVoicePool texture;
    texture.noteOn(noiseSong(Role::Texture, 0, 50, 5000, 0, 31), noteOn(0, 60, 100), 48000.0);
    const auto& t = texture.slots.voices[0];
    EXPECT_EQ(t.role, Role::Texture);
    EXPECT_FLOAT_EQ(t.levelDecay, decayFactorMs(58, 48000.0));
    EXPECT_FLOAT_EQ(t.snap, t.level * 0.54f);
    // TONE 30 and 31 both lead to 15 here, as halving with the fraction dropped gives.
    EXPECT_FLOAT_EQ(t.coefficient2, noiseToneCoefficient(15, 48000.0));
    EXPECT_FLOAT_EQ(t.coefficient3, noiseToneCoefficient(23, 48000.0));
    EXPECT_FLOAT_EQ(t.snapMix, 3.4f);
    EXPECT_FLOAT_EQ(t.outputLevel, 0.68f);

    EXPECT_NEAR(noiseToneCoefficient(0, 48000.0), 1 - std::exp(-2 * 3.14159265358979 * 500 / 48000.0), 1e-6);
    // At a 1000 Hz rate the exponential is practically 0, so the coefficient reaches its upper
    // limit of 1.
    EXPECT_FLOAT_EQ(noiseToneCoefficient(100, 1000.0), 1.0f);
    // Full velocity, accent and VEL 127 give (0.38 + 0.18) * 1.25 = 0.7, just under the cap.
    EXPECT_FLOAT_EQ(noiseVelocityLevel(127, true, 127), 0.7f);
    EXPECT_FLOAT_EQ(noiseSoftClip(1.0f, 0.0f), 0.5f);
}

TEST(NoiseVoices, TwelveVoicesAndTheThirteenthStealsVoiceZero)
{
    const SequencerSong song = noiseSong(0, 0, 50, 5000, 0);
    NoiseVoicePool pool;
    for (int i = 0; i < 12; ++i)
        pool.noteOn(song, noteOn(0, 60, 100), 48000.0);
    EXPECT_EQ(pool.activeVoices(), 12);
    pool.noteOn(song, noteOn(5, 60, 100), 48000.0);
    EXPECT_EQ(pool.slots.voices[0].track, 5);
    EXPECT_EQ(pool.slots.stealIndex, 1u);
    // Stealing a voice counts as a new note too, so the thief gets a fresh seed.
    EXPECT_EQ(pool.noteCounter, 13u);
    pool.allNotesOff();
    EXPECT_EQ(pool.activeVoices(), 0);
    EXPECT_EQ(pool.slots.stealIndex, 0u);
    EXPECT_EQ(pool.noteCounter, 0u);
}

TEST(NoiseVoices, VoiceSoundsUntilBothSnapAndBodyHaveDied)
{
    // SNAP 100 dies within a few milliseconds; the body (DECAY 200 ms) keeps the voice going.
    const SequencerSong song = noiseSong(0, 0, 100, 200, 0);
    // After 2400 samples, or 50 ms, the snap has gone through 50 of its 1 ms time constants but
    // the body through only a quarter of one.
    NoiseVoicePool pool;
    Block block(song, 2400);
    pool.render(block.context, notes({noteOn(0, 60, 127)}));
    ASSERT_EQ(pool.activeVoices(), 1);
    EXPECT_LT(pool.slots.voices[0].snap, 0.0001f);
    EXPECT_GT(pool.slots.voices[0].level, 0.0001f);
    EXPECT_NE(block.left[2399], 0.0f);

    // A short body with a slow snap: the voice stays until the snap is gone too.
    const SequencerSong shortBody = noiseSong(0, 0, 10, 1, 0);
    NoiseVoicePool other;
    Block b2(shortBody, 600);
    other.render(b2.context, notes({noteOn(0, 60, 127)}));
    EXPECT_EQ(other.activeVoices(), 1);
    // A second without new notes: the voice carries over from the previous block and is freed once
    // the snap falls below the threshold as well.
    Block b3(shortBody, 48000);
    other.render(b3.context, notes({}));
    EXPECT_EQ(other.activeVoices(), 0);
}

} // namespace
} // namespace vesk
