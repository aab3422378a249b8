#include "sequencer/bridge/SeqToRackSource.h"

namespace harvo::studio
{
namespace
{

class MidiBufferSink final : public vesk::SequencerMidiSink
{
public:
    explicit MidiBufferSink(juce::MidiBuffer& buffer) : midi(buffer) {}

    void noteOn(int channel, int note, float velocity, int offset) noexcept override
    {
        midi.addEvent(juce::MidiMessage::noteOn(channel, note, velocity), offset);
    }

    void noteOff(int channel, int note, int offset) noexcept override
    {
        midi.addEvent(juce::MidiMessage::noteOff(channel, note, static_cast<juce::uint8>(0)), offset);
    }

private:
    juce::MidiBuffer& midi;
};

} // namespace

void SeqToRackSource::render(juce::MidiBuffer& midi, int numSamples, double sampleRate)
{
    MidiBufferSink sink(midi);
    renderBlock(numSamples, sampleRate, sink);
}

} // namespace harvo::studio
