#pragma once

// Runs the sequencer engine itself block by block, as the bridge does, without the command ring and
// the MIDI sink: the tests set up the song and the held notes directly and read each block's events.
// After construction nothing here allocates per block.

#include "sequencer/SequencerCommand.h"
#include "sequencer/SequencerEngine.h"

#include <array>
#include <cstdint>

namespace vesk::test
{

struct EngineRunner
{
    SequencerEngine engine;
    SequencerSong& song = engine.song;
    SequencerEvents& events = engine.events;
    SequencerClock& clock = engine.clock;
    std::array<HeldNotes, kSequencerTrackCount>& heldNotes = engine.heldNotes;
    std::uint64_t releaseCounter = 0; // the bridge's running counter
    double sampleRate = 48000.0;

    EngineRunner() { engine.apply(SequencerCommand(SequencerCommandType::Start)); }
    EngineRunner(const EngineRunner&) = delete;
    EngineRunner& operator=(const EngineRunner&) = delete;

    // One block of the engine: its machines, its note schedule and its clock.
    void block(int numSamples)
    {
        engine.process(SequencerBlockContext{sampleRate, numSamples, releaseCounter}, nullptr, numSamples);
        releaseCounter += static_cast<std::uint64_t>(numSamples);
    }
};

} // namespace vesk::test
