// The audio thread never allocates or frees: the processing thread arms the shared allocation
// counter (tests/support) and runs many blocks while the message side swaps graphs, requests panics, changes
// masks, keyboard target and tempo, and feeds MIDI.
//
// The same test also serves as the master processor's ThreadSanitizer check, which needs JUCE built
// with it (slow, so not part of the suite):
//   cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARVO_TSAN=ON -DHARVO_BUILD_BENCH=OFF
//   cmake --build build/tsan --target harvo_host_tests
//   build/tsan/tests/host/harvo_host_tests --gtest_filter='AudioThreadAllocation.*:MasterBlocks.*'
// The hand-over mechanism on its own runs under ThreadSanitizer in every test run
// (GraphHandOverStress.CleanUnderThreadSanitizer).
#include "host/AudioTestProcessors.h"
#include "host/GraphHandOver.h"
#include "host/MasterProcessor.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    harvo::test::HeapCalls onAudioThread{-1, -1};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, 6000);
            juce::MidiBuffer unused;
            unused.ensureSize(1024);
            const int lengths[] = {512, 64, 511, 5000, 1, 0, 256};
            harvo::test::armAllocationCounter();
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
            onAudioThread = harvo::test::disarmAllocationCounter();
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
    EXPECT_EQ(onAudioThread.allocations, 0);
    EXPECT_EQ(onAudioThread.frees, 0);
    master.setGraph(nullptr);
}

namespace
{

// Adds the most events a sequencer source may add in one block, all for one track.
class FloodingSource : public vesk::host::InProcessSequencerSource
{
public:
    void render(juce::MidiBuffer& midi, int numSamples, double) override
    {
        for (int i = 0; i < maxEventsPerBlock; ++i)
            midi.addEvent(juce::MidiMessage::noteOn(channel, i % 128, static_cast<juce::uint8>(100)),
                          i % std::max(numSamples, 1));
    }
    int channel = 5;
};

// Queues far more than one block's share into a collector, as a flooding device would.
void flood(vesk::host::BlockMidiCollector& collector, int messages, int channel)
{
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    for (int i = 0; i < messages; ++i)
    {
        auto note = juce::MidiMessage::noteOn(channel, i % 128, 0.5f);
        note.setTimeStamp(now);
        collector.addMessageToQueue(note);
    }
    const juce::uint8 sysex[] = {0x7D, 1, 2, 3, 4, 5, 6, 7};
    auto dump = juce::MidiMessage::createSysExMessage(sysex, static_cast<int>(sizeof sysex));
    dump.setTimeStamp(now);
    collector.addMessageToQueue(dump);
}

} // namespace

// Every MIDI buffer at its bound in one block: the source adds all it may, both collectors were
// flooded with more than their share, and everything lands on one track, the keyboard target.
TEST(AudioThreadAllocation, BlocksWithEveryMidiBufferAtItsBoundAllocateNothing)
{
    vesk::host::MasterProcessor master;
    master.prepareToPlay(44100.0, 512);
    FloodingSource source;
    master.setSequencerSource(&source);
    master.setKeyboardTrack(source.channel - 1);

    auto config = std::make_shared<GraphConfig>();
    for (auto& chain : config->chains)
    {
        chain.processors = {makeVoice(0.1f), makeEffect(0.5f)};
        chain.hasVoice = true;
    }
    const auto target =
        std::static_pointer_cast<harvo::test::RecordingProcessor>(config->chains[4].processors.front());
    vesk::host::ConfigPublisher<GraphConfig> graphs;
    graphs.publish(config, &master.graphExchange());

    juce::AudioBuffer<float> buffer(2, 4096);
    juce::MidiBuffer unused;
    const int lengths[] = {512, 4096, 64, 1, 333};
    constexpr int shortEventBytes = static_cast<int>(vesk::host::BlockMidiCollector::eventBytes(3));
    constexpr int shareOfShortEvents =
        static_cast<int>(vesk::host::BlockMidiCollector::bytesPerBlock) / shortEventBytes;
    long heapCalls = 0;
    int mostEvents = 0;
    for (int block = 0; block < 40; ++block)
    {
        flood(master.sequencerCollector(), 3 * shareOfShortEvents, source.channel);
        flood(master.keyboardCollector(), 3 * shareOfShortEvents, 1 + block % 16);
        buffer.setSize(2, lengths[block % 5], false, false, true);

        harvo::test::armAllocationCounter();
        master.processBlock(buffer, unused);
        heapCalls += harvo::test::disarmAllocationCounter().total();
        mostEvents = std::max(mostEvents, target->recordedCount);
    }
    master.setSequencerSource(nullptr);
    master.setGraph(nullptr);

    EXPECT_EQ(heapCalls, 0);
    // The target track really got each bound's worth: the source's events and both collectors' shares.
    EXPECT_GE(mostEvents,
              vesk::host::InProcessSequencerSource::maxEventsPerBlock + 2 * (shareOfShortEvents - 1));
    EXPECT_LE(mostEvents, vesk::host::InProcessSequencerSource::maxEventsPerBlock + 2 * shareOfShortEvents);
}
