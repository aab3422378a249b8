/*
 * Checks the arpeggiator's note order, octave spread, clamping and trigger output. Held notes are
 * built in arrival order, then played step by step at positions 6000 samples apart, so that a
 * whole cycle can be compared as one list. The choice of note is tested on the held notes alone;
 * the trigger written for it is tested through an event list, both with room left and full.
 */
#include "sequencer/Arpeggiator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace vesk
{
namespace
{

HeldNotes hold(std::initializer_list<int> notes, int velocity = 100)
{
    // Callers keep the list within the arrays of HeldNotes, since the index is not checked here.
    HeldNotes h;
    for (int n : notes)
    {
        h.notes[h.count] = static_cast<std::uint8_t>(n);
        h.velocities[h.count] = static_cast<std::uint8_t>(velocity);
        ++h.count;
    }
    h.velocity = static_cast<std::uint8_t>(velocity);
    return h;
}

// Takes the mode as a plain int so that a test can pass values outside ArpMode, such as -5 or 9.
TrackParameterValues arpParams(int mode, int octaves)
{
    TrackParameterValues p;
    p.values[ParamId::Rot] = mode;
    p.values[ParamId::Oct] = octaves;
    return p;
}

TrackParameterValues arpParams(ArpMode mode, int octaves)
{
    return arpParams(static_cast<int>(mode), octaves);
}

std::vector<int> run(const HeldNotes& held, const TrackParameterValues& params, int steps,
                     std::uint8_t track = 0)
{
    std::vector<int> out;
    for (int s = 0; s < steps; ++s)
        out.push_back(held.arpNote(
            params, StepTick{0, static_cast<std::uint64_t>(s) * 6000, static_cast<std::uint8_t>(s)}, track));
    return out;
}

TEST(Arpeggiator, ModesOrderTheHeldNotes)
{
    const HeldNotes held = hold({64, 60, 67});
    EXPECT_EQ(run(held, arpParams(ArpMode::Up, 2), 12),
              (std::vector<int>{60, 64, 67, 72, 76, 79, 60, 64, 67, 72, 76, 79}));
    // Down reverses the notes within an octave, but the octave itself still climbs: 67 64 60 is
    // followed by 79 76 72.
    EXPECT_EQ(run(held, arpParams(ArpMode::Down, 2), 6), (std::vector<int>{67, 64, 60, 79, 76, 72}));
    // The end notes are not repeated at the turn: three notes give 2 * 3 - 2 = 4 steps, 60 64 67
    // 64, before the octave rises.
    EXPECT_EQ(run(held, arpParams(ArpMode::UpDown, 2), 10),
              (std::vector<int>{60, 64, 67, 64, 72, 76, 79, 76, 60, 64}));
    EXPECT_EQ(run(held, arpParams(ArpMode::AsPlayed, 2), 7), (std::vector<int>{64, 60, 67, 76, 72, 79, 64}));
    // Held notes stay in arrival order; sorting works on a copy.
    EXPECT_EQ(held.notes[0], 64);
    EXPECT_EQ(held.sortedNote(0, true), 67);
    EXPECT_EQ(held.sortedNote(2, false), 67);
}

TEST(Arpeggiator, EdgeCasesOfCycleAndMode)
{
    // For one note 2 * 1 - 2 would be 0, yet it still takes one step per octave.
    EXPECT_EQ(run(hold({60}), arpParams(ArpMode::UpDown, 2), 4), (std::vector<int>{60, 72, 60, 72}));
    EXPECT_EQ(run(hold({62, 60}), arpParams(ArpMode::UpDown, 1), 4), (std::vector<int>{60, 62, 60, 62}));
    // Modes outside 0..4 are clamped; octaves to 1..4.
    EXPECT_EQ(run(hold({64, 60, 67}), arpParams(-5, 1), 3), (std::vector<int>{60, 64, 67}));
    // 9 clamps to mode 4, which keeps the arrival order.
    EXPECT_EQ(run(hold({64, 60, 67}), arpParams(9, 1), 3), (std::vector<int>{64, 60, 67}));
    EXPECT_EQ(run(hold({60}), arpParams(ArpMode::Up, 9), 5), (std::vector<int>{60, 72, 84, 96, 60}));
    // Notes past 127 are clamped.
    EXPECT_EQ(run(hold({120}), arpParams(ArpMode::Up, 2), 2), (std::vector<int>{120, 127}));
    // Three notes, one octave: step 63 and step 0 both play the lowest note.
    const HeldNotes three = hold({64, 60, 67});
    const auto p = arpParams(ArpMode::Up, 1);
    EXPECT_EQ(three.arpNote(p, StepTick{0, 0, 63}, 0), 60);
    EXPECT_EQ(three.arpNote(p, StepTick{0, 0, 0}, 0), 60);
}

TEST(Arpeggiator, RandomModeIsAHashOfStepTrackAndPosition)
{
    const HeldNotes held = hold({64, 60, 67});
    const auto p = arpParams(ArpMode::Random, 2);
    const std::vector<int> expected = {72, 67, 67, 67, 76, 64, 64, 76, 64, 67, 64, 72};
    EXPECT_EQ(run(held, p, 12, 2), expected);
    // The same input must give the same list again, so no random state may carry over between
    // calls.
    EXPECT_EQ(run(held, p, 12, 2), expected);
    for (int s = 0; s < 64; ++s)
    {
        const int n = held.arpNote(
            p, StepTick{0, static_cast<std::uint64_t>(s) * 977, static_cast<std::uint8_t>(s)}, 9);
        EXPECT_TRUE(n == 60 || n == 64 || n == 67 || n == 72 || n == 76 || n == 79) << n;
    }
}

TEST(Arpeggiator, GenerateWritesAuthoredPitchAndLatestVelocity)
{
    Arpeggiator arp;
    SequencerEvents events;
    const auto p = arpParams(ArpMode::Up, 1);
    EXPECT_TRUE(arp.generate(3, p, HeldNotes{}, StepTick{5, 0, 0}, events));
    EXPECT_EQ(events.triggers.count, 0u);

    HeldNotes held = hold({64, 60}, 90);
    // Each note was stored with velocity 90, so the 77 expected below can come only from the
    // latest velocity.
    held.velocity = 77;
    ASSERT_TRUE(arp.generate(3, p, held, StepTick{5, 100, 1}, events));
    ASSERT_EQ(events.triggers.count, 1u);
    const SequencerTrigger& t = events.triggers.items[0];
    EXPECT_EQ(t.track, 3);
    EXPECT_EQ(t.step, 1);
    EXPECT_EQ(t.sampleOffset, 5);
    EXPECT_TRUE(t.pitchAuthored);
    EXPECT_EQ(t.pitch, 64);
    EXPECT_TRUE(t.velocityAuthored);
    EXPECT_EQ(t.velocity, 77);
    EXPECT_FALSE(t.gateAuthored || t.probabilityAuthored || t.repeatsAuthored);
    EXPECT_EQ(t.seed, 0);

    // With the list full, a due note makes generate() return false. With nothing held no room is
    // needed, so it returns true.
    while (!events.triggers.full())
        events.triggers.push(SequencerTrigger{});
    EXPECT_FALSE(arp.generate(3, p, held, StepTick{0, 0, 2}, events));
    EXPECT_TRUE(arp.generate(3, p, HeldNotes{}, StepTick{0, 0, 2}, events));
}

} // namespace
} // namespace vesk
