// "Harvo Test Midi": a MIDI-only plug-in, as arpeggiators and chord tools are: MIDI in,
// MIDI out, no audio bus at all. It transposes every note up an octave.
#include "TestPluginBase.h"

namespace harvo::testplugins
{
namespace
{

class TestMidiOnly final : public TestProcessorBase
{
public:
    TestMidiOnly() : TestProcessorBase(BusesProperties())
    {
        addParameter(new juce::AudioParameterInt(juce::ParameterID{"shift", 1}, "Shift", -24, 24, 12));
    }

    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return true; }

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        return layouts.inputBuses.isEmpty() && layouts.outputBuses.isEmpty();
    }

    void prepareToPlay(double, int) override {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        juce::MidiBuffer shifted;
        for (const auto event : midi)
        {
            auto message = event.getMessage();
            if (message.isNoteOnOrOff())
                message.setNoteNumber(juce::jlimit(0, 127, message.getNoteNumber() + 12));
            shifted.addEvent(message, event.samplePosition);
        }
        midi.swapWith(shifted);
    }
};

} // namespace
} // namespace harvo::testplugins

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new harvo::testplugins::TestMidiOnly();
}
