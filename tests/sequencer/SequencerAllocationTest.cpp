// Counts heap allocations made while the sequencer's per-block work runs. The replaced global
// operators count only while armed, so the rest of the test binary is unaffected.

#include "SequencerTestHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace
{

std::atomic<bool> gArmed{false};
std::atomic<long> gAllocations{0};

void* countedAlloc(std::size_t size)
{
    if (gArmed.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align)
{
    if (gArmed.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return countedAlloc(size);
}
void* operator new[](std::size_t size)
{
    return countedAlloc(size);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return countedAlignedAlloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return countedAlignedAlloc(size, align);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlloc(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlignedAlloc(size, align);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept
{
    return operator new(size, align, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace vesk
{
namespace
{

TEST(SequencerAllocation, BlocksAllocateNothing)
{
    auto mc = std::make_unique<test::MiniClock>();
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
    gAllocations = 0;
    gArmed = true;
    for (int block = 0; block < 3000; ++block)
    {
        mc->block(block % 3 == 0 ? 4096 : 256);
        notes += static_cast<long>(mc->events.noteOns.count);
    }
    gArmed = false;

    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(notes, 1000);
}

TEST(SequencerAllocation, CounterSeesAllocations)
{
    gAllocations = 0;
    gArmed = true;
    auto p = std::make_unique<int>(3);
    gArmed = false;
    EXPECT_EQ(gAllocations.load(), 1);
    EXPECT_EQ(*p, 3);
}

} // namespace
} // namespace vesk
