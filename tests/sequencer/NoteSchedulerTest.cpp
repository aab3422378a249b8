/*
 * Checks how triggers become note-on and note-off events: first the step length and hash helpers,
 * then single calls of the scheduler, then whole tracks played through the engine. The fixture
 * pushes triggers into an event list, schedules one block and reads the notes back as on/off
 * pairs. Note-ons carry an offset inside the block, while note-offs carry a due sample on a
 * separate release counter, so expected values add that counter's start to the offset and the
 * gate. The engine tests turn both into absolute positions, so that runs with different block
 * sizes can be compared.
 */
#include "SequencerTestHarness.h"

#include "sequencer/NoteScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace vesk
{
namespace
{

// Start of the release counter handed to the scheduler. It differs from the block starts used in
// these tests, so a due sample counted from the block start would not match.
constexpr std::uint64_t kRelease = 1'000'000;

struct Note
{
    std::uint8_t track;
    std::uint8_t note;
    std::uint8_t velocity;
    std::int32_t offset;
    bool accent;
    std::uint64_t due;

    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Note& n)
{
    return os << "{track " << int(n.track) << " note " << int(n.note) << " vel " << int(n.velocity) << " at "
              << n.offset << (n.accent ? " accent" : "") << " off " << n.due << "}";
}

class NoteScheduling : public ::testing::Test
{
protected:
    std::unique_ptr<SequencerSong> song = std::make_unique<SequencerSong>();
    SequencerEvents events;

    TrackParameterValues& params(int track = 0)
    {
        return song->tracks[static_cast<std::size_t>(track)].params;
    }

    // Leaves the authored flags clear, so pitch, velocity, gate, probability and repeats come from
    // the track parameters unless the test then changes lastTrigger().
    void trigger(std::uint8_t step, std::int32_t offset, std::uint8_t track = 0)
    {
        SequencerTrigger t;
        t.track = track;
        t.step = step;
        t.sampleOffset = offset;
        events.triggers.push(t);
    }

    // Needs at least one trigger in the list, since the index is count - 1.
    SequencerTrigger& lastTrigger() { return events.triggers.items[events.triggers.count - 1]; }

    // With these defaults a sixteenth lasts 48000 * 60 / 120 / 4 = 6000 samples, and a 50 % gate
    // holds 3000.
    bool schedule(int numSamples = 512, std::uint64_t blockStart = 0, double sampleRate = 48000.0,
                  double tempo = 120.0)
    {
        return scheduleNotes(*song, events, blockStart, numSamples, sampleRate, tempo, kRelease);
    }

    // Pairs note-on i with note-off i, so it relies on the scheduler filling both lists in the
    // same order. The track and note of each pair are compared on the way.
    std::vector<Note> notes() const
    {
        EXPECT_EQ(events.noteOns.count, events.noteOffs.count);
        std::vector<Note> out;
        for (std::uint64_t i = 0; i < events.noteOns.count; ++i)
        {
            const auto& on = events.noteOns.items[i];
            const auto& off = events.noteOffs.items[i];
            EXPECT_EQ(on.track, off.track);
            EXPECT_EQ(on.note, off.note);
            out.push_back({on.track, on.note, on.velocity, on.sampleOffset, on.accent, off.dueSample});
        }
        return out;
    }
};

TEST(SamplesPerStep, RoundsHalvesAwayFromZeroAndSaturates)
{
    struct Case
    {
        int div;
        double tempo;
        double sampleRate;
        std::uint64_t expected;
    };
    // A step is a quarter note times 4 / 2^div, with div held to 0..6. At 120 BPM and 48 kHz a
    // quarter is 24000 samples, so div 4 gives 6000, div 0 gives 96000 and div 6 gives 1500; -3
    // reads as 0 and 9 as 6. A zero or negative tempo or rate, a NaN tempo and a step shorter than
    // one sample all give 1, and a huge result stops at the largest signed 64-bit value.
    const Case cases[] = {
        {4, 120.0, 48000.0, 6000},
        {4, 120.0, 44100.0, 5513}, // 5512.5
        {5, 120.0, 44100.0, 2756}, // 2756.25
        {3, 90.0, 48000.0, 16000},
        {0, 120.0, 48000.0, 96000},
        {6, 120.0, 48000.0, 1500},
        {-3, 120.0, 48000.0, 96000},
        {9, 120.0, 48000.0, 1500},
        {4, 0.0, 48000.0, 1},
        {4, -5.0, 48000.0, 1},
        {4, 120.0, 0.0, 1},
        {4, 120.0, -1.0, 1},
        {6, 400000.0, 8000.0, 1},
        {4, std::nan(""), 48000.0, 1},
        {4, 1e-300, 48000.0, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(samplesPerStep(c.div, c.tempo, c.sampleRate), c.expected)
            << c.div << " " << c.tempo << " " << c.sampleRate;
}

TEST(SequencerHash, MatchesTheReferenceValues)
{
    // Fixed values pin the hash bit for bit. Changing it would alter the seeded patterns,
    // probability draws and jitter expected elsewhere in these tests.
    EXPECT_EQ(hashMix(0u), 0u);
    EXPECT_EQ(hashMix(1u), 0x688990C0u);
    EXPECT_EQ(hashMix(2u), 0xD1132181u);
    EXPECT_EQ(hashMix(0xDEADBEEFu), 0xE628C683u);
    SequencerTrigger t;
    // A range of zero or less means no jitter at all. A range of 3 is inclusive at both ends.
    EXPECT_EQ(triggerJitter(t, 5, kTimingTag, 0), 0);
    EXPECT_EQ(triggerJitter(t, 5, kTimingTag, -4), 0);
    for (std::uint64_t p = 0; p < 200; ++p)
    {
        const int j = triggerJitter(t, p, kVelocityTag, 3);
        EXPECT_GE(j, -3);
        EXPECT_LE(j, 3);
    }
}

TEST_F(NoteScheduling, StepZeroIsAccentedAndOtherStepsPlayAtVel)
{
    trigger(0, 100);
    trigger(2, 200);
    ASSERT_TRUE(schedule());
    // Both triggers have the same parameters; the accent on step 0 alone lifts its velocity from
    // 100 to 127.
    const std::vector<Note> expected = {
        {0, 48, 127, 100, true, kRelease + 100 + 3000},
        {0, 48, 100, 200, false, kRelease + 200 + 3000},
    };
    EXPECT_EQ(notes(), expected);
    EXPECT_EQ(events.noteOns.items[1].step, 2);
}

TEST_F(NoteScheduling, RepeatsPastTheBlockEndPlayAtItsLastSample)
{
    trigger(2, 10);
    lastTrigger().repeatsAuthored = true;
    lastTrigger().repeats = 4;
    trigger(6, 20);
    lastTrigger().repeatsAuthored = true;
    lastTrigger().repeats = 4;
    lastTrigger().gateAuthored = true;
    lastTrigger().gate = 80;
    ASSERT_TRUE(schedule(512));
    // Four repeats lie 6000 / 4 = 1500 samples apart, so the later ones would start at 1510, 3010
    // and 4510, past the last sample 511 of the block. They are held there rather than carried
    // into the next block, and their releases count from the held offset. The gate is a share of
    // one repeat: 50 % of 1500 is 750 and 80 % is 1200.
    const std::vector<Note> expected = {
        {0, 48, 100, 10, false, kRelease + 10 + 750},    {0, 48, 100, 511, false, kRelease + 511 + 750},
        {0, 48, 100, 511, false, kRelease + 511 + 750},  {0, 48, 100, 511, false, kRelease + 511 + 750},
        {0, 48, 100, 20, false, kRelease + 20 + 1200},   {0, 48, 100, 511, false, kRelease + 511 + 1200},
        {0, 48, 100, 511, false, kRelease + 511 + 1200}, {0, 48, 100, 511, false, kRelease + 511 + 1200},
    };
    EXPECT_EQ(notes(), expected);

    // In a block long enough the repeats split the step evenly.
    events.clear();
    // Three repeats are 6000 / 3 = 2000 samples apart and each holds half of that.
    params().values[ParamId::Repeat] = 3;
    trigger(2, 0);
    ASSERT_TRUE(schedule(8192));
    const std::vector<Note> spread = {
        {0, 48, 100, 0, false, kRelease + 1000},
        {0, 48, 100, 2000, false, kRelease + 3000},
        {0, 48, 100, 4000, false, kRelease + 5000},
    };
    EXPECT_EQ(notes(), spread);
}

TEST_F(NoteScheduling, SwingDelaysOddStepsByItsShareOfAStep)
{
    ASSERT_TRUE(song->setMasterValue(ParamId::Swing, 50));
    trigger(1, 100);
    trigger(2, 100);
    ASSERT_TRUE(schedule(2048));
    ASSERT_EQ(events.noteOns.count, 2u);
    // SWING 50 delays odd steps by a quarter of a step: 6000 * 50 / 200 = 1500, so 100 becomes
    // 1600. The release moves with the note, and the even step stays at 100.
    EXPECT_EQ(events.noteOns.items[0].sampleOffset, 1600);
    EXPECT_EQ(events.noteOffs.items[0].dueSample, kRelease + 1600 + 3000);
    EXPECT_EQ(events.noteOns.items[1].sampleOffset, 100);

    events.clear();
    trigger(3, 100);
    ASSERT_TRUE(schedule(512));
    // The delayed start of 1600 does not fit into 512 samples, so the note is held at the last
    // one.
    EXPECT_EQ(events.noteOns.items[0].sampleOffset, 511);
}

TEST_F(NoteScheduling, ProbabilityIsDecidedOncePerTriggerAndPosition)
{
    params().values[ParamId::Prob] = 0;
    trigger(1, 0);
    ASSERT_TRUE(schedule());
    EXPECT_EQ(events.noteOns.count, 0u);

    params().values[ParamId::Prob] = 50;
    // Draws for step 1 at block starts 0, 100, 200 and so on. The second run repeats them with the
    // same results, so the draw depends on the trigger and its position and not on a running
    // generator.
    const bool expected[16] = {true,  true,  true,  true,  true, true,  false, false,
                               false, false, false, false, true, false, true,  false};
    for (int run = 0; run < 2; ++run)
        for (int p = 0; p < 16; ++p)
        {
            events.clear();
            trigger(1, 0);
            lastTrigger().repeatsAuthored = true;
            lastTrigger().repeats = 3;
            ASSERT_TRUE(schedule(512, static_cast<std::uint64_t>(p) * 100));
            // The three repeats sound or stay silent together, as the draw is made once for the
            // whole trigger.
            EXPECT_EQ(events.noteOns.count, expected[p] ? 3u : 0u) << "position " << p * 100;
        }

    // An authored probability wins over PROB.
    params().values[ParamId::Prob] = 100;
    // The first trigger carries probability 0 and is dropped even though PROB is 100; the second
    // has no value of its own and plays.
    events.clear();
    trigger(1, 0);
    lastTrigger().probabilityAuthored = true;
    lastTrigger().probability = 0;
    trigger(1, 0);
    ASSERT_TRUE(schedule());
    EXPECT_EQ(events.noteOns.count, 1u);
}

TEST_F(NoteScheduling, PitchComesFromTheStepOrTheScale)
{
    params().values[ParamId::Root] = 3;
    params().values[ParamId::Voice3] = -5;
    trigger(2, 0);
    trigger(4, 1);
    lastTrigger().pitchAuthored = true;
    lastTrigger().pitch = 90;
    ASSERT_TRUE(schedule());
    // The scale's base note 48 plus Root 3 and Voice3 -5 gives 46. The authored pitch 90 is used
    // as it stands, without either shift.
    EXPECT_EQ(events.noteOns.items[0].note, 46);
    EXPECT_EQ(events.noteOns.items[1].note, 90);
    EXPECT_EQ(events.noteOffs.items[1].note, 90);
}

TEST(ScaleNotes, SpreadWalksTheContourOverTheScale)
{
    TrackParameterValues major;
    major.values[ParamId::Spread] = 100;
    major.values[ParamId::Oct] = 2;
    // With SPREAD at 100 the steps reach up to 60, an octave above the base, and all notes belong
    // to the major scale on 48.
    const int expectedMajor[16] = {48, 48, 53, 50, 48, 53, 48, 53, 57, 59, 53, 59, 55, 57, 57, 60};
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(chooseScaleNote(3, static_cast<std::uint8_t>(s), 0, major), expectedMajor[s]) << s;

    TrackParameterValues minor;
    minor.values[ParamId::Scale] = 2;
    minor.values[ParamId::Spread] = 60;
    minor.values[ParamId::Root] = 2;
    // Root 2 lifts the base to 50, and the notes used are 0, 2, 3 and 5 semitones above it, so the
    // third is minor.
    const int expectedMinor[16] = {52, 50, 50, 50, 52, 53, 50, 55, 55, 53, 55, 52, 55, 55, 53, 55};
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(chooseScaleNote(0, static_cast<std::uint8_t>(s), 7, minor), expectedMinor[s]) << s;

    // With default parameters there is no spread, so each step plays the base note.
    const TrackParameterValues plain;
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(chooseScaleNote(5, static_cast<std::uint8_t>(s), 123, plain), 48);

    // A degree below 0 is read as 0. In a seven-note scale degree 7 is the base an octave up, 60,
    // and degree 9 is two degrees above that, 64. Results past the MIDI range stop at 127.
    EXPECT_EQ(scaleDegreeNote(-3, plain), 48);
    EXPECT_EQ(scaleDegreeNote(7, plain), 60);
    EXPECT_EQ(scaleDegreeNote(9, plain), 64);
    EXPECT_EQ(scaleDegreeNote(100, plain), 127);
    TrackParameterValues chromaticLow;
    chromaticLow.values[ParamId::Scale] = -7; // clamped to Chromatic
    chromaticLow.values[ParamId::Voice3] = -24;
    // In the chromatic scale one degree is one semitone: 48 + 13 - 24 = 37.
    EXPECT_EQ(scaleDegreeNote(13, chromaticLow), 37);
}

TEST_F(NoteScheduling, TimingAndVelocityRandomnessAreHashedFromThePosition)
{
    params().values[ParamId::RndTime] = 50; // range 1500 at 6000 samples a step
    trigger(2, 0);
    ASSERT_TRUE(schedule(4096, 1000));
    ASSERT_EQ(events.noteOns.count, 1u);
    // The trigger asks for offset 0 at position 1000; the shift of 564 lies within the range of
    // 1500. The block is longer than that range, so the block end does not hide the value.
    EXPECT_EQ(events.noteOns.items[0].sampleOffset, 564);

    params().values[ParamId::RndTime] = 0;
    params().values[ParamId::RndVel] = 20;
    params().values[ParamId::Repeat] = 4;
    // Scheduling the same trigger twice must give the same velocities. Each of the four repeats
    // gets its own shift around VEL 100, unlike probability, which is shared by the whole trigger.
    for (int run = 0; run < 2; ++run)
    {
        events.clear();
        trigger(2, 0);
        ASSERT_TRUE(schedule(8192, 1000));
        ASSERT_EQ(events.noteOns.count, 4u);
        const int expected[4] = {119, 100, 91, 95};
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(events.noteOns.items[j].velocity, expected[j]) << j;
    }
}

TEST_F(NoteScheduling, ShortGatesStillLastOneSample)
{
    params().values[ParamId::Div] = 6;
    params().values[ParamId::Gate] = 1;
    trigger(2, 0);
    lastTrigger().repeatsAuthored = true;
    lastTrigger().repeats = 8;
    // A quarter at 300 BPM and 8 kHz is 1600 samples and div 6 takes a sixteenth of it, 100. Eight
    // repeats get 100 / 8 = 12 whole samples each.
    ASSERT_TRUE(schedule(512, 0, 8000.0, 300.0)); // 100 samples a step, 12 a repeat
    ASSERT_EQ(events.noteOns.count, 8u);
    for (int j = 0; j < 8; ++j)
    {
        EXPECT_EQ(events.noteOns.items[j].sampleOffset, 12 * j);
        // A gate of 1 % of 12 samples rounds down to 0 and is raised to 1, so the release always
        // comes after its note-on.
        EXPECT_EQ(events.noteOffs.items[j].dueSample, kRelease + 12u * static_cast<std::uint64_t>(j) + 1u);
    }
}

TEST_F(NoteScheduling, MutedAndInvalidTracksAndEmptyBlocksProduceNothing)
{
    song->tracks[4].muted = true;
    trigger(0, 0, 4);
    // The song has tracks 0 to 15, so 16 and 255 must be skipped before they are used as an index.
    // Neither these nor the muted track count as a failure.
    trigger(0, 0, 16);
    trigger(0, 0, 255);
    ASSERT_TRUE(schedule());
    EXPECT_EQ(events.noteOns.count, 0u);
    EXPECT_EQ(events.noteOffs.count, 0u);
    // Scheduling reads the triggers without removing them.
    EXPECT_EQ(events.triggers.count, 3u);

    events.clear();
    trigger(0, 0);
    // A block without samples, or with a sample rate that is zero or NaN, gives no notes but still
    // returns true, since nothing was lost for lack of room.
    EXPECT_TRUE(schedule(0));
    EXPECT_TRUE(schedule(-5));
    EXPECT_TRUE(schedule(512, 0, 0.0));
    EXPECT_TRUE(schedule(512, 0, std::nan("")));
    EXPECT_EQ(events.noteOns.count, 0u);
}

TEST_F(NoteScheduling, AFullNoteListStopsTheBlockAndKeepsWhatFitted)
{
    // Seventeen triggers with eight repeats ask for 136 notes, eight more than fit. Even steps
    // keep swing out of the test.
    for (int i = 0; i < 17; ++i)
    {
        trigger(static_cast<std::uint8_t>(2 * i + 2), i, static_cast<std::uint8_t>(i % 16));
        lastTrigger().repeatsAuthored = true;
        lastTrigger().repeats = 8;
    }
    EXPECT_FALSE(schedule(8192));
    EXPECT_EQ(events.noteOns.count, 128u);
    EXPECT_EQ(events.noteOffs.count, 128u);
    // The first sixteen triggers fill the list exactly, so the last note kept belongs to trigger
    // 15 on track 15.
    EXPECT_EQ(events.noteOns.items[127].track, 15);
    SequencerNoteOn extra;
    // A push into a full list is refused and leaves the count as it was.
    EXPECT_FALSE(events.noteOns.push(extra));
    EXPECT_EQ(events.noteOns.count, 128u);
}

// Absolute positions of the notes a track plays over several blocks of the engine.
struct Played
{
    std::uint64_t position;
    std::uint8_t note;
    std::uint8_t velocity;
    std::uint64_t due;

    bool operator==(const Played&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Played& p)
{
    return os << "{" << p.position << " note " << int(p.note) << " vel " << int(p.velocity) << " off "
              << p.due << "}";
}

// Runs whole blocks until the clock reaches until, so callers pass one past the last expected note
// to have its block included. The final block may run beyond until, and notes in that part are
// recorded too.
std::vector<Played> play(test::EngineRunner& mc, int blockSize, std::uint64_t until)
{
    std::vector<Played> out;
    while (mc.clock.samplePosition < until)
    {
        const std::uint64_t start = mc.clock.samplePosition;
        // Both counters are read before the block runs, because block() moves them on and the
        // events refer to where the block began.
        const std::uint64_t releaseStart = mc.releaseCounter;
        mc.block(blockSize);
        for (std::uint64_t i = 0; i < mc.events.noteOns.count; ++i)
        {
            const auto& on = mc.events.noteOns.items[i];
            const auto& off = mc.events.noteOffs.items[i];
            // Holds the rule that a note is not released before it starts, with both times
            // measured from the start of the block.
            EXPECT_EQ(off.dueSample - releaseStart >= static_cast<std::uint64_t>(on.sampleOffset), true);
            // Taking away the counter's start and adding the block's start puts the release on the
            // same time line as the note, which is what makes runs with different block sizes
            // comparable.
            out.push_back({start + static_cast<std::uint64_t>(on.sampleOffset), on.note, on.velocity,
                           off.dueSample - releaseStart + start});
        }
    }
    return out;
}

TEST(SequencerTiming, StepPatternAt44100IsTheSameForEveryBlockSize)
{
    for (int blockSize : {64, 512, 1000, 4096})
    {
        auto mc = std::make_unique<test::EngineRunner>();
        mc->sampleRate = 44100.0;
        // A start other than 0 keeps the release counter apart from the clock, so mixing up the
        // two would show in the due positions.
        mc->releaseCounter = 777;
        SequencerTrack& track = mc->song.tracks[0];
        // This loop silences track 0 as well, so its machine has to be set afterwards.
        for (auto& t : mc->song.tracks)
            t.machine = MachineType{0};
        track.machine = MachineType::Step;
        for (int s : {0, 4, 8, 12})
            track.livePage.steps[static_cast<std::size_t>(s)].on = true;
        track.livePage.steps[8].pitchAuthored = true;
        track.livePage.steps[8].pitch = 67;
        track.livePage.steps[12].velocityAuthored = true;
        track.livePage.steps[12].velocity = 60;
        track.livePage.steps[12].gateAuthored = true;
        track.livePage.steps[12].gate = 100;

        // 5513 samples a sixteenth at 120 BPM; the gate of 50 % holds 2756.
        const std::vector<Played> expected = {
            {0, 48, 127, 2756},
            {22052, 48, 100, 22052 + 2756},
            {44104, 67, 100, 44104 + 2756},
            {66156, 48, 60, 66156 + 5513},
            {88208, 48, 127, 88208 + 2756},
        };
        // Step 4 starts at 4 * 5513 = 22052 and step 16, the pattern's step 0 again, at 88208 with
        // its accent. The note on step 12 holds a full step because its own gate is 100.
        EXPECT_EQ(play(*mc, blockSize, 88208 + 1), expected) << "block size " << blockSize;
    }
}

TEST(SequencerTiming, EuclideanSwingIsHeldInsideTheBlock)
{
    // Step 9 starts at 144000, and one sample more makes the run include the block that holds it.
    const std::uint64_t until = 8 * 16000 + 16000 + 1;
    // 1/8 notes at 90 BPM and 48 kHz: 16000 samples a step; hits on steps 1, 4 and 7; SWING 20
    // delays the odd steps by 1600 samples unless that passes the block end.
    auto run = [&](int blockSize)
    {
        auto mc = std::make_unique<test::EngineRunner>();
        for (auto& t : mc->song.tracks)
            t.machine = MachineType{0};
        SequencerTrack& track = mc->song.tracks[5];
        track.machine = MachineType::Euclidean;
        track.params.values[ParamId::Div] = 3;
        track.params.values[ParamId::Steps] = 8;
        track.params.values[ParamId::Pulses] = 3;
        track.params.values[ParamId::Rot] = 1;
        EXPECT_TRUE(mc->song.setMasterValue(ParamId::Tempo, 90));
        EXPECT_TRUE(mc->song.setMasterValue(ParamId::Swing, 20));
        return play(*mc, blockSize, until);
    };
    // Rotation 1 moves the hits 0, 3 and 6 to 1, 4 and 7. Steps 1 and 7 are odd and play 1600
    // late, at 17600 and 113600, while step 4 stays at 64000. Step 9 is the rhythm's step 1 again,
    // so it swings as well. The gate is half of 16000.
    const std::vector<Played> large = {
        {17600, 48, 100, 17600 + 8000},
        {64000, 48, 100, 64000 + 8000},
        {113600, 48, 100, 113600 + 8000},
        {145600, 48, 100, 145600 + 8000},
    };
    EXPECT_EQ(run(32768), large);
    // With 4096-sample blocks the step at 16000 falls in the block 12288..16383: the swing clamps to 16383.
    // 112000 lies in 110592..114687, so its swing fits; 144000 lies in 143360..147455 and fits too.
    const std::vector<Played> small = {
        {16383, 48, 100, 16383 + 8000},
        {64000, 48, 100, 64000 + 8000},
        {113600, 48, 100, 113600 + 8000},
        {145600, 48, 100, 145600 + 8000},
    };
    // Swing near a block end depends on the block size, so the two runs differ in their first note
    // and agree on the rest.
    EXPECT_EQ(run(4096), small);
}

TEST(SequencerTiming, GenerativeAndArpeggiatorTracksPlayTheirPitches)
{
    auto mc = std::make_unique<test::EngineRunner>();
    mc->releaseCounter = 5;
    for (auto& t : mc->song.tracks)
        t.machine = MachineType{0};
    SequencerTrack& turing = mc->song.tracks[2];
    turing.machine = MachineType::Generative;
    turing.generatorMode = GenMode::Turing;
    turing.generatorParams.set(GenMode::Turing, GenRow::Seed, 1234);
    // TURING seed 1234 plays register steps 0, 3, 5 and 7 of its 8-step cycle; 6000 samples a step.
    const std::vector<Played> expected = {
        {0, 48, 127, 3000},      {18000, 53, 100, 21000}, {30000, 48, 100, 33000},
        {42000, 50, 100, 45000}, {48000, 48, 127, 51000},
    };
    // The hit at 48000 is step 0 of the second cycle, 8 * 6000, and is accented again. The pitches
    // are the ones the generator authored.
    EXPECT_EQ(play(*mc, 512, 48001), expected);

    auto arp = std::make_unique<test::EngineRunner>();
    for (auto& t : arp->song.tracks)
        t.machine = MachineType{0};
    SequencerTrack& track = arp->song.tracks[9];
    track.machine = MachineType::Arpeggiator;
    track.params.values[ParamId::Rot] = static_cast<int>(ArpMode::Up);
    track.params.values[ParamId::Div] = 3; // eighths: 12000 samples
    // Entries past count are padding and must not be played as note 0.
    arp->heldNotes[9].notes = {64, 60, 67, 0, 0, 0, 0, 0};
    arp->heldNotes[9].count = 3;
    arp->heldNotes[9].velocity = 90;
    // Step 0 plays at 127 although the held velocity is 90, because the accent follows the step.
    // The fourth note returns to the lowest key at 36000, but it falls on step 3, so it keeps
    // velocity 90.
    const std::vector<Played> arpExpected = {
        {0, 60, 127, 6000},
        {12000, 64, 90, 18000},
        {24000, 67, 90, 30000},
        {36000, 60, 90, 42000},
    };
    EXPECT_EQ(play(*arp, 300, 36001), arpExpected);
}

} // namespace
} // namespace vesk
