// Counts heap allocations made while the sequencer's per-block work runs, with the shared allocation
// counter (tests/support), which counts only while armed.

#include "SequencerTestHarness.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk
{
namespace
{

TEST(SequencerAllocation, BlocksAllocateNothing)
{
    auto mc = std::make_unique<test::EngineRunner>();
    auto& tracks = mc->song.tracks;
    // Step machine: every step on, some with repeats, so the note lists overflow in long blocks.
    tracks[0].machine = MachineType::Step;
    for (auto& s : tracks[0].livePage.steps)
    {
        s.on = true;
        s.repeatsAuthored = true;
        s.repeats = 8;
    }
    tracks[0].params.values[ParamId::Div] = 6;
    tracks[1].machine = MachineType::Euclidean;
    tracks[1].params.values[ParamId::RndTime] = 40;
    tracks[1].params.values[ParamId::RndVel] = 30;
    tracks[1].params.values[ParamId::Prob] = 60;
    tracks[2].generatorMode = GenMode::Euclid;
    tracks[3].generatorMode = GenMode::Turing;
    tracks[3].generatorParams.set(GenMode::Turing, GenRow::TuringMutate, 40);
    tracks[4].generatorMode = GenMode::Walk;
    tracks[4].params.values[ParamId::Spread] = 80;
    tracks[5].machine = MachineType::Arpeggiator;
    tracks[5].params.values[ParamId::Rot] = static_cast<int>(ArpMode::Random);
    tracks[5].params.values[ParamId::Oct] = 3;
    mc->heldNotes[5].notes = {60, 64, 67, 71, 0, 0, 0, 0};
    mc->heldNotes[5].count = 4;
    tracks[6].muted = true;
    mc->song.setMasterValue(ParamId::Swing, 30);

    long notes = 0;
    harvo::test::armAllocationCounter();
    for (int block = 0; block < 3000; ++block)
    {
        mc->block(block % 3 == 0 ? 4096 : 256);
        notes += static_cast<long>(mc->events.noteOns.count);
    }
    const auto heapCalls = harvo::test::disarmAllocationCounter();

    EXPECT_EQ(heapCalls.total(), 0);
    EXPECT_GT(notes, 1000);
}

TEST(SequencerAllocation, CounterSeesAllocations)
{
    harvo::test::armAllocationCounter();
    auto p = std::make_unique<int>(3);
    p.reset();
    const auto heapCalls = harvo::test::disarmAllocationCounter();
    EXPECT_EQ(heapCalls.allocations, 1);
    EXPECT_EQ(heapCalls.frees, 1);
    EXPECT_EQ(p, nullptr);
}

} // namespace
} // namespace vesk
