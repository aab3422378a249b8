// "Harvo Test Quad": an effect whose main buses can only be four channels wide.
#include "TestPluginBase.h"

namespace harvo::testplugins
{
namespace
{

class TestQuad final : public TestProcessorBase
{
public:
    TestQuad() : TestProcessorBase(sameInAndOut(juce::AudioChannelSet::quadraphonic()))
    {
        addParameter(unitParameter("amount", "Amount", 0.5f));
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
