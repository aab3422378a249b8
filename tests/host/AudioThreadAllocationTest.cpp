// The audio thread never allocates or frees: every operator new and delete made on a thread that
// has armed the counter is counted, and the processing thread runs many blocks while the message
// side swaps graphs, requests panics, changes masks, keyboard target and tempo, and feeds MIDI.
//
// The same test also serves as the master processor's ThreadSanitizer check, which needs JUCE built
// with it (slow, so not part of the suite):
//   cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARVO_TSAN=ON -DHARVO_BUILD_BENCH=OFF
//   cmake --build build/tsan --target harvo_host_tests
//   build/tsan/tests/host/harvo_host_tests --gtest_filter='AudioThreadAllocation.*:MasterBlocks.*'
// The hand-over mechanism on its own runs under ThreadSanitizer in every test run
// (GraphHandOver.RunsCleanUnderThreadSanitizer).
#include "host/AudioTestProcessors.h"
#include "host/GraphHandOver.h"
#include "host/MasterProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{

thread_local bool countingOnThisThread = false;
std::atomic<long> allocationsSeen{0};
std::atomic<long> freesSeen{0};

void* allocate(std::size_t size)
{
    if (countingOnThisThread)
        allocationsSeen.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (countingOnThisThread)
        allocationsSeen.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    if (p != nullptr && countingOnThisThread)
        freesSeen.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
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
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

namespace
{

using harvo::test::makeEffect;
using harvo::test::makeVoice;
using harvo::test::RecordingProcessor;
using vesk::host::GraphConfig;

// Adds two notes per block on rotating channels, like a busy sequencer.
class BusySource : public vesk::host::InProcessSequencerSource
{
public:
    void render(juce::MidiBuffer& midi, int numSamples, double) override
    {
        const int channel = (counter++ % 16) + 1;
        midi.addEvent(juce::MidiMessage::noteOn(channel, 60, static_cast<juce::uint8>(100)), 0);
        midi.addEvent(juce::MidiMessage::noteOff(channel, 60), std::max(0, numSamples - 1));
    }
    int counter = 0;
};

std::shared_ptr<GraphConfig> makeGraph(int variant)
{
    auto config = std::make_shared<GraphConfig>();
    for (int t = 0; t < 16; ++t)
    {
        auto& chain = config->chains[static_cast<size_t>(t)];
        if ((t + variant) % 5 == 0)
        {
            chain.inputChannelBase = t % 3; // live input with an effect
            chain.processors = {makeEffect(0.5f)};
            continue;
        }
        chain.processors = {makeVoice(0.01f * static_cast<float>(t + 1)), makeEffect(0.9f), makeEffect(1.1f)};
        // Mono plug-ins: their one channel is mixed down from and spread to the chain's two.
        if ((t + variant) % 4 == 1)
            chain.processors = {
                std::make_shared<RecordingProcessor>(RecordingProcessor::Role::voice, 0.02f, 0, 1),
                std::make_shared<RecordingProcessor>(RecordingProcessor::Role::effect, 0.9f, 1, 1),
                makeEffect(1.1f)};
        chain.hasVoice = true;
    }
    return config;
}

} // namespace

TEST(AudioThreadAllocation, ProcessingBlocksNeitherAllocatesNorFrees)
{
    vesk::host::MasterProcessor master;
    master.prepareToPlay(44100.0, 512);
    BusySource source;
    master.setSequencerSource(&source);

    vesk::host::ConfigPublisher<GraphConfig> graphs;
    graphs.publish(makeGraph(0), &master.graphExchange());

    std::atomic<bool> stop{false};
    std::atomic<int> blocksRun{0};
    std::atomic<long> allocationsOnAudioThread{-1};
    std::atomic<long> freesOnAudioThread{-1};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, 6000);
            juce::MidiBuffer unused;
            unused.ensureSize(1024);
            const int lengths[] = {512, 64, 511, 5000, 1, 0, 256};
            const long allocationsBefore = allocationsSeen.load();
            const long freesBefore = freesSeen.load();
            countingOnThisThread = true;
            int i = 0;
            while (!stop.load() || i < 400)
            {
                const int n = lengths[i % 7];
                buffer.setSize(4, n, false, false, true);
                for (int ch = 0; ch < 4; ++ch)
                    juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, n);
                master.processBlock(buffer, unused);
                ++i;
                blocksRun.store(i);
            }
            countingOnThisThread = false;
            allocationsOnAudioThread.store(allocationsSeen.load() - allocationsBefore);
            freesOnAudioThread.store(freesSeen.load() - freesBefore);
        });

    // The message side: swaps, panics, masks, keyboard target, tempo, keyboard MIDI.
    for (int step = 0; step < 300; ++step)
    {
        if (step % 3 == 0)
            graphs.publish(makeGraph(step), &master.graphExchange());
        if (step % 7 == 0)
            graphs.publish(std::make_shared<GraphConfig>(), &master.graphExchange());
        if (step % 4 == 0)
            master.requestPanic();
        master.setMuteSoloMasks(static_cast<std::uint32_t>(step * 2654435761u) & 0xFFFFu,
                                step % 5 == 0 ? (1u << (step % 16)) : 0u);
        master.setKeyboardTrack(step % 18 - 1);
        master.setTempo(60.0 + step);
        auto note = juce::MidiMessage::noteOn(1 + step % 16, 40 + step % 40, 0.8f);
        note.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
        master.keyboardCollector().addMessageToQueue(note);
        master.sequencerCollector().addMessageToQueue(note);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    stop.store(true);
    audio.join();
    master.setSequencerSource(nullptr);

    EXPECT_GE(blocksRun.load(), 400);
    EXPECT_EQ(allocationsOnAudioThread.load(), 0);
    EXPECT_EQ(freesOnAudioThread.load(), 0);
    master.setGraph(nullptr);
}
