// The sequencer plays through the master processor into the project's VST3 test instrument.
#include "host/AudioTestProcessors.h"
#include "host/MasterProcessor.h"
#include "host/TestPlugins.h"
#include "host/Vst3Loader.h"
#include "sequencer/bridge/SeqToRackSource.h"

#include <gtest/gtest.h>

#include <memory>

using harvo::studio::SeqToRackSource;
using vesk::SequencerCommand;
using T = vesk::SequencerCommandType;

namespace
{

struct EndToEnd : harvo::test::PluginTest
{
    juce::AudioPluginFormatManager formats;
    vesk::host::MasterProcessor master;
    std::unique_ptr<SeqToRackSource> bridge = std::make_unique<SeqToRackSource>();
    std::shared_ptr<vesk::host::GraphConfig> graph = std::make_shared<vesk::host::GraphConfig>();
    std::array<std::shared_ptr<harvo::test::RecordingProcessor>, 16> meters{};

    EndToEnd() { formats.addDefaultFormats(); }

    // Track t: the test synth followed by a unity-gain meter that remembers its loudest sample.
    void synthOn(int t)
    {
        auto created = createVst3Instance(formats, harvo::test::synthBundle(), 44100.0, 512);
        ASSERT_TRUE(created.instance) << created.error;
        auto& chain = graph->chains[static_cast<std::size_t>(t)];
        chain.processors.push_back(std::shared_ptr<juce::AudioPluginInstance>(std::move(created.instance)));
        meters[static_cast<std::size_t>(t)] = harvo::test::makeEffect(1.0f);
        chain.processors.push_back(meters[static_cast<std::size_t>(t)]);
        chain.hasVoice = true;
    }

    void run(int blocks)
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer none;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            master.processBlock(buffer, none);
        }
    }
};

} // namespace

TEST_F(EndToEnd, APatternPlaysTheInstrumentOnItsOwnTrackOnly)
{
    synthOn(2);
    synthOn(5);
    master.prepareToPlay(44100.0, 512);
    master.setGraph(graph.get());
    master.setSequencerSource(bridge.get());

    // A four-on-the-floor pattern on track 2 through the views' own commands.
    bridge->push(SequencerCommand(T::Pad, 2));
    for (int step : {0, 4, 8, 12})
        bridge->push(SequencerCommand(T::ToggleStep, step));
    run(4);
    EXPECT_EQ(meters[2]->peakSeen.load(), 0.0f); // stopped: silence

    bridge->push(SequencerCommand(T::Start));
    run(40);
    EXPECT_GT(meters[2]->peakSeen.load(), 0.01f);
    EXPECT_EQ(meters[5]->peakSeen.load(), 0.0f);
    const vesk::SequencerSnapshot snapshot = bridge->readSnapshot();
    EXPECT_TRUE(snapshot.playing);
    EXPECT_EQ(snapshot.tracks[2].pageStepMask, 0x1111u);

    // Stop, move the pattern to track 5: now track 5 sounds.
    bridge->push(SequencerCommand(T::Stop));
    run(60); // let track 2's notes end and their release die away
    meters[2]->peakSeen.store(0.0f);
    bridge->push(SequencerCommand(T::ToggleStep, 0)); // clear track 2's first step...
    bridge->push(SequencerCommand(T::ClearPage));     // ...and the rest of its page
    bridge->push(SequencerCommand(T::Pad, 5));
    bridge->push(SequencerCommand(T::ToggleStep, 0));
    bridge->push(SequencerCommand(T::Start));
    run(20);
    EXPECT_GT(meters[5]->peakSeen.load(), 0.01f);
    EXPECT_EQ(meters[2]->peakSeen.load(), 0.0f);

    master.setSequencerSource(nullptr);
    master.setGraph(nullptr);
    master.releaseResources();
}
