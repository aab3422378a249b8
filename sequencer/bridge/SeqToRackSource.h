#pragma once

#include "host/MasterProcessor.h"
#include "sequencer/SequencerLink.h"

namespace harvo::studio
{

// Connects the built-in sequencer to the rack: the master processor calls render once per audio
// block, and the sequencer's notes go out as MIDI on channel track + 1 into the same buffer.
//
// Message thread: push (commands), setTempo, readSnapshot. Audio thread: render. Nothing locks.
class SeqToRackSource final : public vesk::host::InProcessSequencerSource, public vesk::SequencerLink
{
public:
    SeqToRackSource() = default;
    ~SeqToRackSource() override = default;

    // Adds the block's note-ons and note-offs to midi; never clears it. MIDI only: no audio.
    void render(juce::MidiBuffer& midi, int numSamples, double sampleRate) override;
};

} // namespace harvo::studio
