// "Harvo Test Quad": an effect whose main buses can only be four channels wide.
#include "TestPluginBase.h"

namespace harvo::testplugins
{
namespace
{

class TestQuad final : public TestProcessorBase
{
public:
    TestQuad()
        : TestProcessorBase(BusesProperties()
                                .withInput("Input", juce::AudioChannelSet::quadraphonic(), true)
                                .withOutput("Output", juce::AudioChannelSet::quadraphonic(), true))
    {
        addParameter(new juce::AudioParameterFloat(juce::ParameterID{"amount", 1}, "Amount",
                                                   juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
    }

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        return layouts.getMainInputChannels() == 4 && layouts.getMainOutputChannels() == 4;
    }

    void prepareToPlay(double, int) override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

} // namespace
} // namespace harvo::testplugins

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new harvo::testplugins::TestQuad();
}
