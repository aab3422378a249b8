// Denormal numbers flush to zero while the master processor runs a block, and only then.
#include "host/AudioTestProcessors.h"
#include "host/MasterProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

// True when the calling thread flushes a result too small for a normal float to zero.
bool flushesDenormals()
{
    volatile float smallest = std::numeric_limits<float>::min();
    volatile float quarter = 0.25f;
    return smallest * quarter == 0.0f;
}

// An effect that notes whether denormals flushed while it ran.
class DenormalProbe : public harvo::test::RecordingProcessor
{
public:
    DenormalProbe() : RecordingProcessor(Role::effect, 1.0f) {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        flushedWhileRunning = flushesDenormals();
        RecordingProcessor::processBlock(buffer, midi);
    }

    bool flushedWhileRunning = false;
};

} // namespace

TEST(MasterDenormals, FlushToZeroHoldsForTheBlockAndTheThreadsModeComesBack)
{
    ASSERT_FALSE(flushesDenormals()) << "the test thread must start in the default mode";

    vesk::host::MasterProcessor master;
    master.prepareToPlay(44100.0, 512);
    auto probe = std::make_shared<DenormalProbe>();
    auto config = std::make_shared<vesk::host::GraphConfig>();
    config->chains[3].processors = {harvo::test::makeVoice(0.5f), probe};
    config->chains[3].hasVoice = true;
    master.setGraph(config.get());

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer unused;
    master.processBlock(buffer, unused);
    master.setGraph(nullptr);

    EXPECT_EQ(probe->calls.load(), 1);
    EXPECT_TRUE(probe->flushedWhileRunning);
    EXPECT_FALSE(flushesDenormals());
}
