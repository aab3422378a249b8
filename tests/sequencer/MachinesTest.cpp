/*
 * Checks the Euclidean rhythm calculation and the two machines that turn a step counter into
 * triggers, one from a computed rhythm and one from authored pages. Rhythms are compared as
 * strings of hits and rests. The machine tests feed rising ticks for track 2 and collect the step
 * each trigger reports, which shows how a counter wraps to a pattern or page length. The event
 * list is cleared before each tick, so one tick yields at most one trigger.
 */
#include "sequencer/Machines.h"
#include "sequencer/SequencerModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk
{
namespace
{

// Reads just the first length entries, so the string length also checks the clamped step count.
std::string pattern(const EuclideanPattern& r)
{
    std::string s;
    for (int i = 0; i < r.length; ++i)
        s += r.hits[i] ? 'x' : '.';
    return s;
}

TEST(EuclideanRhythm, SpreadsPulsesAndRotatesLater)
{
    struct Case
    {
        int steps;
        int pulses;
        int rotation;
        const char* hits;
    };
    // Unrotated pulse i falls on i * steps / pulses rounded up: for 16 and 5 that is 0, 3.2, 6.4,
    // 9.6 and 12.8, giving 0, 4, 7, 10 and 13. A positive rotation moves hits later and wraps
    // them, so 8, 3 rotated by -1 moves 0, 3, 6 to 7, 2, 5. Steps are at least 1, and pulses are
    // held between 0 and the step count.
    const Case cases[] = {
        {8, 3, 0, "x..x..x."},
        {8, 3, 1, ".x..x..x"},
        {8, 3, -1, "..x..x.x"},
        {16, 4, 0, "x...x...x...x..."},
        {16, 4, 1, ".x...x...x...x.."},
        {16, 4, -1, "...x...x...x...x"},
        {16, 5, 0, "x...x..x..x..x.."},
        {12, 7, 0, "x.x.x.xx.x.x"},
        {5, 2, 0, "x..x."},
        {8, 3, 130, "x.x..x.."}, // 130 mod 8 = 2
        {4, 0, 0, "...."},
        {4, 9, 3, "xxxx"},
        {0, 3, 0, "x"},
        {-5, 0, 0, "."},
        {7, -2, 0, "......."},
    };
    for (const auto& c : cases)
    {
        const EuclideanPattern r = EuclideanRhythm::compute(c.steps, c.pulses, c.rotation);
        EXPECT_EQ(pattern(r), c.hits) << c.steps << "," << c.pulses << "," << c.rotation;
    }
    // Steps stop at 64, and pulses are then limited to that length. The rotation is stored already
    // reduced: -1 becomes 64 - 1 = 63.
    const EuclideanPattern big = EuclideanRhythm::compute(200, 100, -1);
    EXPECT_EQ(big.length, 64);
    EXPECT_EQ(big.pulses, 64);
    EXPECT_EQ(big.rotation, 63);
    EXPECT_EQ(EuclideanRhythm::compute(8, 3, -1).rotation, 7);
    // Entries beyond the pattern's length stay 0.
    EXPECT_EQ(EuclideanRhythm::compute(8, 3, 0).hits[8], 0);
}

class MachineTest : public ::testing::Test
{
protected:
    std::unique_ptr<SequencerSong> song = std::make_unique<SequencerSong>();
    // Bound to the song above, which must therefore be declared first.
    SequencerTrack& track = song->tracks[2];
    SequencerEvents events;

    // Varies the block offset from 0 to 6 so that a machine that dropped or fixed the offset would
    // fail. A tick that fires nothing must still return true.
    std::vector<int> firedSteps(ISequencerMachine& m, int ticks)
    {
        std::vector<int> steps;
        for (int i = 0; i < ticks; ++i)
        {
            events.clear();
            const StepTick tick{i % 7, 1000u + static_cast<std::uint64_t>(i), static_cast<std::uint8_t>(i)};
            EXPECT_TRUE(m.generate(2, track, tick, events));
            if (events.triggers.count == 1)
            {
                const SequencerTrigger& t = events.triggers.items[0];
                EXPECT_EQ(t.track, 2);
                EXPECT_EQ(t.sampleOffset, i % 7);
                steps.push_back(t.step);
            }
            else
            {
                EXPECT_EQ(events.triggers.count, 0u);
            }
        }
        return steps;
    }

    void fillTriggers()
    {
        while (!events.triggers.full())
            events.triggers.push(SequencerTrigger{});
    }
};

TEST_F(MachineTest, EuclideanMachineFiresOnTheRhythmsHits)
{
    EuclideanSequencerMachine m;
    EXPECT_EQ(firedSteps(m, 16), (std::vector<int>{0, 4, 8, 12}));
    track.params.values[ParamId::Rot] = 1;
    EXPECT_EQ(firedSteps(m, 16), (std::vector<int>{1, 5, 9, 13}));
    track.params.values[ParamId::Rot] = -1;
    // Rotation -1 moves the hit on step 0 round to 15 and the others one step earlier.
    EXPECT_EQ(firedSteps(m, 16), (std::vector<int>{3, 7, 11, 15}));
    track.params.values[ParamId::Pulses] = 0;
    EXPECT_TRUE(firedSteps(m, 16).empty());
    track.params.values[ParamId::Pulses] = 16;
    EXPECT_EQ(firedSteps(m, 4), (std::vector<int>{0, 1, 2, 3}));
    track.params.values[ParamId::Steps] = 0; // read as a single position
    track.params.values[ParamId::Pulses] = 1;
    EXPECT_EQ(firedSteps(m, 3), (std::vector<int>{0, 0, 0}));
    // The step reported is the position in the rhythm.
    track.params.values[ParamId::Steps] = 5;
    track.params.values[ParamId::Pulses] = 2;
    track.params.values[ParamId::Rot] = 0;
    // Ticks 0, 3, 5 and 8 fire, but 5 and 8 are reported as 0 and 3 because the counter is reduced
    // by the length of 5.
    EXPECT_EQ(firedSteps(m, 10), (std::vector<int>{0, 3, 0, 3}));

    // Without an authored value the trigger keeps its defaults and clear flags, which leaves the
    // track parameters in charge when notes are scheduled.
    events.clear();
    m.generate(2, track, StepTick{0, 0, 0}, events);
    const SequencerTrigger& t = events.triggers.items[0];
    EXPECT_FALSE(t.pitchAuthored || t.velocityAuthored || t.gateAuthored || t.probabilityAuthored ||
                 t.repeatsAuthored);
    EXPECT_EQ(t.pitch, 60);
    EXPECT_EQ(t.velocity, 100);
    EXPECT_EQ(t.gate, 50);
    EXPECT_EQ(t.probability, 100);
    EXPECT_EQ(t.repeats, 1);
    EXPECT_EQ(t.seed, 0);
    EXPECT_FALSE(t.accent);
}

TEST_F(MachineTest, StepMachinePlaysTheAuthoredStepsWithTheirOverrides)
{
    StepSequencerMachine m;
    track.livePage.steps[1].on = true;
    track.livePage.steps[6].on = true;
    track.livePage.steps[6].pitchAuthored = true;
    track.livePage.steps[6].pitch = 72;
    track.livePage.steps[6].repeatsAuthored = true;
    track.livePage.steps[6].repeats = 3;
    track.livePage.steps[6].velocity = 33; // not authored: carried but unused
    // One page is 16 steps, so ticks 17 and 22 play steps 1 and 6 again.
    EXPECT_EQ(firedSteps(m, 32), (std::vector<int>{1, 6, 1, 6}));

    events.clear();
    ASSERT_TRUE(m.generate(2, track, StepTick{5, 0, 6}, events));
    const SequencerTrigger& t = events.triggers.items[0];
    EXPECT_TRUE(t.pitchAuthored);
    EXPECT_EQ(t.pitch, 72);
    EXPECT_TRUE(t.repeatsAuthored);
    EXPECT_EQ(t.repeats, 3);
    EXPECT_FALSE(t.velocityAuthored);
    // The value is copied even though its flag is off, so readers must test velocityAuthored
    // before using it.
    EXPECT_EQ(t.velocity, 33);
    EXPECT_FALSE(t.gateAuthored);
}

TEST_F(MachineTest, StepMachineReadsStoredPagesAndTheLiveEditPage)
{
    StepSequencerMachine m;
    SequencerVariation& a = track.variations[0];
    a.pageCount = 2;
    a.editPage = 1;
    a.pages[0].steps[2].on = true;
    a.pages[1].steps[3].on = true; // stored, but the live page stands for page 1
    track.livePage = SequencerPage{};
    track.livePage.steps[9].on = true;                              // toggled on page 1, not yet stored
    // Step 9 of page 1 is 16 + 9 = 25. The stored step 3 of that page would be 19 and must not
    // appear, because the live page replaces the stored one while it is being edited.
    EXPECT_EQ(firedSteps(m, 64), (std::vector<int>{2, 25, 2, 25})); // the index wraps at 32

    // With one page playing, edit page 1 is out of play, so the live page's step 9 is not heard.
    a.pageCount = 0; // plays as one page: step 2 of stored page 0
    EXPECT_EQ(firedSteps(m, 32), (std::vector<int>{2, 2}));
}

TEST_F(MachineTest, FullTriggerListRefusesOnlyWhenATriggerWasDue)
{
    StepSequencerMachine step;
    EuclideanSequencerMachine euclid;
    track.livePage.steps[0].on = true;
    fillTriggers();
    // False means that a due trigger was lost. An off step returns true even with the list full,
    // so a caller can tell silence from overflow.
    EXPECT_FALSE(step.generate(2, track, StepTick{0, 0, 0}, events));
    EXPECT_TRUE(step.generate(2, track, StepTick{0, 0, 1}, events)); // step 1 is off
    EXPECT_FALSE(euclid.generate(2, track, StepTick{0, 0, 0}, events));
    EXPECT_TRUE(euclid.generate(2, track, StepTick{0, 0, 1}, events));
    EXPECT_EQ(events.triggers.count, 128u);
}

} // namespace
} // namespace vesk
