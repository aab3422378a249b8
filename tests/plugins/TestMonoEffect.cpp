// "Harvo Test Mono Effect": a one-in one-out gain stage (unity at 0.5) that declines
// every layout but mono in and mono out.
#include "TestPluginBase.h"

namespace harvo::testplugins
{
namespace
{

class TestMonoEffect final : public TestProcessorBase
{
public:
    TestMonoEffect() : TestProcessorBase(sameInAndOut(juce::AudioChannelSet::mono()))
    {
        addParameter(gain = unitParameter("gain", "Gain", 0.5f));
    }

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        return layouts.getMainInputChannelSet() == juce::AudioChannelSet::mono() &&
               layouts.getMainOutputChannelSet() == juce::AudioChannelSet::mono();
    }

    void prepareToPlay(double, int) override {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.applyGain(gain->get() * 2.0f);
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
};

} // namespace
} // namespace harvo::testplugins

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new harvo::testplugins::TestMonoEffect();
}
