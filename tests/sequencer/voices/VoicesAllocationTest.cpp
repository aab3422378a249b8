// Rendering the built-in voices must not touch the heap. The sequencer's test program already
// replaces the global allocation operators for its own counter, so this file watches the heap through
// the address sanitizer's allocation hooks instead; without the sanitizer the test is skipped.

#include "VoiceTestSupport.h"

#include "sequencer/voices/SequencerVoices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Exported by the address sanitizer's runtime (declared here: the compiler ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#define HARVO_VOICES_HEAP_HOOKS 1
#endif

namespace vesk
{
namespace
{

#if HARVO_VOICES_HEAP_HOOKS
std::atomic<bool> gArmed{false};
std::atomic<long> gHeapCalls{0};

void onMalloc(const volatile void*, std::size_t)
{
    if (gArmed.load(std::memory_order_relaxed))
        gHeapCalls.fetch_add(1, std::memory_order_relaxed);
}
void onFree(const volatile void*)
{
    if (gArmed.load(std::memory_order_relaxed))
        gHeapCalls.fetch_add(1, std::memory_order_relaxed);
}
#endif

TEST(VoicesAllocation, RenderingBusyPoolsNeverTouchesTheHeap)
{
#if !HARVO_VOICES_HEAP_HOOKS
    GTEST_SKIP() << "needs the address sanitizer's allocation hooks";
#else
    ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree), 0);
    {
        // The hooks see an ordinary allocation.
        gArmed = true;
        auto probe = std::make_unique<std::vector<int>>(16);
        gArmed = false;
        ASSERT_GE(gHeapCalls.load(), 2);
    }

    SequencerSong song;
    for (std::uint8_t t = 0; t < kSequencerTrackCount; ++t)
    {
        SequencerTrack& track = song.tracks[t];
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

    gHeapCalls = 0;
    gArmed = true;
    for (int block = 0; block < 200; ++block)
    {
        events->clear();
        for (int i = 0; i < 128; ++i)
        {
            const auto t = static_cast<std::uint8_t>((i + block) % 16);
            events->noteOns.push(test::noteOn(t, static_cast<std::uint8_t>(36 + (i * 7 + block) % 60),
                                              static_cast<std::uint8_t>(40 + i % 88), (i * 4) % 512,
                                              i % 3 == 0, static_cast<std::uint8_t>(i % 16)));
        }
        voices->render(song, *events, channels, 512, block % 2 ? 44100.0 : 48000.0);
        if (block % 50 == 25)
        {
            voices->resetTrack(static_cast<std::uint8_t>(block % 16));
            voices->allNotesOff();
        }
    }
    gArmed = false;
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);

    EXPECT_EQ(gHeapCalls.load(), 0);
    EXPECT_GT(voices->activeVoices(2) + voices->activeVoices(3) + voices->activeVoices(4), 0);
#endif
}

} // namespace
} // namespace vesk
