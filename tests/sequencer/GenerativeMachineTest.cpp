/*
 * Drives the generative machine one step at a time on track 6 and records which steps fire and at
 * what pitch. The fixture owns the song, the generator state and a running tick count; each tick
 * is wrapped at the current cycle length, passed to the machine and read back from the event list.
 * State and tick count carry over between runs, so a test that wants a fresh start resets both.
 * Exact seeded sequences pin the hash-driven modes, and later tests cover walk bounds, full lists,
 * linked parameters and the preview.
 */
#include "sequencer/GenerativeMachine.h"
#include "sequencer/NoteScheduler.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace vesk
{
namespace
{

// Lies outside the range of steps and MIDI notes, so a silent step cannot be mistaken for step 0
// or note 0.
constexpr int kNone = -1;

struct Fired
{
    int step;
    int pitch; // kNone when not authored

    bool operator==(const Fired&) const = default;
};

// Lets GoogleTest print readable pairs when a comparison of two lists fails.
std::ostream& operator<<(std::ostream& os, const Fired& f)
{
    return os << "(" << f.step << "," << f.pitch << ")";
}

class GenerativeTest : public ::testing::Test
{
protected:
    std::unique_ptr<SequencerSong> song = std::make_unique<SequencerSong>();
    // Refers into the song, so song must stay declared above it: members are initialised in
    // declaration order.
    SequencerTrack& track = song->tracks[6];
    GeneratorState state;
    GenerativeMachine machine;
    SequencerEvents events;
    // Counts on across calls of run(), so two calls of run(8) cover 16 consecutive ticks.
    int tickCount = 0;

    void useMode(GenMode mode) { track.generatorMode = mode; }
    void set(GenRow row, int value) { track.generatorParams.set(track.generatorMode, row, value); }
    void set(GenRow row, WalkMode mode) { set(row, static_cast<int>(mode)); }

    // Feeds `ticks` steps with the counter wrapping at the generator's cycle; kNone entries mark silent
    // steps.
    std::vector<Fired> run(int ticks)
    {
        std::vector<Fired> out;
        for (int i = 0; i < ticks; ++i, ++tickCount)
        {
            events.clear();
            // The cycle length is read again at each tick, so a changed length parameter takes
            // effect on the next step.
            const auto step = static_cast<std::uint8_t>(tickCount % GenerativeMachine::cycleLength(track));
            EXPECT_TRUE(machine.generate(6, track, state, StepTick{3, 0, step}, events));
            if (events.triggers.count == 0)
            {
                out.push_back({kNone, kNone});
                continue;
            }
            const SequencerTrigger& t = events.triggers.items[0];
            EXPECT_EQ(t.track, 6);
            EXPECT_EQ(t.sampleOffset, 3);
            EXPECT_EQ(t.seed, track.generatorParams.at(track.generatorMode, GenRow::Seed));
            EXPECT_FALSE(t.velocityAuthored || t.gateAuthored || t.probabilityAuthored || t.repeatsAuthored);
            out.push_back({t.step, t.pitchAuthored ? t.pitch : kNone});
        }
        return out;
    }

    // Plays one tick at a time because the degree is read from the state, which holds just the
    // latest position. The pitch check ties that degree to the note written in the trigger.
    std::vector<int> walkDegrees(int ticks)
    {
        std::vector<int> degrees;
        for (int i = 0; i < ticks; ++i)
        {
            const Fired f = run(1)[0];
            EXPECT_EQ(f.pitch, scaleDegreeNote(state.walkPosition, track.params));
            degrees.push_back(state.walkPosition);
        }
        return degrees;
    }
};

TEST_F(GenerativeTest, EuclidPlaysItsOwnRhythmWithoutPitch)
{
    useMode(GenMode::Euclid);
    set(GenRow::Seed, 77);
    // The default pattern is 4 pulses over 16 steps, so the hits lie 4 apart and the other steps
    // stay silent.
    std::vector<Fired> expected(16, Fired{kNone, kNone});
    for (int s : {0, 4, 8, 12})
        expected[static_cast<std::size_t>(s)] = {s, kNone};
    EXPECT_EQ(GenerativeMachine::cycleLength(track), 16);
    EXPECT_EQ(run(16), expected);
    EXPECT_EQ(run(16), expected);
    // Two passes of 16 leave the count at 1: the return to step 0 raises it, the first start does
    // not.
    EXPECT_EQ(state.cycles, 1);

    set(GenRow::EuclidSteps, 1);
    set(GenRow::EuclidPulses, 1);
    EXPECT_EQ(GenerativeMachine::cycleLength(track), 1);
    EXPECT_EQ(run(3), (std::vector<Fired>{{0, kNone}, {0, kNone}, {0, kNone}}));
}

TEST_F(GenerativeTest, TuringPlaysItsSeededRegister)
{
    useMode(GenMode::Turing);
    set(GenRow::Seed, 1234);
    // Low register bytes fire and high ones rest: in the register below, 34, 119, 8 and 45 at
    // steps 0, 3, 5 and 7 play, while 251, 197, 159 and 208 are silent.
    const std::vector<Fired> cycle = {{0, 48},        {kNone, kNone}, {kNone, kNone}, {3, 53},
                                      {kNone, kNone}, {5, 48},        {kNone, kNone}, {7, 50}};
    EXPECT_EQ(run(8), cycle);
    const std::array<std::uint8_t, 16> reg1234 = {34,  251, 197, 119, 159, 8,   208, 45,
                                                  241, 245, 80,  79,  188, 227, 254, 115};
    EXPECT_EQ(state.turingRegister, reg1234);
    EXPECT_EQ(state.registerSeed, 1234);
    EXPECT_EQ(run(8), cycle); // no mutation: the same cycle again

    // A new seed refills the register at the next step.
    set(GenRow::Seed, 0);
    // The state is not cleared here, so the new notes show that the register was refilled because
    // SEED no longer matches registerSeed.
    EXPECT_EQ(run(8),
              (std::vector<Fired>{
                  {kNone, kNone}, {1, 50}, {2, 48}, {3, 53}, {4, 52}, {5, 52}, {kNone, kNone}, {7, 52}}));
    EXPECT_EQ(GenerativeMachine::fillRegister(0),
              (std::array<std::uint8_t, 16>{150, 72, 10, 113, 73, 84, 209, 81, 196, 100, 171, 208, 233, 191,
                                            13, 38}));
}

TEST_F(GenerativeTest, TuringDensityLengthMutateAndLock)
{
    useMode(GenMode::Turing);
    set(GenRow::Seed, 1234);
    set(GenRow::TuringDensity, 0);
    // Density 0 silences every step and density 100 plays every step, whatever the register holds.
    for (const Fired& f : run(16))
        EXPECT_EQ(f.step, kNone);
    set(GenRow::TuringDensity, 100);
    for (const Fired& f : run(16))
        EXPECT_NE(f.step, kNone);

    set(GenRow::TuringDensity, 50);
    set(GenRow::TuringLength, 1);
    set(GenRow::TuringRotate, 5);
    // A length of 1 keeps the counter at step 0, and ROTATE 5 neither moves the reported step nor
    // silences it.
    EXPECT_EQ(run(4), (std::vector<Fired>{{0, 48}, {0, 48}, {0, 48}, {0, 48}}));

    // MUTATE replaces bytes at every cycle start; LOCK freezes the register.
    state.clear();
    tickCount = 0;
    set(GenRow::TuringLength, 8);
    set(GenRow::TuringRotate, 0);
    set(GenRow::TuringMutate, 50);
    set(GenRow::TuringLock, 1);
    // Nine ticks are one full cycle of eight plus the step 0 that begins the next, so the run
    // reaches exactly one wrap.
    run(9);
    const std::array<std::uint8_t, 16> reg1234 = {34,  251, 197, 119, 159, 8,   208, 45,
                                                  241, 245, 80,  79,  188, 227, 254, 115};
    EXPECT_EQ(state.turingRegister, reg1234);
    state.clear();
    tickCount = 0;
    set(GenRow::TuringLock, 0);
    run(9);
    EXPECT_EQ(state.cycles, 1);
    // Seven of the sixteen bytes differ from the seeded register, for example 119 became 125 at
    // index 3. Indices 9, 11, 13 and 14 changed too, so mutation is not limited to the 8 steps in
    // use.
    EXPECT_EQ(state.turingRegister, (std::array<std::uint8_t, 16>{34, 251, 197, 125, 159, 8, 16, 209, 241,
                                                                  150, 80, 209, 188, 50, 43, 115}));
}

TEST_F(GenerativeTest, WalkWandersInContinuousModeAndRepeatsInLoop)
{
    useMode(GenMode::Walk);
    const std::vector<int> seed0 = {0, 0, 0, 2, 0, 0, 0, 2, 3, 1, 2, 3, 2, 0, 0, 1,
                                    0, 1, 3, 4, 4, 4, 4, 4, 3, 4, 4, 3, 4, 4, 5, 5};
    EXPECT_EQ(walkDegrees(32), seed0);

    // Every Start begins from a fresh state and gives the same notes again.
    state.clear();
    tickCount = 0;
    std::vector<int> pitches;
    for (const Fired& f : run(8))
        pitches.push_back(f.pitch);
    // Degree 0 is note 48 and degree 2 is 52 in the default scale, so this is the start of seed0
    // as pitches.
    EXPECT_EQ(pitches, (std::vector<int>{48, 48, 48, 52, 48, 48, 48, 52}));
    EXPECT_EQ(run(1)[0].step, 8);

    state.clear();
    tickCount = 0;
    set(GenRow::Seed, 42);
    set(GenRow::WalkMode, WalkMode::Loop);
    const std::vector<int> loop = {0, 2, 3, 4, 5, 5, 5, 3, 1, 2, 3, 4, 2, 3, 4, 2};
    EXPECT_EQ(walkDegrees(16), loop);
    // In Loop mode the second cycle starts the walk over, so the same 16 degrees return without a
    // reset.
    EXPECT_EQ(walkDegrees(16), loop);

    state.clear();
    tickCount = 0;
    set(GenRow::WalkMode, WalkMode::Cont);
    // Cont shares the first cycle with Loop for the same seed, then walks on from where it stood
    // instead of starting over.
    EXPECT_EQ(walkDegrees(16), loop);
    EXPECT_EQ(walkDegrees(16), (std::vector<int>{1, 0, 1, 0, 2, 3, 4, 2, 3, 3, 3, 2, 1, 0, 0, 1}));
}

TEST_F(GenerativeTest, WalkBoundsAndReturn)
{
    // Pong reflects at the bounds 3..7: 8 is one past the top and becomes 6, 1 is two below the
    // bottom and becomes 5. 12 needs two reflections, first to 7 - 5 = 2, then to 3 + 1 = 4. With
    // equal bounds the single value is returned.
    EXPECT_EQ(GenerativeMachine::boundWalk(8, 3, 7, WalkMode::Pong), 6);
    EXPECT_EQ(GenerativeMachine::boundWalk(1, 3, 7, WalkMode::Pong), 5);
    EXPECT_EQ(GenerativeMachine::boundWalk(12, 3, 7, WalkMode::Pong), 4);
    EXPECT_EQ(GenerativeMachine::boundWalk(9, 3, 3, WalkMode::Pong), 3);
    // Wrap treats 3..7 as a ring of five degrees: 9 - 5 = 4 and 2 + 5 = 7. Cont and Loop stop at
    // the nearer bound instead.
    EXPECT_EQ(GenerativeMachine::boundWalk(9, 3, 7, WalkMode::Wrap), 4);
    EXPECT_EQ(GenerativeMachine::boundWalk(2, 3, 7, WalkMode::Wrap), 7);
    EXPECT_EQ(GenerativeMachine::boundWalk(9, 3, 7, WalkMode::Cont), 7);
    EXPECT_EQ(GenerativeMachine::boundWalk(-2, 0, 7, WalkMode::Loop), 0);

    useMode(GenMode::Walk);
    set(GenRow::Seed, 9);
    set(GenRow::WalkStart, 5);
    set(GenRow::WalkRange, 2);
    set(GenRow::WalkStep, 5);
    set(GenRow::WalkReturn, 0);
    set(GenRow::WalkMode, WalkMode::Pong);
    // START 5 with RANGE 2 bounds the walk to 3..7, and the large WALKSTEP makes it meet both
    // bounds often.
    EXPECT_EQ(walkDegrees(16), (std::vector<int>{4, 7, 6, 6, 5, 6, 5, 5, 3, 4, 5, 4, 6, 5, 4, 6}));
    state.clear();
    tickCount = 0;
    set(GenRow::WalkMode, WalkMode::Wrap);
    EXPECT_EQ(walkDegrees(16), (std::vector<int>{7, 5, 4, 6, 6, 6, 6, 7, 5, 4, 4, 3, 4, 3, 3, 4}));

    state.clear();
    set(GenRow::WalkMode, WalkMode::Cont);
    set(GenRow::WalkStart, 4);
    set(GenRow::WalkReturn, 100);
    // A return chance of 100 brings the walk back to its start on each tick, so it never leaves
    // degree 4.
    for (int d : walkDegrees(20))
        EXPECT_EQ(d, 4);

    state.clear();
    set(GenRow::WalkStart, 0);
    set(GenRow::WalkRange, 1);
    set(GenRow::WalkReturn, 25);
    // START 0 with RANGE 1 would allow -1, but the lower bound is held at degree 0.
    for (int d : walkDegrees(64))
    {
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 1);
    }
}

TEST_F(GenerativeTest, OtherModesAndAFullListWriteNothing)
{
    useMode(GenMode{0});
    EXPECT_EQ(run(2), (std::vector<Fired>{{kNone, kNone}, {kNone, kNone}}));
    EXPECT_EQ(GenerativeMachine::cycleLength(track), 16);

    // run() cleared the list, so it is filled by hand here. Walk has a note due on step 0 and must
    // report failure; Euclid fails just on its hits, because a silent step needs no room.
    useMode(GenMode::Walk);
    while (!events.triggers.full())
        events.triggers.push(SequencerTrigger{});
    EXPECT_FALSE(machine.generate(6, track, state, StepTick{0, 0, 0}, events));
    useMode(GenMode::Euclid);
    EXPECT_TRUE(machine.generate(6, track, state, StepTick{0, 0, 1}, events)); // no hit on step 1
    EXPECT_FALSE(machine.generate(6, track, state, StepTick{0, 0, 4}, events));
    EXPECT_EQ(events.triggers.count, 128u);
}

TEST_F(GenerativeTest, LinkedParametersReadTheMachineParameters)
{
    track.params.values[ParamId::Prob] = 37;
    track.params.values[ParamId::Accent] = 99;
    // This row has no value of its own: it reads the track's Accent, as the PROB rows read the
    // track's Prob. WalkReturn, by contrast, still shows its own default of 25.
    EXPECT_EQ(GenerativeMachine::parameter(track, GenMode::Euclid, GenRow{3}), 99);
    EXPECT_EQ(GenerativeMachine::parameter(track, GenMode::Euclid, GenRow::Prob), 37);
    EXPECT_EQ(GenerativeMachine::parameter(track, GenMode::Walk, GenRow::Prob), 37);
    EXPECT_EQ(GenerativeMachine::parameter(track, GenMode::Walk, GenRow::WalkReturn), 25);
}

TEST_F(GenerativeTest, PreviewShowsOneUnmutatedCycle)
{
    std::array<StepView, 16> views{};
    useMode(GenMode::Euclid);
    set(GenRow::EuclidSteps, 5);
    set(GenRow::EuclidPulses, 2);
    GenerativeMachine::preview(track, state, 3, 9, views);
    for (int k = 0; k < 16; ++k)
    {
        // Two pulses over five steps fall on 0 and 3. Views past the pattern's length stay off,
        // yet the last-played mark is still placed at 9.
        EXPECT_EQ(views[static_cast<std::size_t>(k)].on, k == 0 || k == 3) << k;
        EXPECT_EQ(views[static_cast<std::size_t>(k)].playhead, k == 3);
        EXPECT_EQ(views[static_cast<std::size_t>(k)].lastPlayed, k == 9);
        EXPECT_EQ(views[static_cast<std::size_t>(k)].pitch, 60);
    }

    useMode(GenMode::Turing);
    set(GenRow::Seed, 1234);
    GenerativeMachine::preview(track, state, 255, 255, views);
    // The eight values not listed are false. That matters because bytes 80, 79 and 115 at indices
    // 10, 11 and 15 are low enough to fire, so the preview must stop at the cycle length of 8.
    const bool turing[16] = {true, false, false, true, false, true, false, true};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(views[static_cast<std::size_t>(k)].on, turing[k]) << k;
    EXPECT_EQ(state.registerSeed, -1); // the state is only read

    // A register already seeded from SEED is shown as it stands.
    state.registerSeed = 1234;
    // With registerSeed equal to SEED the preview must not refill the register. All bytes at 255
    // give no hits, whereas a refill would bring back the pattern above.
    state.turingRegister.fill(255);
    GenerativeMachine::preview(track, state, 0, 0, views);
    for (int k = 0; k < 16; ++k)
        EXPECT_FALSE(views[static_cast<std::size_t>(k)].on);

    useMode(GenMode::Walk);
    GenerativeMachine::preview(track, state, 0, 0, views);
    for (const auto& v : views)
        EXPECT_TRUE(v.on);
}

} // namespace
} // namespace vesk
