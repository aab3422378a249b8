// Counts heap allocations made while the sequencer's per-block work runs, with the shared allocation
// counter (tests/support), which counts only while armed.

#include "SequencerTestHarness.h"

#include "sequencer/SequencerLink.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

// The song's hand-overs in both directions (a set loaded, a set saved) cost the audio thread a
// copy and no heap call, the edits it drops or applies on the way included.
TEST(SequencerAllocation, SongHandOversAllocateNothing)
{
    auto link = std::make_unique<SequencerLink>();
    auto loaded = std::make_unique<SequencerSong>();
    SequencerLink::freshSong(*loaded);
    loaded->tracks[0].livePage.steps[4].on = true;
    auto saved = std::make_unique<SequencerSong>();
    std::atomic<bool> copied{false};
    std::atomic<bool> done{false};
    class NoSink final : public SequencerMidiSink
    {
    public:
        void noteOn(int, int, float, int) noexcept override {}
        void noteOff(int, int, int) noexcept override {}
    } sink;

    // Edits for the song that played wait before the load (the block drops them) and one for the
    // loaded song after it (the block applies it).
    for (int i = 0; i < 100; ++i)
        link->push(SequencerCommand(SequencerCommandType::ToggleStep, 9));
    link->replaceSong(*loaded);
    link->push(SequencerCommand(SequencerCommandType::ToggleStep, 6));
    std::thread saver;
    harvo::test::armAllocationCounter();
    link->renderBlock(512, 48000.0, sink); // takes the loaded song
    const auto taken = harvo::test::disarmAllocationCounter();
    EXPECT_TRUE(link->engine.song.tracks[0].livePage.steps[6].on);
    EXPECT_FALSE(link->engine.song.tracks[0].livePage.steps[9].on);
    saver = std::thread(
        [&]
        {
            copied.store(link->copySong(*saved, std::chrono::seconds(10)));
            done.store(true);
        });
    // Blocks run until one has served the request (the saver allocates nothing while it waits).
    harvo::test::armAllocationCounter();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done.load() && std::chrono::steady_clock::now() < end)
    {
        link->renderBlock(512, 48000.0, sink);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto served = harvo::test::disarmAllocationCounter();
    saver.join();

    EXPECT_EQ(taken.total(), 0);
    EXPECT_EQ(served.total(), 0);
    EXPECT_TRUE(link->engine.song.tracks[0].livePage.steps[4].on);
    EXPECT_TRUE(copied.load());
    EXPECT_TRUE(saved->tracks[0].livePage.steps[4].on);
}

TEST(SequencerAllocation, CounterSeesAllocations)
{
    harvo::test::armAllocationCounter();
    harvo::test::allocateAndFreeOnce();
    const auto heapCalls = harvo::test::disarmAllocationCounter();
    EXPECT_EQ(heapCalls.allocations, 1);
    EXPECT_EQ(heapCalls.frees, 1);
}

} // namespace
} // namespace vesk
