// "Harvo Test Effect": a gain stage with a polarity switch and a stepped mode. Its
// main buses are stereo; it also offers a side-chain input and an auxiliary output,
// which a host that runs two-channel chains switches off.
#include "TestPluginBase.h"

namespace harvo::testplugins
{
namespace
{

// Bus 0 in each direction is the main path and bus 1 the optional extra; the layout check and
// processBlock both depend on that order.
class TestEffect final : public TestProcessorBase
{
public:
    TestEffect()
        : TestProcessorBase(BusesProperties()
                                .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput("Sidechain", juce::AudioChannelSet::stereo(), true)
                                .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                                .withOutput("Aux", juce::AudioChannelSet::stereo(), true))
    {
        // The processor takes ownership of each added parameter, and the order of these calls sets
        // the parameter indices.
        addParameter(gain = unitParameter("gain", "Gain", 0.5f));
        addParameter(invert = new juce::AudioParameterBool(juce::ParameterID{"invert", 1}, "Invert", false));
        // No pointer is kept, as processBlock does not read the mode.
        addParameter(new juce::AudioParameterChoice(juce::ParameterID{"mode", 1}, "Mode",
                                                    juce::StringArray{"Clean", "Warm", "Hot", "Broken"}, 0));
    }

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();
        // Mono to mono and stereo to stereo pass; mono to stereo fails, and so does a disabled
        // main bus.
        if (in != out || (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono()))
            return false;
        // Starts at 1 because bus 0 was checked above. Accepting a disabled bus is what lets a
        // host switch the side-chain off.
        for (int bus = 1; bus < layouts.inputBuses.size(); ++bus)
            if (!layouts.inputBuses[bus].isDisabled() &&
                layouts.inputBuses[bus] != juce::AudioChannelSet::stereo())
                return false;
        for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
            if (!layouts.outputBuses[bus].isDisabled() &&
                layouts.outputBuses[bus] != juce::AudioChannelSet::stereo())
                return false;
        return true;
    }

    void prepareToPlay(double, int) override {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Unity gain at 0.5, silence at 0.
        const float g = gain->get() * 2.0f * (invert->get() ? -1.0f : 1.0f);
        // Refers to the buffer's own channels without copying, so the gain works in place on the
        // input. A gain of 0.75 with invert on multiplies by -1.5.
        auto main = getBusBuffer(buffer, false, 0);
        main.applyGain(g);
        // Inputs and outputs share the buffer's channels, so side-chain audio would otherwise come
        // out of Aux. With every bus on, channels 2 and 3 are cleared.
        for (int ch = main.getNumChannels(); ch < buffer.getNumChannels(); ++ch)
            buffer.clear(ch, 0, buffer.getNumSamples());
    }

private:
    // Not owned here; valid as long as the processor, which deletes its parameters.
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterBool* invert = nullptr;
};

} // namespace
} // namespace harvo::testplugins

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new harvo::testplugins::TestEffect();
}
