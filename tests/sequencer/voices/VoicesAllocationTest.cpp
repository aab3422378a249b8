// Rendering the built-in voices must not touch the heap: counted with the shared allocation counter
// (tests/support).

#include "VoiceTestSupport.h"

#include "sequencer/voices/SequencerVoices.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace vesk
{
namespace
{

// All setup, including the samples, the event list and the buffers, happens before the counter is
// armed, so only clearing events, pushing notes, rendering and the resets are counted.
TEST(VoicesAllocation, RenderingBusyPoolsNeverTouchesTheHeap)
{
    {
        // The counter sees an ordinary allocation.
        harvo::test::armAllocationCounter();
        // One allocation for the vector object and one for its 16 ints make the expected two.
        auto probe = std::make_unique<std::vector<int>>(16);
        ASSERT_GE(harvo::test::disarmAllocationCounter().allocations, 2);
    }

    SequencerSong song;
    for (std::uint8_t t = 0; t < kSequencerTrackCount; ++t)
    {
        SequencerTrack& track = song.tracks[t];
        // Neighbouring tracks get different engines, 1 to 4 in turn, so each block feeds all four
        // pools.
        track.soundEngine = static_cast<std::uint8_t>(1 + t % 4);
        track.voicePreset = static_cast<std::uint8_t>(t % 16);
        track.params.values[ParamId::Decay] = 400;
        song.trackSampleSlot[t] = static_cast<std::uint8_t>(t + 1);
    }
    auto voices = std::make_unique<SequencerVoices>();
    for (std::uint8_t slot = 1; slot <= 16; ++slot)
    {
        auto s = std::make_shared<SampleData>();
        s->sampleRate = 44100;
        s->frames = 4000;
        s->channels = 2;
        s->left.assign(4000, 0.3f);
        s->right.assign(4000, -0.3f);
        ASSERT_EQ(voices->sample.storeShared(slot, std::move(s)), SampleResult::Stored);
    }
    auto events = std::make_unique<SequencerEvents>();
    std::vector<float> left(512), right(512);
    float* channels[2] = {left.data(), right.data()};

    harvo::test::armAllocationCounter();
    for (int block = 0; block < 200; ++block)
    {
        events->clear();
        // 128 notes a block give each of the 16 tracks eight, at offsets 0, 4, 8 up to 508.
        for (int i = 0; i < 128; ++i)
        {
            const auto t = static_cast<std::uint8_t>((i + block) % 16);
            events->noteOns.push(test::noteOn(t, static_cast<std::uint8_t>(36 + (i * 7 + block) % 60),
                                              static_cast<std::uint8_t>(40 + i % 88), (i * 4) % 512,
                                              i % 3 == 0, static_cast<std::uint8_t>(i % 16)));
        }
        voices->render(song, *events, channels, 512, block % 2 ? 44100.0 : 48000.0);
        // True for blocks 25, 75, 125 and 175. The last reset leaves 24 blocks in which the pools
        // fill again before the final check.
        if (block % 50 == 25)
        {
            voices->resetTrack(static_cast<std::uint8_t>(block % 16));
            voices->allNotesOff();
        }
    }
    // The counter stops before the expectations, so that nothing they allocate is counted.
    const auto heapCalls = harvo::test::disarmAllocationCounter();

    EXPECT_EQ(heapCalls.total(), 0);
    // Voices must still be sounding, or a count of zero could come from a render that did nothing.
    EXPECT_GT(voices->activeVoices(2) + voices->activeVoices(3) + voices->activeVoices(4), 0);
}

} // namespace
} // namespace vesk
