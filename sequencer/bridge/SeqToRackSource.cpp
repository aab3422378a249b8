#include "sequencer/bridge/SeqToRackSource.h"

namespace harvo::studio
{
namespace
{

// One block sends every held note-off that falls due, then the block's own note-offs and note-ons:
// within what the master processor's buffers are sized for.
static_assert(vesk::SequencerLink::kNoteOffCapacity + 2 * vesk::kSequencerEventCapacity <=
              static_cast<std::size_t>(vesk::host::InProcessSequencerSource::maxEventsPerBlock));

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
