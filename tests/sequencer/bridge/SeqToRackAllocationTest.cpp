// The bridge's render never allocates: operator new and delete are counted on this thread while a
// render runs, across many blocks with commands of every family and tempo changes arriving.
#include "sequencer/bridge/SeqToRackSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace
{

thread_local bool counting = false;
std::atomic<long> allocations{0};

void* countedAlloc(std::size_t size)
{
    if (counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded))
        return p;
    throw std::bad_alloc();
}

void countedFree(void* p) noexcept
{
    if (p != nullptr && counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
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
void* operator new(std::size_t size, std::align_val_t a)
{
    return countedAlignedAlloc(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return countedAlignedAlloc(size, a);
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
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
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
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlignedAlloc(size, a);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlignedAlloc(size, a);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    countedFree(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    countedFree(p);
}
void operator delete(void* p) noexcept
{
    countedFree(p);
}
void operator delete[](void* p) noexcept
{
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    countedFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    countedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    countedFree(p);
}

TEST(SeqToRackAllocation, RenderAllocatesNothingWithCommandsAndTempoArriving)
{
    using vesk::SequencerCommand;
    using T = vesk::SequencerCommandType;
    auto bridge = std::make_unique<harvo::studio::SeqToRackSource>();
    juce::MidiBuffer midi;
    midi.ensureSize(256 * 1024);

    // Busy tracks: presets with templates, arpeggios with held notes, generative modes.
    for (int t = 0; t < 16; ++t)
    {
        bridge->push(SequencerCommand(T::SetRole, t, static_cast<float>(1 + t % 15)));
        bridge->push(SequencerCommand(T::SetMachine, t, static_cast<float>(1 + t % 4)));
    }
    bridge->push(SequencerCommand(T::Start));

    const SequencerCommand cycle[] = {
        {T::Pad, 3},
        {T::ToggleStep, 5},
        {T::SetStepRepeats, 5, 4},
        {T::AdjustParameter, 3, 2},
        {T::NoteOn, 60, 100},
        {T::NoteOn, 67, 90},
        {T::AddPage},
        {T::SelectPage, 0},
        {T::EditVariation, 2},
        {T::LaunchVariation},
        {T::StoreScene, 1},
        {T::LaunchScene, 1},
        {T::SetGenre, 3, 4},
        {T::SetSoundVariant, 3, 7},
        {T::StepPreset, 0, 1},
        {T::StepPresetRole, 0, -1},
        {T::SetPatternVariant, 3, 5},
        {T::ShiftPage, 0, 3},
        {T::DuplicatePage},
        {T::RemovePage},
        {T::SetSoundEngine, 9, 2},
        {T::CycleMachine},
        {T::StepGeneratorMode, 0, 1},
        {T::NoteOff, 60},
        {T::Stop},
        {T::Start},
        {T::ClearVariation},
        {T::NewVariation},
        {T::LoadRolePreset, 4, 6},
        {T::SetEncoderPage, 0, 1},
    };
    constexpr int kCycle = static_cast<int>(sizeof(cycle) / sizeof(cycle[0]));

    // The counter sees allocations made while armed.
    counting = true;
    delete new int(1);
    counting = false;
    ASSERT_EQ(allocations.exchange(0), 2);

    long counted = 0;
    long notes = 0;
    for (int block = 0; block < 2000; ++block)
    {
        for (int k = 0; k < 5; ++k)
            bridge->push(cycle[(block * 5 + k) % kCycle]);
        if (block % 3 == 0)
            bridge->setTempo(20 + (block * 37) % 320);
        midi.clear();
        allocations.store(0);
        counting = true;
        bridge->render(midi, 512, 44100.0);
        counting = false;
        counted += allocations.load();
        notes += midi.getNumEvents();
        (void)bridge->readSnapshot();
    }
    EXPECT_EQ(counted, 0);
    EXPECT_GT(notes, 2000); // the tracks were busy
}
