// "Harvo Test Mono": an instrument with a single mono output that declines stereo.
// It plays a quiet sine while any note is held.
#include "TestPluginBase.h"

#include <cmath>

namespace harvo::testplugins
{
namespace
{

// Counts a block's note events first, then fills the whole block with a 440 Hz sine or leaves it
// silent, so an event's position inside the block has no effect. Note count and phase carry over
// between blocks.
class TestMono final : public TestProcessorBase
{
public:
    TestMono()
        : TestProcessorBase(BusesProperties().withOutput("Output", juce::AudioChannelSet::mono(), true))
    {
        addParameter(unitParameter("level", "Level", 0.5f));
    }

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        return layouts.getMainInputChannels() == 0 &&
               layouts.getMainOutputChannelSet() == juce::AudioChannelSet::mono();
    }

    void prepareToPlay(double sampleRate, int) override { rate = sampleRate; }

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            // A note-on of velocity 0 counts as a note-off; the guard stops a stray note-off from
            // making the count negative, which would sound as held.
            if (message.isNoteOn())
                ++held;
            else if (message.isNoteOff() && held > 0)
                --held;
        }
        // The buffer is already cleared, so returning here leaves silence.
        if (held == 0)
            return;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float s = 0.2f * static_cast<float>(std::sin(phase * juce::MathConstants<double>::twoPi));
            // Phase is in cycles: at 44100 Hz each sample adds about 0.00998, wrapping at 1.
            phase = std::fmod(phase + 440.0 / rate, 1.0);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample(ch, i, s);
        }
    }

private:
    double rate = 44100.0;
    double phase = 0.0;
    int held = 0;
};

} // namespace
} // namespace harvo::testplugins

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new harvo::testplugins::TestMono();
}
